#include "printer/station/printeroptions.h"

// printer
#include "printer/commands/printerstatus.h"
#include "printer/lines/tcpline.h"

// Qt
#include <QCommandLineParser>

namespace qv::printer
{
namespace
{

struct Fault {
    bool file = false; // --faults FILE rather than --fault EVENT
    QString value;
};

// "--name value" or "--name=value" at `i`: the value, and `i` moved past it.
bool optionAt(const QStringList& arguments, qsizetype& i, const QString& name, QString* value)
{
    const QString option = QStringLiteral("--") + name;
    if (arguments[i] == option && i + 1 < arguments.size()) {
        *value = arguments[++i];
        return true;
    }
    if (arguments[i].startsWith(option + QLatin1Char('='))) {
        *value = arguments[i].mid(option.size() + 1);
        return true;
    }
    return false;
}

} // namespace

void PrinterOptions::addTo(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("tcp"),
                      QStringLiteral("Listen on a raw TCP port instead (host 127.0.0.1 unless given; 9100 by "
                                     "convention). Repeated: one printer on each, receipts in DIR/PORT/."),
                      QStringLiteral("[HOST:]PORT")});
    parser.addOption(
        {QStringLiteral("fault"),
         QStringLiteral(
             "A fault at start (%1, or several with commas), or planned: \"after 2 receipts "
             "paper-near-end\", \"at byte 5000 cover-open for 2s\", \"after 3 s offline for 500ms\", "
             "\"after 10 s clear paper-end\". Repeatable; after a --tcp, for that printer only.")
             .arg(PrinterStatus::names().join(QStringLiteral(", "))),
         QStringLiteral("EVENT")});
    parser.addOption(
        {QStringLiteral("faults"),
         QStringLiteral("Planned faults from a file, one --fault EVENT a line (# for comments)."),
         QStringLiteral("FILE")});
    parser.addOption(
        {QStringLiteral("idle-timeout"),
         QStringLiteral("Close a network connection after this many seconds without a byte either way "
                        "(default %1; 0 for never).")
             .arg(TcpLine::DefaultIdleTimeoutMs / 1000),
         QStringLiteral("S")});
    parser.addOption({QStringLiteral("control"),
                      QStringLiteral("Take commands (set FAULT, clear FAULT, feed, status) one a line on a "
                                     "local socket at PATH, or on standard input for -."),
                      QStringLiteral("PATH")});
}

bool PrinterOptions::read(const QCommandLineParser& parser, const QStringList& arguments, QString* error)
{
    idleTimeoutMs_ = TcpLine::DefaultIdleTimeoutMs;
    if (parser.isSet(QStringLiteral("idle-timeout"))) {
        bool ok = false;
        const QString text = parser.value(QStringLiteral("idle-timeout"));
        const double seconds = text.toDouble(&ok);
        if (!ok || seconds < 0 || seconds > 86400) {
            *error = QStringLiteral("--idle-timeout takes seconds, 0 to 86400 (0 for never): %1").arg(text);
            return false;
        }
        idleTimeoutMs_ = static_cast<int>(seconds * 1000 + 0.5);
    }
    control_ = parser.value(QStringLiteral("control"));

    // Which printer each fault belongs to, from where it stands on the command line.
    std::vector<Fault> common;
    std::vector<std::vector<Fault>> own;
    QStringList addresses;
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        QString value;
        if (optionAt(arguments, i, QStringLiteral("tcp"), &value)) {
            addresses << value;
            own.emplace_back();
        } else if (optionAt(arguments, i, QStringLiteral("fault"), &value)) {
            (own.empty() ? common : own.back()).push_back({false, value});
        } else if (optionAt(arguments, i, QStringLiteral("faults"), &value)) {
            (own.empty() ? common : own.back()).push_back({true, value});
        }
    }
    if (addresses.isEmpty()) {
        addresses << QString();
        own.emplace_back();
    }
    for (qsizetype p = 0; p < addresses.size(); ++p) {
        Printer printer;
        printer.address = addresses[p];
        std::vector<Fault> faults = common;
        faults.insert(faults.end(), own[static_cast<size_t>(p)].begin(), own[static_cast<size_t>(p)].end());
        for (const Fault& fault : faults) {
            if (!(fault.file ? printer.timeline.load(fault.value, error)
                             : printer.timeline.add(fault.value, error)))
                return false;
        }
        printers_.push_back(std::move(printer));
    }
    return true;
}

} // namespace qv::printer
