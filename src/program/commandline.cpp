/*
 * Turns the program's arguments into one Action and then answers questions about the options
 * behind it. The constructor declares the windowed program's options in parser_; parse() reads
 * those or, when the first argument is check or status, hands over to parseCommand(), which builds
 * a second parser in command_. A refusal leaves its text in error_ and returns Action::Error. The
 * accessors further down read what parse() left behind, so it has to run first, and ports() lays
 * the port options over the configuration file and the environment.
 */
#include "program/commandline.h"

// platform
#include "platform/echo.h"

// check
#include "check/timetext.h"

// Qt
#include <QProcessEnvironment>

namespace qv
{

namespace
{

// These names serve both to declare an option and to ask for it. QCommandLineParser merely warns
// at run time about a name it does not know and reports it as not set, so a mistyped literal would
// go unnoticed by the compiler.
const QString kListPorts = QStringLiteral("list-ports");
const QString kLog = QStringLiteral("log");
const QString kJunit = QStringLiteral("junit");
const QString kKeepGoing = QStringLiteral("keep-going");
const QString kPort = QStringLiteral("port");
const QString kWithin = QStringLiteral("within");
const QString kCommandSet = QStringLiteral("command-set");
const QString kHint = QStringLiteral("\nTry '--help' for the options.");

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
// Kept apart from the list above because these take no value. Declared the wrong way round, -sync
// would swallow the argument after it, or the "offscreen" of -platform offscreen would be left
// over and refused as unexpected.
const char* const kQtFlags[] = {"reverse", "widgetcount", "nograb", "dograb", "sync"};

QString optionOf(const char* portName)
{
    return QString::fromLatin1(portName).toLower();
}

// Used for the main parser and for both commands. optionError() and ports() walk the same
// PortMap::kNames through optionOf(), so declaring, checking and reading a port option stay in
// step: COM1 is --com1 in all three.
void addPortOptions(QCommandLineParser& parser)
{
    for (const char* name : PortMap::kNames) {
        parser.addOption(QCommandLineOption(optionOf(name),
                                            QStringLiteral("The target behind %1.").arg(QLatin1String(name)),
                                            QStringLiteral("TARGET")));
    }
}

void addLogOption(QCommandLineParser& parser)
{
    parser.addOption(QCommandLineOption(
        kLog,
        QStringLiteral("Appends every byte sent and received, and each open, close and failure of a port, "
                       "to FILE (also QUORVANE_LOG)."),
        QStringLiteral("FILE")));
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
    addPortOptions(parser_);
    parser_.addOption(QCommandLineOption(
        kListPorts,
        QStringLiteral("Lists the serial devices and printer ports found, and what each port name "
                       "stands for, then exits.")));
    addLogOption(parser_);
    // Declared for the help text alone. parse() takes a leading check or status away before this
    // parser runs, and any positional argument that reaches it is refused.
    parser_.addPositionalArgument(
        QStringLiteral("[check|status]"),
        QStringLiteral("Without a window: 'quorvane check --help' and 'quorvane status --help' tell more."));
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

// The order decides what wins: a command word first, then a syntax error, help, version, a stray
// argument, and last the option values. So --help with a malformed --com1 still gives Help, while
// --list-ports with the same target gives Error.
CommandLine::Action CommandLine::parse(const QStringList& arguments)
{
    // arguments[0] is the program, so the command counts only as the very next word and in this
    // exact spelling. After an option, as in --list-ports check, it is a stray argument.
    if (arguments.size() >= 2 &&
        (arguments[1] == QLatin1String("check") || arguments[1] == QLatin1String("status")))
        return parseCommand(arguments[1], arguments);
    // QCommandLineParser::parse() is used and not process(), which would print and exit by itself;
    // here the caller decides from the Action. The error text can repeat what was typed, hence
    // echo::escaped().
    if (!parser_.parse(arguments)) {
        error_ = echo::escaped(parser_.errorText()) + kHint;
        return Action::Error;
    }
    if (parser_.isSet(QStringLiteral("help")) || parser_.isSet(QStringLiteral("help-all")))
        return Action::Help;
    if (parser_.isSet(QStringLiteral("version")))
        return Action::Version;
    if (!parser_.positionalArguments().isEmpty()) {
        error_ = QStringLiteral("Unexpected argument '%1'.")
                     .arg(echo::escaped(parser_.positionalArguments().constFirst())) +
                 kHint;
        return Action::Error;
    }
    // A malformed target is refused here, before any window, whatever else was asked for.
    if (error_ = optionError(parser_); !error_.isEmpty())
        return Action::Error;
    return parser_.isSet(kListPorts) ? Action::ListPorts : Action::Run;
}

// Checks the options that the main parser and the commands share, and returns the first complaint
// or an empty string. The parsed targets are thrown away; ports() hands the same text to the
// PortMap later.
QString CommandLine::optionError(const QCommandLineParser& parser) const
{
    // "--log=" counts as set with an empty value, which differs from not giving the option at all.
    if (parser.isSet(kLog) && parser.value(kLog).isEmpty())
        return QStringLiteral("--log needs a file name.") + kHint;
    for (const char* name : PortMap::kNames) {
        const QString option = optionOf(name);
        if (!parser.isSet(option))
            continue;
        // For an option given twice, value() is the last one. ports() reads it the same way, so
        // the value checked is the value used.
        const QString value = parser.value(option);
        const PortTarget target = PortTarget::parse(value);
        if (!target.isValid())
            return QStringLiteral("--%1 '%2': %3").arg(option, echo::escaped(value), target.error()) + kHint;
    }
    return {};
}

CommandLine::Action CommandLine::parseCommand(const QString& name, const QStringList& arguments)
{
    // From here on a non-null command_ tells the accessors and helpText() that a command was
    // given. It is set before anything can be refused, so help and errors already belong to the
    // command.
    command_ = std::make_unique<QCommandLineParser>();
    commandName_ = name;
    QCommandLineParser& parser = *command_;
    const bool check = name == QLatin1String("check");
    if (check) {
        parser.setApplicationDescription(QStringLiteral(
            "Runs each check file against its ports without a window: send bytes, expect bytes back\n"
            "(hex, ??, VV/MM, \"text\", *), status words. Exit 0 all passed, 1 a check failed,\n"
            "2 a file or option is malformed, 3 a port cannot be opened or written. See man quorvane."));
        parser.addPositionalArgument(QStringLiteral("FILE"), QStringLiteral("Check files, run in order."),
                                     QStringLiteral("FILE..."));
    } else {
        parser.setApplicationDescription(QStringLiteral(
            "Asks the printer for its four real-time status bytes (DLE EOT 1 to 4) and says what they\n"
            "mean. Exit 0 ready, 4 paper near end, 5 offline, 6 cover open, 7 paper end, 8 error,\n"
            "9 no answer; 2 a malformed option, 3 a port that cannot be opened."));
    }
    // Neither the version option nor Qt's window options are declared for a command, so 'quorvane
    // check --version' is an unknown option.
    parser.addHelpOption();
    addPortOptions(parser);
    addLogOption(parser);
    if (check) {
        parser.addOption(QCommandLineOption(
            kJunit, QStringLiteral("Writes the results to FILE as JUnit XML."), QStringLiteral("FILE")));
        parser.addOption(QCommandLineOption(
            kKeepGoing, QStringLiteral("Goes on after a failed check instead of ending its file.")));
    } else {
        parser.addOption(QCommandLineOption(kPort, QStringLiteral("The port to ask: COM1 (default) or COM2."),
                                            QStringLiteral("PORT")));
        parser.addOption(QCommandLineOption(kWithin, QStringLiteral("The time each answer may take (1000)."),
                                            QStringLiteral("T")));
        parser.addOption(QCommandLineOption(
            kCommandSet,
            QStringLiteral("escpos (default): DLE EOT 1 to 4; star: ESC ACK SOH, Star's automatic status."),
            QStringLiteral("SET")));
    }
    // The command word is taken out, or check would treat it as its first file and status would
    // refuse it. The program name stays in front because the parser skips the first entry:
    // "quorvane check a.txt" becomes "quorvane a.txt". Index 1 exists, as parse() has tested the
    // size.
    QStringList rest = arguments;
    rest.removeAt(1);
    const QString hint = QStringLiteral("\nTry 'quorvane %1 --help' for the options.").arg(name);
    if (!parser.parse(rest)) {
        error_ = echo::escaped(parser.errorText()) + hint;
        return Action::Error;
    }
    if (parser.isSet(QStringLiteral("help")) || parser.isSet(QStringLiteral("help-all")))
        return Action::Help;
    if (error_ = optionError(parser); !error_.isEmpty())
        return Action::Error;
    // check returns within this block, since the options asked about below it are declared for
    // status alone.
    if (check) {
        if (parser.isSet(kJunit) && parser.value(kJunit).isEmpty()) {
            error_ = QStringLiteral("--junit needs a file name.") + hint;
            return Action::Error;
        }
        // addPositionalArgument() only shapes the help text and demands nothing, so a missing file
        // has to be caught here.
        if (parser.positionalArguments().isEmpty()) {
            error_ = QStringLiteral("check needs a check file.") + hint;
            return Action::Error;
        }
        return Action::Check;
    }
    if (!parser.positionalArguments().isEmpty()) {
        error_ = QStringLiteral("Unexpected argument '%1'.")
                     .arg(echo::escaped(parser.positionalArguments().constFirst())) +
                 hint;
        return Action::Error;
    }
    // Compared in upper case, so com2 is accepted, while the message quotes what was typed.
    // Without --port the value is empty, which is why isSet() is tested before refusing it.
    const QString port = parser.value(kPort).toUpper();
    if (parser.isSet(kPort) && port != QLatin1String("COM1") && port != QLatin1String("COM2")) {
        error_ = QStringLiteral("--port '%1': COM1 or COM2.").arg(echo::escaped(parser.value(kPort))) + hint;
        return Action::Error;
    }
    // Case matters here, unlike for --port: "Star" is refused. statusStar() relies on the same
    // exact spelling.
    if (parser.isSet(kCommandSet) && parser.value(kCommandSet) != QLatin1String("escpos") &&
        parser.value(kCommandSet) != QLatin1String("star")) {
        error_ = QStringLiteral("--command-set '%1': escpos or star.")
                     .arg(echo::escaped(parser.value(kCommandSet))) +
                 hint;
        return Action::Error;
    }
    // withinMs_ is written only when a time was given and parsed; otherwise it keeps the value it
    // had.
    if (parser.isSet(kWithin)) {
        QString why;
        const auto ms = check::TimeText::parse(parser.value(kWithin), &why);
        if (!ms) {
            error_ = QStringLiteral("--within: ") + echo::escaped(why) + hint;
            return Action::Error;
        }
        withinMs_ = *ms;
    }
    return Action::Status;
}

QString CommandLine::helpText() const
{
    QString text = options().helpText();
    // The usage line names the command too: "Usage: quorvane check [options] FILE...".
    if (command_) {
        // The match starts at the space before "[options]", so inserting a space and the name
        // there needs no further spacing. If the text is not found, the help is returned
        // unchanged.
        const qsizetype at = text.indexOf(QStringLiteral(" [options]"));
        if (at >= 0)
            text.insert(at, QLatin1Char(' ') + commandName_);
    }
    return text;
}

// After Action::Check the list holds at least one file, in the order typed, because parseCommand()
// refuses an empty one.
QStringList CommandLine::checkFiles() const
{
    return options().positionalArguments();
}

// Empty means that no report was asked for; parseCommand() has already refused an empty --junit.
QString CommandLine::junitFile() const
{
    return command_ && command_->isSet(kJunit) ? command_->value(kJunit) : QString();
}

bool CommandLine::keepGoing() const
{
    return command_ && command_->isSet(kKeepGoing);
}

// The parser keeps the text as typed, so it is put in upper case again: --port com2 gives COM2.
QString CommandLine::statusPort() const
{
    return command_ && command_->isSet(kPort) ? command_->value(kPort).toUpper() : QStringLiteral("COM1");
}

qint64 CommandLine::statusWithinMs() const
{
    return withinMs_;
}

bool CommandLine::statusStar() const
{
    return command_ && command_->isSet(kCommandSet) && command_->value(kCommandSet) == QLatin1String("star");
}

// The option wins over QUORVANE_LOG. With neither, the result is empty.
QString CommandLine::logFile(const QProcessEnvironment& environment) const
{
    if (options().isSet(kLog))
        return options().value(kLog);
    return environment.value(QStringLiteral("QUORVANE_LOG"));
}

// Call this after parse() has accepted the arguments. Problems from the file and the environment
// are appended to the list, which must not be null, and do not stop the later sources from being
// read.
PortMap CommandLine::ports(const QString& file, const QProcessEnvironment& environment,
                           QStringList* problems) const
{
    PortMap map;
    *problems << map.readFile(file);
    *problems << map.readEnvironment(environment);
    // Options come last so that they override the file and the environment. One that was not given
    // is skipped, as its empty value would otherwise be passed on as a target.
    for (const char* name : PortMap::kNames) {
        const QString option = optionOf(name);
        if (options().isSet(option))
            (void)map.setOption(QLatin1String(name), options().value(option)); // checked by parse()
    }
    return map;
}

} // namespace qv
