#include "printer/station/runoptions.h"

// printer
#include "printer/lines/tcpline.h"

// Qt
#include <QCommandLineParser>
#include <QHostAddress>

namespace qv::printer
{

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
    parser.addOption({QStringLiteral("paper-dots"),
                      QStringLiteral("A head of N dots (64 to 2400) instead of the model's, with the "
                                     "model's margins."),
                      QStringLiteral("N")});
    parser.addOption({QStringLiteral("fail-on"),
                      QStringLiteral("Exit with status 1 at the end when any receipt lost print past the "
                                     "head (clipped) or held a command the printer does not know (unknown)."),
                      QStringLiteral("clipped,unknown")});
    parser.addOption({QStringLiteral("mode"),
                      QStringLiteral("How text reads at power-on and after ESC @, as the printer's memory "
                                     "switch sets it: korean (CP949, the default) or international (the "
                                     "ESC t table)."),
                      QStringLiteral("korean|international")});
    parser.addOption({QStringLiteral("command-set"),
                      QStringLiteral("The printer's command language: escpos (the default) or star (Star "
                                     "Line Mode and StarPRNT)."),
                      QStringLiteral("escpos|star")});
    parser.addOption({QStringLiteral("compare"),
                      QStringLiteral("Headless: compare each receipt with the golden one of the same number "
                                     "in DIR; one that differs leaves receipt-NNN.diff.png. The exit status "
                                     "is 1 when any differed."),
                      QStringLiteral("DIR")});
    parser.addOption(
        {QStringLiteral("update-golden"),
         QStringLiteral("With --compare: write the receipts into DIR as the golden ones instead.")});
    parser.addOption(
        {QStringLiteral("stop-after"), QStringLiteral("End after N receipts."), QStringLiteral("N")});
    parser.addOption({QStringLiteral("input"),
                      QStringLiteral("Print the job in FILE (- for standard input) instead of listening on a "
                                     "line, and end at its end."),
                      QStringLiteral("FILE")});
}

bool RunOptions::read(const QCommandLineParser& parser, const QStringList& arguments, QString* error)
{
    out_ = parser.value(QStringLiteral("out"));
    link_ = parser.value(QStringLiteral("link"));
    lpt_ = parser.value(QStringLiteral("lpt"));
    input_ = parser.value(QStringLiteral("input"));
    if (headless_ && !parser.isSet(QStringLiteral("out"))) {
        *error = QStringLiteral("--headless needs --out DIR");
        return false;
    }
    const int lines = int(parser.isSet(QStringLiteral("lpt"))) + int(parser.isSet(QStringLiteral("link"))) +
                      int(parser.isSet(QStringLiteral("tcp")));
    if (lines > 1) {
        *error = QStringLiteral("--link, --lpt and --tcp exclude each other");
        return false;
    }
    if (!printers_.read(parser, arguments, error))
        return false;
    for (const QString& address : parser.values(QStringLiteral("tcp"))) {
        QHostAddress host;
        quint16 port = 0;
        if (!TcpLine::parseAddress(address, &host, &port, error))
            return false;
    }
    return true;
}

bool RunOptions::readPaper(const QCommandLineParser& parser, QString* error)
{
    headless_ = parser.isSet(QStringLiteral("headless"));
    if (parser.isSet(QStringLiteral("model"))) {
        const QString name = parser.value(QStringLiteral("model"));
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
    if (parser.isSet(QStringLiteral("paper-dots"))) {
        bool ok = false;
        const int dots = parser.value(QStringLiteral("paper-dots")).toInt(&ok);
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
        paper_.commandSet = CommandSet::byName(name);
        if (!paper_.commandSet) {
            *error = QStringLiteral("--command-set is escpos or star, not %1").arg(name);
            return false;
        }
    }
    if (parser.isSet(QStringLiteral("input")) &&
        (parser.isSet(QStringLiteral("link")) || parser.isSet(QStringLiteral("lpt")) ||
         parser.isSet(QStringLiteral("tcp")))) {
        *error = QStringLiteral("--input excludes --link, --lpt and --tcp");
        return false;
    }
    paper_.golden = parser.value(QStringLiteral("compare"));
    paper_.updateGolden = parser.isSet(QStringLiteral("update-golden"));
    if (!paper_.golden.isEmpty() && !headless_) {
        *error = QStringLiteral("--compare needs --headless");
        return false;
    }
    if (paper_.updateGolden && paper_.golden.isEmpty()) {
        *error = QStringLiteral("--update-golden needs --compare DIR");
        return false;
    }
    if (parser.isSet(QStringLiteral("stop-after"))) {
        bool ok = false;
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
