#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <memory>

namespace qv::check
{

// The file a report goes to, claimed before anything is sent and written once, whole, at the end. What
// stands at the path is never replaced by something of another kind: a regular file (or one a symbolic link
// leads to, the link kept) is replaced only once the new report is complete, through a file beside it, so a
// write that fails half way (a full disk) leaves the earlier report whole; anything else (/dev/null, a FIFO,
// a terminal) is written in place, as a shell's redirection would.
class ReportFile
{
public:
    // nullptr with "PATH: reason" in error when the path cannot take a report (a directory, a folder that
    // is not there, no permission).
    [[nodiscard]] static std::unique_ptr<ReportFile> claim(const QString& path, QString* error);

    // false with "PATH: reason" in error.
    [[nodiscard]] bool write(const QByteArray& contents, QString* error);
    // Removes a regular file that stands at the target: an earlier run's report that must not be read as
    // this run's. Nothing else is touched.
    void removeStale();

private:
    ReportFile(QString path, QString target, bool inPlace);

    QString path_;   // as given, for messages
    QString target_; // where the bytes go: the path with its links followed
    bool inPlace_;
};

} // namespace qv::check
