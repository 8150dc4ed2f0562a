#pragma once

// Qt
#include <QList>
#include <QString>
#include <QStringList>

// std
#include <optional>

namespace qv
{

class PortMap;
class PrinterPortProbe;

// What --list-ports prints: the serial devices the system knows, the printer ports present, and what each
// of the window's port names stands for.
class PortListing
{
public:
    struct SerialDevice {
        QString path;
        QString description;
        QString manufacturer;
        std::optional<quint16> vendorId;
        std::optional<quint16> productId;
        QString serialNumber;
    };

    [[nodiscard]] static QList<SerialDevice> serialDevices();
    // /dev/usb/lp* (USB printers) and /dev/lp* (parallel ports), as present now.
    [[nodiscard]] static QStringList printerPorts(const QString& devRoot = QStringLiteral("/dev"));
    // Each printer port with what it says of itself (probe), or only its path without one.
    [[nodiscard]] static QString format(const QList<SerialDevice>& serial, const QStringList& printers,
                                        const PortMap& map, const PrinterPortProbe* probe = nullptr);
};

} // namespace qv
