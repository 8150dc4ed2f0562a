#include "program/commandline.h"

// Qt
#include <QProcessEnvironment>

namespace qv
{

namespace
{

const QString kListPorts = QStringLiteral("list-ports");
const QString kLog = QStringLiteral("log");

// Qt's own options that the application object takes out of the command line later (a window system
// plug-in, a style ...): accepted here without being listed.
const char* const kQtOptionsWithValue[] = {"platform",
                                           "platformpluginpath",
                                           "platformtheme",
                                           "plugin",
                                           "display",
                                           "geometry",
                                           "qwindowgeometry",
                                           "qwindowicon",
                                           "qwindowtitle",
                                           "style",
                                           "stylesheet",
                                           "session",
                                           "name",
                                           "title",
                                           "visual",
                                           "qmljsdebugger"};
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString optionOf(const char* portName)
{
    return QString::fromLatin1(portName).toLower();
}

} // namespace

CommandLine::CommandLine()
{
    // -platform offscreen, as Qt writes its own options, stays one option and not a run of letters.
    parser_.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    parser_.setApplicationDescription(
        QStringLiteral("Exercises a receipt printer or another device on COM1, COM2 or LPT1.\n"
                       "A TARGET is a device path (/dev/ttyUSB0, /dev/usb/lp0, a FIFO, a file) or "
                       "tcp://HOST:PORT\n(HOST a name, an IPv4 address or [IPv6]; PORT 9100 when left out).\n"
                       "Ports are also set in $XDG_CONFIG_HOME/quorvane/ports.conf and by QUORVANE_COM1,\n"
                       "QUORVANE_COM2 and QUORVANE_LPT1; an option overrides both."));
    parser_.addHelpOption();
    parser_.addVersionOption();
    for (const char* name : PortMap::kNames) {
        parser_.addOption(QCommandLineOption(optionOf(name),
                                             QStringLiteral("The target behind %1.").arg(QLatin1String(name)),
                                             QStringLiteral("TARGET")));
    }
    parser_.addOption(QCommandLineOption(
        kListPorts,
        QStringLiteral("Lists the serial devices and printer ports found, and what each port name "
                       "stands for, then exits.")));
    parser_.addOption(QCommandLineOption(
        kLog,
        QStringLiteral("Appends every byte sent and received, and each open, close and failure of a port, "
                       "to FILE (also QUORVANE_LOG)."),
        QStringLiteral("FILE")));
    for (const char* name : kQtOptionsWithValue) {
        QCommandLineOption option(QString::fromLatin1(name), QString(), QStringLiteral("value"));
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }
    for (const char* name : kQtFlags) {
        QCommandLineOption option(QString::fromLatin1(name), QString());
        option.setFlags(QCommandLineOption::HiddenFromHelp);
        parser_.addOption(option);
    }
}

CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    const QString hint = QStringLiteral("\nTry '--help' for the options.");
    if (!parser_.parse(arguments)) {
        error_ = parser_.errorText() + hint;
        return Action::Error;
    }
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all")))
        return Action::Help;
    if (parser_.isSet(QStringLiteral("version")))
        return Action::Version;
    if (parser_.isSet(kLog) && parser_.value(kLog).isEmpty()) {
        error_ = QStringLiteral("--log needs a file name.") + hint;
        return Action::Error;
    }
    if (!parser_.positionalArguments().isEmpty()) {
        error_ = QStringLiteral("Unexpected argument '%1'.").arg(parser_.positionalArguments().constFirst()) +
                 hint;
        return Action::Error;
    }
    // A malformed target is refused here, before any window, whatever else was asked for.
    for (const char* name : PortMap::kNames) {
        const QString option = optionOf(name);
        if (!parser_.isSet(option))
            continue;
        const QString value = parser_.value(option);
        const PortTarget target = PortTarget::parse(value);
        if (!target.isValid()) {
            error_ = QStringLiteral("--%1 '%2': %3").arg(option, value, target.error()) + hint;
            return Action::Error;
        }
    }
    return parser_.isSet(kListPorts) ? Action::ListPorts : Action::Run;
}

QString CommandLine::logFile(const QProcessEnvironment& environment) const
{
    if (parser_.isSet(kLog))
        return parser_.value(kLog);
    return environment.value(QStringLiteral("QUORVANE_LOG"));
}

PortMap CommandLine::ports(const QString& file, const QProcessEnvironment& environment,
                           QStringList* problems) const
{
    PortMap map;
    *problems << map.readFile(file);
    *problems << map.readEnvironment(environment);
    for (const char* name : PortMap::kNames) {
        const QString option = optionOf(name);
        if (parser_.isSet(option))
            (void)map.setOption(QLatin1String(name), parser_.value(option)); // checked by parse()
    }
    return map;
}

} // namespace qv
