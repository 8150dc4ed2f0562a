/*
 * Gathers serial devices through QSerialPortInfo and printer ports by looking for lp* names in two
 * folders, then turns both into the text of a port listing. The two gathering methods look at the
 * system and return plain values; format() takes such values with a port map and an optional probe
 * and builds the text line by line. No state is kept between calls, so the lists can equally be
 * made by hand. Given a probe, format() also questions the printer ports while it writes.
 */
#include "program/portlisting.h"

// platform
#include "platform/comm/portmap.h"
#include "platform/comm/printerportprobe.h"

// Qt
#include <QDir>
#include <QSerialPortInfo>

namespace qv
{

namespace
{

// Pads with zeros to the four digits USB ids are written in: 0x0403 gives 0403, not 403.
QString hex4(quint16 value)
{
    return QStringLiteral("%1").arg(value, 4, 16, QLatin1Char('0'));
}

QString orDash(const QString& text)
{
    return text.isEmpty() ? QStringLiteral("-") : text;
}

} // namespace

QList<PortListing::SerialDevice> PortListing::serialDevices()
{
    QList<SerialDevice> devices;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts()) {
        SerialDevice device{info.systemLocation(), info.description(), info.manufacturer(), {}, {},
                            info.serialNumber()};
        // An id the system does not report stays unset, which format() can tell from a reported id
        // of 0.
        if (info.hasVendorIdentifier())
            device.vendorId = info.vendorIdentifier();
        if (info.hasProductIdentifier())
            device.productId = info.productIdentifier();
        devices << device;
    }
    return devices;
}

QStringList PortListing::printerPorts(const QString& devRoot)
{
    QStringList ports;
    // Device nodes are not regular files: without QDir::System the lp* nodes would be left out.
    const QDir::Filters filters = QDir::System | QDir::Files | QDir::NoDotAndDotDot;
    // USB ports come first, and within a folder the order is by name (lp10 before lp2). A folder
    // that does not exist adds nothing.
    for (const QString& folder : {devRoot + QStringLiteral("/usb"), devRoot}) {
        const QDir dir(folder);
        for (const QString& name : dir.entryList({QStringLiteral("lp*")}, filters, QDir::Name))
            ports << dir.filePath(name);
    }
    return ports;
}

QString PortListing::format(const QList<SerialDevice>& serial, const QStringList& printers,
                            const PortMap& map, const PrinterPortProbe* probe)
{
    QStringList lines;
    lines << QStringLiteral("Serial devices:");
    if (serial.isEmpty())
        lines << QStringLiteral("  none found");
    for (const SerialDevice& d : serial) {
        // The pair needs both ids; one alone still gives a dash.
        const QString usb = d.vendorId && d.productId
                                ? hex4(*d.vendorId) + QLatin1Char(':') + hex4(*d.productId)
                                : QStringLiteral("-");
        // One arg() call fills all five places in a single pass, so a %1 inside a device's own
        // text is not replaced.
        lines << QStringLiteral("  %1  description: %2  maker: %3  USB: %4  serial: %5")
                     .arg(d.path, orDash(d.description), orDash(d.manufacturer), usb, orDash(d.serialNumber));
    }
    lines << QStringLiteral("Printer ports:");
    if (printers.isEmpty())
        lines << QStringLiteral("  none found");
    for (const QString& port : printers) {
        lines << QStringLiteral("  ") + port;
        if (!probe)
            continue;
        const PrinterPortProbe::Report r = probe->probe(port);
        if (!r.openError.isEmpty()) {
            lines.last() += QStringLiteral("  cannot be opened: ") + r.openError;
            continue;
        }
        lines << QStringLiteral("    device ID: ") +
                     (r.deviceId ? PrinterPortProbe::deviceIdWords(*r.deviceId) + QStringLiteral(" (") +
                                       QString::fromLatin1(*r.deviceId) + QLatin1Char(')')
                                 : r.deviceIdError);
        lines << QStringLiteral("    status: ") +
                     (r.status ? PrinterPortProbe::statusWords(*r.status) +
                                     QStringLiteral(" (0x%1)").arg(*r.status & 0xff, 2, 16, QLatin1Char('0'))
                               : r.statusError);
        QString reads;
        switch (r.reads) {
        case PrinterPortProbe::Reads::Answered:
            reads = QStringLiteral("answers (%1 bytes waited)").arg(r.answered.size());
            break;
        case PrinterPortProbe::Reads::Nothing:
            reads = QStringLiteral("takes reads, nothing waits now");
            break;
        case PrinterPortProbe::Reads::OneWay:
            reads = QStringLiteral("one-way: the driver refuses reads");
            break;
        case PrinterPortProbe::Reads::Unknown:
            reads = QStringLiteral("not known (opened for writing only)");
            break;
        }
        lines << QStringLiteral("    reads: ") + reads;
    }
    lines << QStringLiteral("Port names:");
    // Line i of describe() must belong to kNames[i]: the two are paired by position alone. With
    // fewer lines than names, value() gives an empty text instead of reading past the end.
    const QStringList described = map.describe().split(QLatin1Char('\n'));
    for (std::size_t i = 0; i < PortMap::kNames.size(); ++i) {
        lines << QStringLiteral("  %1, from %2")
                     .arg(described.value(qsizetype(i)), map.source(QLatin1String(PortMap::kNames[i])));
    }
    return lines.join(QLatin1Char('\n')) + QLatin1Char('\n');
}

} // namespace qv
