#pragma once

// platform
#include "platform/comm/portmap.h"

// Qt
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

// std
#include <memory>

class QProcessEnvironment;

namespace qv
{

// The command line of quorvane. Parsing needs no application object, so that --help, --version,
// --list-ports and a mistake are answered before any window or file exists.
class CommandLine
{
public:
    // Check and Status are the commands "quorvane check ..." and "quorvane status ...": no window.
    enum class Action { Run, Help, Version, ListPorts, Check, Status, Error };
    // The exit code of a command line the program refuses: a usage mistake, as getopt's users expect.
    static constexpr int kUsageError = 2;

    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // arguments include the program's name first. Options are read, not yet the port map's sources.
    [[nodiscard]] Action parse(const QStringList& arguments);
    // What went wrong, with the hint to --help (Action::Error only).
    [[nodiscard]] QString errorText() const { return error_; }
    // Needs the application object: the usage line names the program as it was started. After "check" or
    // "status", that command's help.
    [[nodiscard]] QString helpText() const;

    // The port map from its sources in order: the defaults, the file, the environment, the options.
    // Malformed entries of the file or the environment land in problems; a malformed option is a mistake
    // of the command line already found by parse().
    [[nodiscard]] PortMap ports(const QString& file, const QProcessEnvironment& environment,
                                QStringList* problems) const;

    // The traffic log's file: --log, else QUORVANE_LOG; empty for none.
    [[nodiscard]] QString logFile(const QProcessEnvironment& environment) const;

    // check: the files in order, --junit's file, --keep-going.
    [[nodiscard]] QStringList checkFiles() const;
    [[nodiscard]] QString junitFile() const;
    [[nodiscard]] bool keepGoing() const;
    // status: the port (--port, COM1 by default) and each answer's time limit (--within, 1000 ms).
    [[nodiscard]] QString statusPort() const;
    [[nodiscard]] qint64 statusWithinMs() const;
    // --command-set star: quorvane status asks as a Star printer is asked.
    [[nodiscard]] bool statusStar() const;

private:
    // The parser of what was parsed: the window's options, or those of a command.
    [[nodiscard]] const QCommandLineParser& options() const { return command_ ? *command_ : parser_; }
    [[nodiscard]] Action parseCommand(const QString& name, const QStringList& arguments);
    // A malformed target or log option, for the window and the commands alike; empty when none.
    [[nodiscard]] QString optionError(const QCommandLineParser& parser) const;

    QCommandLineParser parser_;
    std::unique_ptr<QCommandLineParser> command_;
    QString commandName_;
    QString error_;
    qint64 withinMs_ = 1000;
};

} // namespace qv
