// platform
#include "platform/comm/portmap.h"
#include "platform/comm/printerportprobe.h"
#include "platform/echo.h"

// app
#include "app/frmserial.h"

// port
#include "port/trafficlog.h"

// link
#include "link/portlink.h"

// check
#include "check/checkcommand.h"
#include "check/portdevice.h"
#include "check/statuscommand.h"

// program
#include "program/commandline.h"
#include "program/portlisting.h"
#include "program/program.h"
#include "program/qttranslations.h"
#include "program/sessionend.h"

// Qt
#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QProcessEnvironment>

// std
#include <cstdio>
#include <memory>

// system
#include <unistd.h>

namespace
{

// Converts to the locale's encoding, as the terminal expects. Flushing after each text keeps
// stdout and stderr in the order of the calls when both go to the same place.
void print(std::FILE* stream, const QString& text)
{
    std::fputs(text.toLocal8Bit().constData(), stream);
    std::fflush(stream);
}

void printProblems(const QStringList& problems)
{
    for (const QString& problem : problems)
        print(stderr, QStringLiteral("quorvane: ") + problem + QLatin1Char('\n'));
}

// Help, version, the list of ports or a refused command line: no window, no file.
int answerWithoutWindow(int argc, char* argv[], const qv::CommandLine& commandLine,
                        qv::CommandLine::Action action)
{
    // Has to exist before helpText() is called, which takes the program's name from it.
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    switch (action) {
    case qv::CommandLine::Action::Help:
        print(stdout, commandLine.helpText());
        return 0;
    case qv::CommandLine::Action::Version:
        print(stdout, QStringLiteral("quorvane " QV_VERSION "\n"));
        return 0;
    // Builds the map from its sources without installing it, as it is needed just for the listing.
    // Malformed entries are reported on stderr and leave the exit code at 0.
    case qv::CommandLine::Action::ListPorts: {
        QStringList problems;
        const qv::PortMap map =
            commandLine.ports(qv::PortMap::userFile(), QProcessEnvironment::systemEnvironment(), &problems);
        printProblems(problems);
        const qv::PrinterPortProbe probe;
        print(stdout, qv::PortListing::format(qv::PortListing::serialDevices(),
                                              qv::PortListing::printerPorts(), map, &probe));
        return 0;
    }
    // main() sends Run, Check and Status elsewhere, so in practice Error arrives here. Naming the
    // cases instead of using a default lets the compiler point out an Action added later.
    case qv::CommandLine::Action::Error:
    case qv::CommandLine::Action::Run:
    case qv::CommandLine::Action::Check:
    case qv::CommandLine::Action::Status:
        break;
    }
    print(stderr, QStringLiteral("quorvane: ") + commandLine.errorText() + QLatin1Char('\n'));
    return qv::CommandLine::kUsageError;
}

// check and status: a core application only, no display, no data folder, no Serial.cfg.
int runCommand(int argc, char* argv[], const qv::CommandLine& commandLine, qv::CommandLine::Action action)
{
    const QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("quorvane"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    const QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    QStringList problems;
    qv::PortMap::install(commandLine.ports(qv::PortMap::userFile(), environment, &problems));
    printProblems(problems);
    std::unique_ptr<qv::TrafficLog> log;
    if (const QString logFile = commandLine.logFile(environment); !logFile.isEmpty()) {
        QString error;
        log = qv::TrafficLog::open(logFile, &error);
        // As the window does: the checks run without it.
        if (!log)
            print(stderr,
                  QStringLiteral("quorvane: the traffic log %1 cannot be opened: %2; going on without it\n")
                      .arg(qv::echo::escaped(logFile), error));
    }
    const auto makeDevice = [&log](const QString& port) {
        return std::make_unique<qv::check::PortDevice>(port, log.get());
    };
    if (action == qv::CommandLine::Action::Status)
        return qv::check::StatusCommand::run(commandLine.statusPort(), commandLine.statusWithinMs(),
                                             commandLine.statusStar(), makeDevice, stdout);
    // The files by the bytes the system gave: a name that is not UTF-8 does not survive a QString.
    QList<QByteArray> files;
    int next = 1;
    for (const QString& name : commandLine.checkFiles()) {
        while (next < argc && QString::fromLocal8Bit(argv[next]) != name)
            ++next;
        files << (next < argc ? QByteArray(argv[next++]) : QFile::encodeName(name));
    }
    const qv::check::CheckCommand::Options options{files, commandLine.junitFile(), commandLine.keepGoing()};
    return qv::check::CheckCommand::run(options, makeDevice, stdout, stderr, ::isatty(STDOUT_FILENO) == 1);
}

} // namespace

// Decides what kind of run this is before it creates an application object, since the commands and
// the plain answers need a QCoreApplication and just the window needs a QApplication with a
// display.
int main(int argc, char* argv[])
{
    QStringList arguments;
    // Copied before QApplication exists, because its constructor removes the options it knows from
    // argc and argv.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    qv::CommandLine commandLine;
    const qv::CommandLine::Action action = commandLine.parse(arguments);
    if (action == qv::CommandLine::Action::Check || action == qv::CommandLine::Action::Status)
        return runCommand(argc, argv, commandLine, action);
    if (action != qv::CommandLine::Action::Run)
        return answerWithoutWindow(argc, argv, commandLine, action);

    QStringList problems;
    // Precedes the Program, so the map is in place before its window and link are made.
    qv::PortMap::install(
        commandLine.ports(qv::PortMap::userFile(), QProcessEnvironment::systemEnvironment(), &problems));
    printProblems(problems);
    // Made before the window and gone after it: the link writes into it up to the end.
    std::unique_ptr<qv::TrafficLog> log;
    // A log that cannot be opened leaves the pointer null, and the window starts without one.
    if (const QString logFile = commandLine.logFile(QProcessEnvironment::systemEnvironment());
        !logFile.isEmpty()) {
        QString error;
        log = qv::TrafficLog::open(logFile, &error);
        if (!log)
            print(stderr,
                  QStringLiteral("quorvane: the traffic log %1 cannot be opened: %2; going on without it\n")
                      .arg(qv::echo::escaped(logFile), error));
    }

    // Keeps a reference to argc, which must stay valid as long as the application does; main()'s
    // own parameter does. Widgets may be made only after this line.
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Quorvane"));
    QApplication::setApplicationVersion(QStringLiteral(QV_VERSION));
    // Lets the desktop match the window to quorvane.desktop and its icon.
    QGuiApplication::setDesktopFileName(QStringLiteral("quorvane"));
    // Every window of the program, message boxes included, shows the program's icon.
    QApplication::setWindowIcon(QIcon(QStringLiteral(":/quorvane.svg")));
    // Done before the Program is built, so texts translated during its construction already find
    // the translations.
    qv::loadWindowTranslations();

    qv::Program program;
    // The link gets the log before start(), so what a start-up opens or sends can be recorded too.
    // The pointer may be null.
    program.link().setTrafficLog(log.get());
    // Declared after the Program and so destroyed before it, while the window it refers to still
    // exists.
    const qv::SessionEnd sessionEnd(program.window());
    program.start();
    // A start-up that already closed the window (a failed transfer at load) ends here.
    if (program.window().unloaded())
        return 0;
    return QApplication::exec();
}
