// platform
#include "platform/terminationsignal.h"

// printer
#include "printer/commands/commandset.h"
#include "printer/commands/printerstatus.h"
#include "printer/lines/controlchannel.h"
#include "printer/lines/controlcommand.h"
#include "printer/lines/fifoline.h"
#include "printer/lines/fileline.h"
#include "printer/lines/goldenfolder.h"
#include "printer/lines/printerhost.h"
#include "printer/lines/ptyline.h"
#include "printer/lines/receiptwriter.h"
#include "printer/lines/tcpline.h"
#include "printer/paper/printermodel.h"
#include "printer/printeroptions.h"
#include "printer/printerwindow.h"

// Qt
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

// std
#include <cstdio>
#include <memory>
#include <vector>

using namespace qv::printer;
using qv::TerminationSignal;

namespace
{

constexpr const char* Program = "quorvane-printer";

void fail(const QString& message)
{
    std::fprintf(stderr, "%s: %s\n", Program, qPrintable(message));
}

std::unique_ptr<PrinterLine> openInput(const QCommandLineParser& options, QString* error);

std::unique_ptr<PrinterLine> openLine(const QCommandLineParser& options, const PrinterOptions& printers,
                                      const PrinterOptions::Printer& printer, QString* error)
{
    if (options.isSet(QStringLiteral("input")))
        return openInput(options, error);
    if (options.isSet(QStringLiteral("lpt"))) {
        auto fifo = std::make_unique<FifoLine>();
        if (!fifo->open(options.value(QStringLiteral("lpt")), error))
            return nullptr;
        return fifo;
    }
    if (!printer.address.isEmpty()) {
        auto tcp = std::make_unique<TcpLine>();
        if (!tcp->listen(printer.address, error))
            return nullptr;
        tcp->setIdleTimeout(printers.idleTimeoutMs());
        return tcp;
    }
    auto pty = std::make_unique<PtyLine>();
    if (!pty->open(options.value(QStringLiteral("link")), error))
        return nullptr;
    return pty;
}

// --- The paper's options: the model, the character mode at power-on, golden receipts, what the paper may not
// lose, an end after N receipts. ---

struct PaperOptions {
    PrinterModel model = PrinterModel::standard();
    ReceiptPrinter::CharacterMode mode = ReceiptPrinter::CharacterMode::Korean;
    // --command-set: the language instead of the model's.
    const CommandSet* commandSet = nullptr;
    // --fail-on: the exit status is 1 when print ran past the head, or a command was unknown.
    bool failOnClipped = false;
    bool failOnUnknown = false;
    QString golden; // --compare DIR
    bool updateGolden = false;
    int stopAfter = 0; // 0: runs until stopped
};

void addPaperOptions(QCommandLineParser& options)
{
    options.addOption({QStringLiteral("model"),
                       QStringLiteral("The printer: its paper, head and command set (see --list-models; "
                                      "80mm by default)."),
                       QStringLiteral("NAME")});
    options.addOption({QStringLiteral("paper-dots"),
                       QStringLiteral("A head of N dots (64 to 2400) instead of the model's, with the "
                                      "model's margins."),
                       QStringLiteral("N")});
    options.addOption(
        {QStringLiteral("fail-on"),
         QStringLiteral("Exit with status 1 at the end when any receipt lost print past the "
                        "head (clipped) or held a command the printer does not know (unknown)."),
         QStringLiteral("clipped,unknown")});
    options.addOption({QStringLiteral("mode"),
                       QStringLiteral("How text reads at power-on and after ESC @, as the printer's memory "
                                      "switch sets it: korean (CP949, the default) or international (the "
                                      "ESC t table)."),
                       QStringLiteral("korean|international")});
    options.addOption({QStringLiteral("command-set"),
                       QStringLiteral("The printer's command language: escpos (the default) or star (Star "
                                      "Line Mode and StarPRNT)."),
                       QStringLiteral("escpos|star")});
    options.addOption({QStringLiteral("compare"),
                       QStringLiteral("Headless: compare each receipt with the golden one of the same number "
                                      "in DIR; one that differs leaves receipt-NNN.diff.png. The exit status "
                                      "is 1 when any differed."),
                       QStringLiteral("DIR")});
    options.addOption(
        {QStringLiteral("update-golden"),
         QStringLiteral("With --compare: write the receipts into DIR as the golden ones instead.")});
    options.addOption(
        {QStringLiteral("stop-after"), QStringLiteral("End after N receipts."), QStringLiteral("N")});
    options.addOption(
        {QStringLiteral("input"),
         QStringLiteral("Print the job in FILE (- for standard input) instead of listening on a "
                        "line, and end at its end."),
         QStringLiteral("FILE")});
}

// --input: the job file as the printer's line.
std::unique_ptr<PrinterLine> openInput(const QCommandLineParser& options, QString* error)
{
    auto file = std::make_unique<FileLine>();
    if (!file->open(options.value(QStringLiteral("input")), error))
        return nullptr;
    return file;
}

// False with a message for a mistake on the command line.
bool readPaperOptions(const QCommandLineParser& options, bool headless, PaperOptions* paper, QString* error)
{
    if (options.isSet(QStringLiteral("model"))) {
        const QString name = options.value(QStringLiteral("model"));
        const PrinterModel* model = PrinterModel::find(name);
        if (!model) {
            QStringList names;
            for (const PrinterModel& known : PrinterModel::all())
                names << QLatin1String(known.name);
            *error =
                QStringLiteral("--model is one of %1, not %2").arg(names.join(QStringLiteral(", ")), name);
            return false;
        }
        paper->model = *model;
    }
    if (options.isSet(QStringLiteral("paper-dots"))) {
        bool ok = false;
        const int dots = options.value(QStringLiteral("paper-dots")).toInt(&ok);
        const auto model = ok ? PrinterModel::withHead(paper->model, dots) : std::nullopt;
        if (!model) {
            *error = QStringLiteral("--paper-dots takes a head of %1 to %2 dots, not %3")
                         .arg(PrinterModel::MinHeadDots)
                         .arg(PrinterModel::MaxHeadDots)
                         .arg(options.value(QStringLiteral("paper-dots")));
            return false;
        }
        paper->model = *model;
    }
    for (const QString& values : options.values(QStringLiteral("fail-on"))) {
        for (const QString& value : values.split(QLatin1Char(','))) {
            if (value == QLatin1String("clipped")) {
                paper->failOnClipped = true;
            } else if (value == QLatin1String("unknown")) {
                paper->failOnUnknown = true;
            } else {
                *error = QStringLiteral("--fail-on takes clipped, unknown or both, not %1").arg(value);
                return false;
            }
        }
    }
    if (options.isSet(QStringLiteral("mode"))) {
        const QString mode = options.value(QStringLiteral("mode"));
        if (mode == QLatin1String("korean")) {
            paper->mode = ReceiptPrinter::CharacterMode::Korean;
        } else if (mode == QLatin1String("international")) {
            paper->mode = ReceiptPrinter::CharacterMode::International;
        } else {
            *error = QStringLiteral("--mode is korean or international, not %1").arg(mode);
            return false;
        }
    }
    if (options.isSet(QStringLiteral("command-set"))) {
        const QString name = options.value(QStringLiteral("command-set"));
        paper->commandSet = CommandSet::byName(name);
        if (!paper->commandSet) {
            *error = QStringLiteral("--command-set is escpos or star, not %1").arg(name);
            return false;
        }
    }
    if (options.isSet(QStringLiteral("input")) &&
        (options.isSet(QStringLiteral("link")) || options.isSet(QStringLiteral("lpt")) ||
         options.isSet(QStringLiteral("tcp")))) {
        *error = QStringLiteral("--input excludes --link, --lpt and --tcp");
        return false;
    }
    paper->golden = options.value(QStringLiteral("compare"));
    paper->updateGolden = options.isSet(QStringLiteral("update-golden"));
    if (!paper->golden.isEmpty() && !headless) {
        *error = QStringLiteral("--compare needs --headless");
        return false;
    }
    if (paper->updateGolden && paper->golden.isEmpty()) {
        *error = QStringLiteral("--update-golden needs --compare DIR");
        return false;
    }
    if (options.isSet(QStringLiteral("stop-after"))) {
        bool ok = false;
        paper->stopAfter = options.value(QStringLiteral("stop-after")).toInt(&ok);
        if (!ok || paper->stopAfter < 1) {
            *error = QStringLiteral("--stop-after takes a number of receipts from 1 up, not %1")
                         .arg(options.value(QStringLiteral("stop-after")));
            return false;
        }
    }
    return true;
}

// What the paper's options do while the printer runs: each receipt written is compared with its golden one
// and counted; at the end the comparison and what the paper lost decide the exit status.
class PaperRun
{
public:
    PaperRun(const PaperOptions& paper, PrinterHost& host, PrinterLine& line) : paper_(paper), host_(host)
    {
        host.printer().setModel(paper.model);
        if (paper.commandSet)
            host.printer().setCommandSet(*paper.commandSet);
        host.printer().setStartMode(paper.mode);
        // The end of a job file is the end of the run, once the host has ended its receipt.
        if (qobject_cast<FileLine*>(&line))
            QObject::connect(&line, &PrinterLine::ended, &line, &QCoreApplication::quit,
                             Qt::QueuedConnection);
        if (!paper.golden.isEmpty())
            golden_ = std::make_unique<GoldenFolder>(
                paper.golden, paper.updateGolden ? GoldenFolder::Mode::Update : GoldenFolder::Mode::Compare);
    }

    // Receipt `number` was written into `out`.
    void written(int number, const Receipt& receipt, const QDir& out)
    {
        if (golden_) {
            const QString line = golden_->take(number, receipt.paper, out);
            if (!line.isEmpty())
                fail(line);
        }
        if (paper_.stopAfter > 0 && ++receipts_ == paper_.stopAfter)
            QCoreApplication::quit();
    }

    // The exit status, once the event loop has ended with `status`.
    [[nodiscard]] int finish(int status)
    {
        const ReceiptPrinter& printer = host_.printer();
        const bool lost = (paper_.failOnClipped && printer.clippedTotal() > 0) ||
                          (paper_.failOnUnknown && printer.unknownTotal() > 0);
        if (paper_.failOnClipped || paper_.failOnUnknown)
            fail(QStringLiteral("--fail-on: %1 clipped, %2 unknown commands")
                     .arg(printer.clippedTotal())
                     .arg(printer.unknownTotal()));
        if (!golden_)
            return status != 0 ? status : lost ? 1 : 0;
        for (const QString& line : golden_->finish())
            fail(line);
        fail(golden_->summary());
        return status != 0 ? status : golden_->allMatched() && !lost ? 0 : 1;
    }

private:
    const PaperOptions& paper_;
    PrinterHost& host_;
    std::unique_ptr<GoldenFolder> golden_;
    int receipts_ = 0;
};

// --- End of the paper's options. ---

// One printer of the run: its line, the host that runs it, and where its receipts go.
struct Station {
    std::unique_ptr<PrinterLine> line;
    std::unique_ptr<PrinterHost> host;
    std::unique_ptr<ReceiptWriter> writer;
    std::unique_ptr<PrinterWindow> window;
    quint16 port = 0;
    PaperOptions paper;
    std::unique_ptr<PaperRun> paperRun;
};

// The control channel's line for the printers it names (its port) or all of them.
QString control(std::vector<Station>& stations, const QString& text)
{
    QString error;
    const auto command = ControlCommand::parse(text, &error);
    if (!command)
        return QStringLiteral("error: ") + error;
    QStringList answers;
    for (Station& station : stations) {
        if (command->printer && *command->printer != station.port)
            continue;
        const QString answer = station.host->control(*command);
        answers << (stations.size() > 1 ? QStringLiteral("%1: %2").arg(station.port).arg(answer) : answer);
    }
    if (answers.isEmpty())
        return QStringLiteral("error: no printer on port %1").arg(*command->printer);
    return answers.join(QStringLiteral(" | "));
}

// Everything that runs once the application object exists.
int run(QGuiApplication& app, const QCommandLineParser& options, const PrinterOptions& printers,
        bool headless, const PaperOptions& paper)
{
    // Before the path is printed: whoever starts the printer may stop it as soon as it knows the path.
    TerminationSignal termination;
    QString error;
    std::vector<Station> stations;
    for (const PrinterOptions::Printer& printer : printers.printers()) {
        Station station;
        station.line = openLine(options, printers, printer, &error);
        if (!station.line) {
            fail(error);
            return 1;
        }
        if (const auto* tcp = qobject_cast<TcpLine*>(station.line.get()))
            station.port = tcp->port();
        stations.push_back(std::move(station));
    }
    // One line for each printer, in the order of the options.
    for (const Station& station : stations)
        std::printf("%s\n", qPrintable(station.line->path()));
    std::fflush(stdout);

    for (Station& station : stations) {
        station.host = std::make_unique<PrinterHost>(*station.line);
        // Several printers each compare with a golden folder named by their port.
        station.paper = paper;
        if (stations.size() > 1 && !paper.golden.isEmpty())
            station.paper.golden += QStringLiteral("/%1").arg(station.port);
        station.paperRun = std::make_unique<PaperRun>(station.paper, *station.host, *station.line);
        if (headless) {
            // Several printers each write into a folder named by their port.
            QString folder = options.value(QStringLiteral("out"));
            if (stations.size() > 1)
                folder += QStringLiteral("/%1").arg(station.port);
            station.writer = std::make_unique<ReceiptWriter>(folder);
            ReceiptWriter* writer = station.writer.get();
            PaperRun* paperRun = station.paperRun.get();
            QObject::connect(station.host.get(), &PrinterHost::receiptFinished, &app,
                             [writer, paperRun, folder](const Receipt& receipt) {
                                 QString failure;
                                 if (!writer->write(receipt, &failure))
                                     fail(failure);
                                 else
                                     paperRun->written(writer->nextNumber() - 1, receipt, QDir(folder));
                             });
            QObject::connect(station.host.get(), &PrinterHost::unprinted, &app,
                             [writer](const QStringList& log) {
                                 QString failure;
                                 if (!writer->appendToPrinterLog(log, &failure))
                                     fail(failure);
                             });
        } else {
            station.window = std::make_unique<PrinterWindow>(*station.host, station.line->path());
            station.window->show();
        }
    }
    // After the writers are connected: a fault planned for the start is in the first receipt's log.
    for (size_t i = 0; i < stations.size(); ++i)
        stations[i].host->setTimeline(printers.printers()[i].timeline);
    std::unique_ptr<ControlChannel> channel;
    if (!printers.control().isEmpty()) {
        channel = std::make_unique<ControlChannel>(
            [&stations](const QString& line) { return control(stations, line); });
        if (!channel->open(printers.control(), &error)) {
            fail(error);
            return 1;
        }
    }
    QObject::connect(&termination, &TerminationSignal::terminate, &app, [&] {
        for (Station& station : stations)
            station.host->shutDown();
        QCoreApplication::quit();
    });
    int status = QCoreApplication::exec();
    for (Station& station : stations)
        status = std::max(status, station.paperRun->finish(status));
    return status;
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "An ESC/POS receipt printer on a pseudo-terminal, a FIFO or a TCP port: shows what it prints and "
        "answers status requests. Prints the device path (or tcp://HOST:PORT) on its first line of output."));
    options.addHelpOption();
    options.addVersionOption();
    options.addOption(
        {QStringLiteral("headless"), QStringLiteral("No window: write each receipt into --out.")});
    options.addOption({QStringLiteral("out"), QStringLiteral("Folder for receipt-NNN.png and .log."),
                       QStringLiteral("DIR")});
    options.addOption({QStringLiteral("link"),
                       QStringLiteral("Also make a symbolic link to the device here."),
                       QStringLiteral("PATH")});
    options.addOption({QStringLiteral("lpt"), QStringLiteral("Listen on a FIFO (a parallel port) instead."),
                       QStringLiteral("PATH")});
    // The printers, their lines' timing, faults and control channel.
    PrinterOptions::addTo(options);
    options.addOption({QStringLiteral("list-commands"),
                       QStringLiteral("List the commands the printer knows (those of --command-set, else of "
                                      "--model).")});
    options.addOption({QStringLiteral("list-models"), QStringLiteral("List the printer models.")});
    addPaperOptions(options);

    QCoreApplication::setApplicationName(QString::fromLatin1(Program));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    if (!options.parse(arguments)) {
        fail(options.errorText() + QStringLiteral(" (see --help)"));
        return 2;
    }
    // Before any application object: nothing opens, nothing is made.
    if (options.isSet(QStringLiteral("help"))) {
        // Without an application object the parser cannot know the program's name.
        QString help = options.helpText();
        help.replace(QStringLiteral("<executable_name>"), QString::fromLatin1(Program));
        std::printf("%s", qPrintable(help));
        return 0;
    }
    if (options.isSet(QStringLiteral("version"))) {
        std::printf("%s %s\n", Program, QV_VERSION);
        return 0;
    }
    if (!options.positionalArguments().isEmpty()) {
        fail(QStringLiteral("unexpected argument: %1 (see --help)")
                 .arg(options.positionalArguments().first()));
        return 2;
    }
    const bool headless = options.isSet(QStringLiteral("headless"));
    QString error;
    PaperOptions paper;
    if (!readPaperOptions(options, headless, &paper, &error)) {
        fail(error);
        return 2;
    }
    // The commands of the language chosen, else the model's (the 80 mm printer's by default).
    if (options.isSet(QStringLiteral("list-commands"))) {
        const CommandSet& set = paper.commandSet ? *paper.commandSet : paper.model.commandSet();
        QStringList lines = set.list();
        // Raster mode's commands follow Star's own.
        if (&set == &CommandSet::star())
            lines << CommandSet::starRaster().list();
        for (const QString& line : lines)
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    if (options.isSet(QStringLiteral("list-models"))) {
        for (const QString& line : PrinterModel::list())
            std::printf("%s\n", qPrintable(line));
        return 0;
    }
    if (headless && !options.isSet(QStringLiteral("out"))) {
        fail(QStringLiteral("--headless needs --out DIR"));
        return 2;
    }
    const int lines = int(options.isSet(QStringLiteral("lpt"))) + int(options.isSet(QStringLiteral("link"))) +
                      int(options.isSet(QStringLiteral("tcp")));
    if (lines > 1) {
        fail(QStringLiteral("--link, --lpt and --tcp exclude each other"));
        return 2;
    }
    PrinterOptions printers;
    if (!printers.read(options, arguments, &error)) {
        fail(error);
        return 2;
    }
    for (const QString& address : options.values(QStringLiteral("tcp"))) {
        QHostAddress host;
        quint16 port = 0;
        if (!TcpLine::parseAddress(address, &host, &port, &error)) {
            fail(error);
            return 2;
        }
    }
    if (headless) {
        // The paper is drawn with QPainter, which wants a GUI application, but no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return run(app, options, printers, true, paper);
    }
    QApplication app(argc, argv);
    return run(app, options, printers, false, paper);
}
