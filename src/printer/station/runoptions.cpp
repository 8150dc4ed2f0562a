/*
 * Turns the command line into the settings of a run: one method declares the options, the other
 * two check their values and keep them in the object. addTo() comes before the parser parses, then
 * readPaper(), then read(), since read() tests the headless flag that readPaper() sets. Both
 * readers stop at the first mistake with a message in `error`, and what they had stored by then
 * stays. Reading twice into one object would hold the masked rows twice, as they are appended.
 */
#include "printer/station/runoptions.h"

// printer
#include "printer/lines/tcpline.h"
#include "printer/station/goldenfolder.h"

// Qt
#include <QCommandLineParser>
#include <QHostAddress>

// std
#include <algorithm>
#include <vector>

namespace qv::printer
{

// An option with a third string takes a value, and that string names it in the help; one without
// (--headless, --update-golden) is a flag, read with isSet(). The readers below look options up by
// these same names, so a renamed option must be renamed there too.
void RunOptions::addTo(QCommandLineParser& parser)
{
    parser.addOption(
        {QStringLiteral("headless"), QStringLiteral("No window: write each receipt into --out.")});
    parser.addOption({QStringLiteral("out"), QStringLiteral("Folder for receipt-NNN.png and .log."),
                      QStringLiteral("DIR")});
    parser.addOption({QStringLiteral("link"), QStringLiteral("Also make a symbolic link to the device here."),
                      QStringLiteral("PATH")});
    parser.addOption({QStringLiteral("lpt"), QStringLiteral("Listen on a FIFO (a parallel port) instead."),
                      QStringLiteral("PATH")});
    // The printers, their lines' timing, faults and control channel.
    PrinterOptions::addTo(parser);
    parser.addOption({QStringLiteral("model"),
                      QStringLiteral("The printer: its paper, head and command set (see --list-models; "
                                     "80mm by default)."),
                      QStringLiteral("NAME")});
    // The range is spelled out here, while the message in readPaper() takes it from MinHeadDots
    // and MaxHeadDots: a change of those constants has to be made in this text as well.
    parser.addOption({QStringLiteral("paper-dots"),
                      QStringLiteral("A head of N dots (64 to 2400) instead of the model's, with the "
                                     "model's margins."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("fail-on"),
                      QStringLiteral("Exit with status 1 at the end when any receipt lost print past the "
                                     "head (clipped) or held a command the printer does not know (unknown)."),
                      QStringLiteral("clipped,unknown")});
    parser.addOption({QStringLiteral("ready-file"),
                      QStringLiteral("Once every line and the control channel listen, write FILE whole: one "
                                     "line a printer, NAME ADDRESS HOST PORT."),
                      QStringLiteral("FILE")});
    // 142 is 128 + 14, the status a shell reports for a process ended by SIGALRM.
    parser.addOption({QStringLiteral("timeout"),
                      QStringLiteral("End the run after S seconds, saying what it still lacked, with the "
                                     "exit status of SIGALRM (142)."),
                      QStringLiteral("S")});
    parser.addOption({QStringLiteral("mode"),
                      QStringLiteral("How text reads at power-on and after ESC @, as the printer's memory "
                                     "switch sets it: korean (CP949, the default) or international (the "
                                     "ESC t table)."),
                      QStringLiteral("korean|international")});
    parser.addOption({QStringLiteral("command-set"),
                      QStringLiteral("The printer's command language instead of the model's: escpos or star "
                                     "(Star Line Mode and StarPRNT)."),
                      QStringLiteral("escpos|star")});
    parser.addOption({QStringLiteral("compare"),
                      QStringLiteral("Headless: compare each receipt with the golden one of the same number "
                                     "in DIR; one that differs leaves receipt-NNN.diff.png. The exit status "
                                     "is 1 when any differed."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("update-golden"),
         QStringLiteral("With --compare: write the receipts into DIR as the golden ones instead.")});
    parser.addOption({QStringLiteral("mask-rows"),
                      QStringLiteral("With --compare: leave rows FROM to TO of the golden pictures out (of "
                                     "receipt N alone with N:), several with commas; repeatable."),
                      QStringLiteral("[N:]FROM-TO")});
    parser.addOption(
        {QStringLiteral("stop-after"), QStringLiteral("End after N receipts."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("input"),
                      QStringLiteral("Print the job in FILE (- for standard input) instead of listening on a "
                                     "line, and end at its end."),
                      QStringLiteral("FILE")});
}

bool RunOptions::read(const QCommandLineParser& parser, const QStringList& arguments, QString* error)
{
    // value() gives an empty string for an option that was not given, which the getters pass on as
    // "none", and the last value for one given several times.
    out_ = parser.value(QStringLiteral("out"));
    link_ = parser.value(QStringLiteral("link"));
    lpt_ = parser.value(QStringLiteral("lpt"));
    input_ = parser.value(QStringLiteral("input"));
    if (headless_ && !parser.isSet(QStringLiteral("out"))) {
        *error = QStringLiteral("--headless needs --out DIR");
        return false;
    }
    // isSet() counts an option once however often it is given: two --tcp make 1 and pass, --link
    // with --tcp makes 2 and is refused. Station::open() picks a single kind of line, so the other
    // would be dropped without a word.
    const int lines = int(parser.isSet(QStringLiteral("lpt"))) + int(parser.isSet(QStringLiteral("link"))) +
                      int(parser.isSet(QStringLiteral("tcp")));
    if (lines > 1) {
        *error = QStringLiteral("--link, --lpt and --tcp exclude each other");
        return false;
    }
    if (!printers_.read(parser, arguments, error))
        return false;
    // Two printers on one port: the second could never listen; a free port (0) is a new one each time.
    struct Address {
        QString text;
        QHostAddress host;
        quint16 port = 0;
    };
    // Kept for this check alone: the parsed addresses go when read() returns, and Station::open()
    // listens on the printer's address text.
    std::vector<Address> addresses;
    for (const QString& text : parser.values(QStringLiteral("tcp"))) {
        Address address{text, {}, 0};
        if (!TcpLine::parseAddress(text, &address.host, &address.port, error))
            return false;
        // Each address is held against those before it and added only afterwards, so every pair is
        // compared once and none with itself.
        for (const Address& before : addresses) {
            const bool anyHost =
                before.host.isEqual(QHostAddress::AnyIPv4) || before.host == QHostAddress::AnyIPv6 ||
                address.host.isEqual(QHostAddress::AnyIPv4) || address.host == QHostAddress::AnyIPv6;
            if (address.port != 0 && address.port == before.port &&
                (anyHost || address.host == before.host)) {
                *error = QStringLiteral("--tcp %1 and --tcp %2 are the same port").arg(before.text, text);
                return false;
            }
        }
        addresses.push_back(address);
    }
    readyFile_ = parser.value(QStringLiteral("ready-file"));
    if (parser.isSet(QStringLiteral("timeout"))) {
        bool ok = false;
        const QString text = parser.value(QStringLiteral("timeout"));
        const double seconds = text.toDouble(&ok);
        if (!ok || !(seconds > 0) || seconds > 86400 * 7) {
            *error = QStringLiteral("--timeout takes seconds, more than 0 and up to a week: %1").arg(text);
            return false;
        }
        // Rounded to the nearest millisecond, but never down to 0, which would mean no deadline:
        // 1.5 gives 1500, and 0.0004 gives 0.9, cut to 0 and raised to 1.
        timeoutMs_ = std::max<qint64>(1, static_cast<qint64>(seconds * 1000 + 0.5));
    }
    return true;
}

bool RunOptions::readPaper(const QCommandLineParser& parser, QString* error)
{
    // Set before anything else is checked, as --compare below and --out in read() depend on it.
    headless_ = parser.isSet(QStringLiteral("headless"));
    if (parser.isSet(QStringLiteral("model"))) {
        const QString name = parser.value(QStringLiteral("model"));
        // Null for a name that is not known; the message then lists the names there are. Without
        // --model the standard model stays.
        const PrinterModel* model = PrinterModel::find(name);
        if (!model) {
            QStringList names;
            for (const PrinterModel& known : PrinterModel::all())
                names << QLatin1String(known.name);
            *error =
                QStringLiteral("--model is one of %1, not %2").arg(names.join(QStringLiteral(", ")), name);
            return false;
        }
        paper_.model = *model;
    }
    // Comes after --model, whatever their order on the command line, because the new head is
    // fitted to the model chosen there.
    if (parser.isSet(QStringLiteral("paper-dots"))) {
        bool ok = false;
        const int dots = parser.value(QStringLiteral("paper-dots")).toInt(&ok);
        // Text that is no number and a head that withHead() turns down both end as an empty
        // optional, and so share one message.
        const auto model = ok ? PrinterModel::withHead(paper_.model, dots) : std::nullopt;
        if (!model) {
            *error = QStringLiteral("--paper-dots takes a head of %1 to %2 dots, not %3")
                         .arg(PrinterModel::MinHeadDots)
                         .arg(PrinterModel::MaxHeadDots)
                         .arg(parser.value(QStringLiteral("paper-dots")));
            return false;
        }
        paper_.model = *model;
    }
    for (const QString& values : parser.values(QStringLiteral("fail-on"))) {
        // Repeated options and commas add up: "clipped,unknown" sets the same two flags as two
        // options of one word each. split() keeps empty pieces, so "clipped," is refused for the
        // empty word after its comma.
        for (const QString& value : values.split(QLatin1Char(','))) {
            if (value == QLatin1String("clipped")) {
                paper_.failOnClipped = true;
            } else if (value == QLatin1String("unknown")) {
                paper_.failOnUnknown = true;
            } else {
                *error = QStringLiteral("--fail-on takes clipped, unknown or both, not %1").arg(value);
                return false;
            }
        }
    }
    if (parser.isSet(QStringLiteral("mode"))) {
        const QString mode = parser.value(QStringLiteral("mode"));
        // The comparison minds case: "Korean" is refused.
        if (mode == QLatin1String("korean")) {
            paper_.mode = ReceiptPrinter::CharacterMode::Korean;
        } else if (mode == QLatin1String("international")) {
            paper_.mode = ReceiptPrinter::CharacterMode::International;
        } else {
            *error = QStringLiteral("--mode is korean or international, not %1").arg(mode);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("command-set"))) {
        const QString name = parser.value(QStringLiteral("command-set"));
        // Stays null without the option, and Station::start() then leaves the printer the command
        // set of its model.
        paper_.commandSet = CommandSet::byName(name);
        if (!paper_.commandSet) {
            *error = QStringLiteral("--command-set is escpos or star, not %1").arg(name);
            return false;
        }
    }
    // Station::open() looks at the job file first, so a line asked for beside it would never be
    // opened.
    if (parser.isSet(QStringLiteral("input")) &&
        (parser.isSet(QStringLiteral("link")) || parser.isSet(QStringLiteral("lpt")) ||
         parser.isSet(QStringLiteral("tcp")))) {
        *error = QStringLiteral("--input excludes --link, --lpt and --tcp");
        return false;
    }
    paper_.golden = parser.value(QStringLiteral("compare"));
    paper_.updateGolden = parser.isSet(QStringLiteral("update-golden"));
    // With a display and no `write`, Station::start() returns before it connects the receipts to
    // take(), so none would reach the comparison.
    if (!paper_.golden.isEmpty() && !headless_) {
        *error = QStringLiteral("--compare needs --headless");
        return false;
    }
    if (paper_.updateGolden && paper_.golden.isEmpty()) {
        *error = QStringLiteral("--update-golden needs --compare DIR");
        return false;
    }
    // One option may yield several masks, and the option may be repeated: all are gathered in one
    // list, in the order given. parseMaskedRows() is handed `error` for its own message.
    for (const QString& rows : parser.values(QStringLiteral("mask-rows"))) {
        const auto masked = GoldenFolder::parseMaskedRows(rows, error);
        if (!masked)
            return false;
        paper_.masked.insert(paper_.masked.end(), masked->begin(), masked->end());
    }
    // A mask only matters when receipts are compared; with --update-golden it is taken and left unused, so
    // that the golden folder is made by the very command a CI job runs, with --update-golden added.
    if (!paper_.masked.empty() && paper_.golden.isEmpty()) {
        *error = QStringLiteral("--mask-rows needs --compare DIR");
        return false;
    }
    if (parser.isSet(QStringLiteral("stop-after"))) {
        bool ok = false;
        // A failed toInt() leaves 0, as does a number too large for an int. 0 stands for a run
        // without an end, so the check refuses it even when typed.
        paper_.stopAfter = parser.value(QStringLiteral("stop-after")).toInt(&ok);
        if (!ok || paper_.stopAfter < 1) {
            *error = QStringLiteral("--stop-after takes a number of receipts from 1 up, not %1")
                         .arg(parser.value(QStringLiteral("stop-after")));
            return false;
        }
    }
    return true;
}

} // namespace qv::printer
