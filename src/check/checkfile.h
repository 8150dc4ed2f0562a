#pragma once

// check
#include "check/checkstep.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <optional>
#include <vector>

namespace qv::check
{

// A check file read whole before anything is sent: UTF-8, one step a line, '#' starting a comment outside
// quotes, blank lines ignored. A file with one malformed line is refused as a whole, with "FILE:LINE:
// reason".
class CheckFile
{
public:
    static constexpr qint64 kDefaultWithinMs = 1000;
    static constexpr const char* kDefaultSettings = "19200,N,8,1";
    // What load() reads at most: far beyond any hand-written file, well short of filling the memory.
    static constexpr qint64 kLargestFile = qint64(16) << 20;

    // name: how result lines call the file (as given on the command line).
    [[nodiscard]] static std::optional<CheckFile> read(const QString& name, const QByteArray& contents,
                                                       QString* error);
    // Reads the file from disk, or standard input for "-"; a file that cannot be read is an error of the
    // same form ("FILE: reason"). path: the name as the system gives it, which need not be UTF-8.
    [[nodiscard]] static std::optional<CheckFile> load(const QByteArray& path, QString* error);
    // How lines call a file given as path: "stdin" for "-", bytes that are not UTF-8 as \xNN.
    [[nodiscard]] static QString nameOf(const QByteArray& path);

    // The status step alone, "status ready" on port within ms, in ESC/POS or Star's commands: what
    // quorvane status runs.
    [[nodiscard]] static CheckFile statusStep(const QString& port, qint64 withinMs, bool star);

    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] const std::vector<CheckStep>& steps() const { return steps_; }
    // The ports the steps use, in the order of their first use.
    [[nodiscard]] QStringList ports() const;
    [[nodiscard]] int checkCount() const;

private:
    QString name_;
    std::vector<CheckStep> steps_;
};

} // namespace qv::check
