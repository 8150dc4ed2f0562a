/*
 * Turns the command line into the list of printers to run, each with its address, name and planned
 * faults. addTo declares the options, the parser then processes the arguments, and read goes last.
 * It asks the parser for the options whose place does not matter (idle timeout, control path) and
 * walks the raw arguments itself for the rest, because there the position decides the printer.
 * That walk only collects; the faults are parsed into timelines once the printers are known.
 */
#include "printer/station/printeroptions.h"

// printer
#include "printer/commands/printerstatus.h"
#include "printer/lines/tcpline.h"
#include "printer/station/controlcommand.h"

// Qt
#include <QCommandLineParser>
#include <QRegularExpression>

// std
#include <utility>

namespace qv::printer
{
namespace
{

// Kept as text until the end of read, since one given before the first --tcp is parsed anew for
// each printer's timeline.
struct Fault {
    bool file = false; // --faults FILE rather than --fault EVENT
    QString value;
};

// "--name value" or "--name=value" at `i`: the value, and `i` moved past it.
bool optionAt(const QStringList& arguments, qsizetype& i, const QString& name, QString* value)
{
    const QString option = QStringLiteral("--") + name;
    // A bare option that ends the command line has no value and is no match. Moving i onto the
    // value makes the caller's loop skip it, so a value is not read as an option.
    if (arguments[i] == option && i + 1 < arguments.size()) {
        *value = arguments[++i];
        return true;
    }
    // The '=' belongs to the prefix, so "--faults=f" is not taken for --fault. In "--tcp=9100" the
    // option is 5 characters long and the value starts at index 6.
    if (arguments[i].startsWith(option + QLatin1Char('='))) {
        *value = arguments[i].mid(option.size() + 1);
        return true;
    }
    return false;
}

} // namespace

bool PrinterOptions::validName(const QString& name, QString* error)
{
    // One character and up to 63 more make the 64. The first may not be '.', so ".." is no name,
    // and '/' is not accepted at all, which keeps the name to one folder level.
    static const QRegularExpression pattern(QStringLiteral("^[A-Za-z0-9][A-Za-z0-9._-]{0,63}$"));
    if (!pattern.match(name).hasMatch()) {
        *error =
            QStringLiteral("--name takes up to 64 letters, digits, '.', '-' and '_', starting with a letter "
                           "or digit (it names a folder): %1")
                .arg(name);
        return false;
    }
    // "9100" passes the pattern above, but PrinterRun::control matches a printer by port as well
    // as by name, so such a name could point at two printers.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    if (digits.match(name).hasMatch()) {
        *error = QStringLiteral("--name %1: a name of digits alone would read as a port").arg(name);
        return false;
    }
    if (ControlCommand::isVerb(name)) {
        *error = QStringLiteral("--name %1: a printer may not be named as a control command").arg(name);
        return false;
    }
    return true;
}

void PrinterOptions::addTo(QCommandLineParser& parser)
{
    parser.addOption({QStringLiteral("tcp"),
                      QStringLiteral("Listen on a raw TCP port instead (host 127.0.0.1 unless given; 9100 by "
                                     "convention). Repeated: one printer on each, receipts in DIR/PORT/."),
                      QStringLiteral("[HOST:]PORT")});
    parser.addOption({QStringLiteral("name"),
                      QStringLiteral("Name the printer of the line option after it (its --tcp): its folder "
                                     "under --out and --compare, its name on the control channel. By "
                                     "default several printers are named by their port."),
                      QStringLiteral("NAME")});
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

// Needs a parser that has already processed the same arguments. A failure may come after some
// printers are in printers_, so the result counts only when true is returned.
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
        // Adding 0.5 before the cast rounds to the nearest millisecond: 2.0006 gives 2001.1 and so
        // 2001. The upper limit of 86400 s is 86400000 ms, well within an int.
        idleTimeoutMs_ = static_cast<int>(seconds * 1000 + 0.5);
    }
    control_ = parser.value(QStringLiteral("control"));

    // Which printer each fault and name belongs to, from where it stands on the command line.
    std::vector<Fault> common;
    std::vector<std::vector<Fault>> own;
    QStringList addresses;
    QStringList names;
    QString pendingName;
    // Index 0 is the program. With "--fault offline --name bar --tcp 9100 --fault cover-open --tcp
    // 9101", the first printer is bar with offline and cover-open, the second is unnamed with
    // offline alone.
    for (qsizetype i = 1; i < arguments.size(); ++i) {
        if (arguments[i] == QLatin1String("--"))
            break;
        QString value;
        if (optionAt(arguments, i, QStringLiteral("tcp"), &value)) {
            addresses << value;
            names << std::exchange(pendingName, QString());
            own.emplace_back();
        } else if (optionAt(arguments, i, QStringLiteral("fault"), &value)) {
            (own.empty() ? common : own.back()).push_back({false, value});
        } else if (optionAt(arguments, i, QStringLiteral("faults"), &value)) {
            (own.empty() ? common : own.back()).push_back({true, value});
        } else if (optionAt(arguments, i, QStringLiteral("name"), &value)) {
            if (!pendingName.isEmpty()) {
                *error =
                    QStringLiteral("--name %1 and --name %2 name the same printer").arg(pendingName, value);
                return false;
            }
            if (!validName(value, error))
                return false;
            pendingName = value;
        }
    }
    if (addresses.isEmpty()) {
        // The one printer of the pseudo-terminal, the FIFO or a job file: named wherever --name stands.
        addresses << QString();
        names << std::exchange(pendingName, QString());
        // No --tcp was met, so all the faults are in common; the empty entry keeps own as long as
        // addresses and names, which share its index below.
        own.emplace_back();
    }
    if (!pendingName.isEmpty()) {
        *error = QStringLiteral("--name %1 names no printer: give it before its --tcp").arg(pendingName);
        return false;
    }
    // The first match of a name lies before p only if an earlier printer has it: for "Bar" and
    // "bar", p = 1 finds 0. Escaping keeps '.' literal, so "a.b" and "axb" are different. Unnamed
    // printers are passed over, as several may be empty.
    for (qsizetype p = 0; p < names.size(); ++p) {
        // The control channel takes a printer's name in any case.
        if (!names[p].isEmpty() &&
            names.indexOf(QRegularExpression(QRegularExpression::escape(names[p]),
                                             QRegularExpression::CaseInsensitiveOption)) != p) {
            *error = QStringLiteral("two printers are named %1").arg(names[p]);
            return false;
        }
    }
    for (qsizetype p = 0; p < addresses.size(); ++p) {
        Printer printer;
        printer.address = addresses[p];
        printer.name = names[p];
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
