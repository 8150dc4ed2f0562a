#include "fifoline.h"
#include "printerhost.h"
#include "printerwindow.h"
#include "ptyline.h"
#include "receiptwriter.h"
#include "terminationsignal.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QGuiApplication>
#include <cstdio>
#include <memory>

using namespace qv::printer;
using qv::TerminationSignal;

namespace
{

// Everything that runs once the application object exists.
int run(QGuiApplication& app, const QCommandLineParser& options, bool headless)
{
    // Before the path is printed: whoever starts the printer may stop it as soon as it knows the path.
    TerminationSignal termination;
    std::unique_ptr<PrinterLine> line;
    QString error;
    if (options.isSet(QStringLiteral("lpt"))) {
        auto fifo = std::make_unique<FifoLine>();
        if (!fifo->open(options.value(QStringLiteral("lpt")), &error)) {
            std::fprintf(stderr, "quorvane-printer: %s\n", qPrintable(error));
            return 1;
        }
        line = std::move(fifo);
    } else {
        auto pty = std::make_unique<PtyLine>();
        if (!pty->open(options.value(QStringLiteral("link")), &error)) {
            std::fprintf(stderr, "quorvane-printer: %s\n", qPrintable(error));
            return 1;
        }
        line = std::move(pty);
    }
    std::printf("%s\n", qPrintable(line->path()));
    std::fflush(stdout);

    PrinterHost host(*line);
    QObject::connect(&termination, &TerminationSignal::terminate, &app, [&] {
        host.shutDown();
        QCoreApplication::quit();
    });

    std::unique_ptr<ReceiptWriter> writer;
    std::unique_ptr<PrinterWindow> window;
    if (headless) {
        writer = std::make_unique<ReceiptWriter>(options.value(QStringLiteral("out")));
        QObject::connect(&host, &PrinterHost::receiptFinished, &app, [&](const Receipt& receipt) {
            QString failure;
            if (!writer->write(receipt, &failure))
                std::fprintf(stderr, "quorvane-printer: %s\n", qPrintable(failure));
        });
    } else {
        window = std::make_unique<PrinterWindow>(host, line->path());
        window->show();
    }
    return QCoreApplication::exec();
}

} // namespace

int main(int argc, char* argv[])
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);

    QCommandLineParser options;
    options.setApplicationDescription(QStringLiteral(
        "An ESC/POS receipt printer on a pseudo-terminal: shows what it prints and answers status "
        "requests. Prints the device path on its first line of output."));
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

    QCoreApplication::setApplicationName(QStringLiteral("quorvane-printer"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    if (!options.parse(arguments)) {
        std::fprintf(stderr, "quorvane-printer: %s\n", qPrintable(options.errorText()));
        return 2;
    }
    if (options.isSet(QStringLiteral("help"))) {
        std::printf("%s", qPrintable(options.helpText()));
        return 0;
    }
    if (options.isSet(QStringLiteral("version"))) {
        std::printf("quorvane-printer %s\n", QV_VERSION);
        return 0;
    }
    const bool headless = options.isSet(QStringLiteral("headless"));
    if (headless && !options.isSet(QStringLiteral("out"))) {
        std::fprintf(stderr, "quorvane-printer: --headless needs --out DIR\n");
        return 2;
    }
    if (options.isSet(QStringLiteral("lpt")) && options.isSet(QStringLiteral("link"))) {
        std::fprintf(stderr, "quorvane-printer: --link and --lpt exclude each other\n");
        return 2;
    }

    if (headless) {
        // The paper is drawn with fonts, which need a GUI application, but no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        QGuiApplication app(argc, argv);
        return run(app, options, true);
    }
    QApplication app(argc, argv);
    return run(app, options, false);
}
