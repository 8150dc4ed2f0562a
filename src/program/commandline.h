#pragma once

// platform
#include "platform/portmap.h"

// Qt
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

class QProcessEnvironment;

namespace qv
{

// The command line of quorvane. Parsing needs no application object, so that --help, --version,
// --list-ports and a mistake are answered before any window or file exists.
class CommandLine
{
public:
    enum class Action { Run, Help, Version, ListPorts, Error };
    // The exit code of a command line the program refuses: a usage mistake, as getopt's users expect.
    static constexpr int kUsageError = 2;

    CommandLine();
    CommandLine(const CommandLine&) = delete;
    CommandLine& operator=(const CommandLine&) = delete;

    // arguments include the program's name first. Options are read, not yet the port map's sources.
    [[nodiscard]] Action parse(const QStringList& arguments);
    // What went wrong, with the hint to --help (Action::Error only).
    [[nodiscard]] QString errorText() const { return error_; }
    // Needs the application object: the usage line names the program as it was started.
    [[nodiscard]] QString helpText() const { return parser_.helpText(); }

    // The port map from its sources in order: the defaults, the file, the environment, the options.
    // Malformed entries of the file or the environment land in problems; a malformed option is a mistake
    // of the command line already found by parse().
    [[nodiscard]] PortMap ports(const QString& file, const QProcessEnvironment& environment,
                                QStringList* problems) const;

    // The traffic log's file: --log, else QUORVANE_LOG; empty for none.
    [[nodiscard]] QString logFile(const QProcessEnvironment& environment) const;

private:
    QCommandLineParser parser_;
    QString error_;
};

} // namespace qv
