// printer
#include "printer/commands/commandset.h"
#include "printer/paper/printermodel.h"
#include "printer/printerwindow.h"
#include "printer/station/printerrun.h"
#include "printer/station/runoptions.h"
#include "printer/station/stderrline.h"
#include "printer/web/weboptions.h"
#include "printer/web/webpage.h"

// Qt
#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>

// std
#include <csignal>
#include <cstdio>
#include <memory>

using namespace qv::printer;

namespace
{

// Stands before each message, in the version line and in the help text, where it replaces the
// parser's placeholder.
constexpr const char* Program = "quorvane-printer";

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
    RunOptions::addTo(options);
    WebOptions::addTo(options);
    options.addOption({QStringLiteral("list-commands"),
                       QStringLiteral("List the commands the printer knows (those of --command-set, else of "
                                      "--model).")});
    options.addOption({QStringLiteral("list-models"), QStringLiteral("List the printer models.")});

    // A file size limit makes a write fail (EFBIG) instead of killing the printer with a torn file: the
    // failure is named and counted like that of a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    QCoreApplication::setApplicationName(QString::fromLatin1(Program));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    if (!options.parse(arguments)) {
        stderrLine(options.errorText() + QStringLiteral(" (see --help)"));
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
        stderrLine(QStringLiteral("unexpected argument: %1 (see --help)")
                       .arg(options.positionalArguments().first()));
        return 2;
    }
    QString error;
    RunOptions run;
    if (!run.readPaper(options, &error)) {
        stderrLine(error);
        return 2;
    }
    // The commands of the language chosen, else the model's (the 80 mm printer's by default).
    if (options.isSet(QStringLiteral("list-commands"))) {
        const RunOptions::Paper& paper = run.paper();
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
    WebOptions web;
    if (!run.read(options, arguments, &error) || !web.read(options, run.out(), &error)) {
        stderrLine(error);
        return 2;
    }
    // The printers' web page, beside the window or headless.
    PrinterRun::Companion page;
    if (!web.address().isEmpty())
        page = [&web](const std::vector<Station*>& stations, QString* failure) -> std::unique_ptr<QObject> {
            return WebPage::open(web, stations, failure);
        };

    if (run.headless()) {
        // The paper is drawn with QPainter, which wants a GUI application, but no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        PrinterRun printers(run);
        return printers.exec({}, page);
    }
    QApplication app(argc, argv);
    PrinterRun printers(run);
    return printers.exec(
        [](PrinterHost& host, const QString& linePath) -> std::unique_ptr<QObject> {
            auto window = std::make_unique<PrinterWindow>(host, linePath);
            window->show();
            return window;
        },
        page);
}
