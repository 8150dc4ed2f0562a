#include "check/reportfile.h"

// platform
#include "platform/comm/failurereason.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

// system
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::check
{
namespace
{

// Links a path leads through before it is taken as a loop, as the kernel's limit.
constexpr int kLinkLimit = 40;

// Every byte or the error: a write that takes part of the bytes (a full disk, a limit on file sizes) is
// asked for the rest, and the one after it tells what went wrong.
int writeAll(int fd, const QByteArray& contents)
{
    qsizetype done = 0;
    while (done < contents.size()) {
        const ssize_t n = ::write(fd, contents.constData() + done, size_t(contents.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return errno;
        if (n == 0)
            return EIO;
        done += n;
    }
    return 0;
}

} // namespace

ReportFile::ReportFile(QString path, QString target, bool inPlace)
    : path_(std::move(path)), target_(std::move(target)), inPlace_(inPlace)
{
}

std::unique_ptr<ReportFile> ReportFile::claim(const QString& path, QString* error)
{
    const auto refuse = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(path, why);
        return nullptr;
    };
    // Follow the links one by one: a link that leads nowhere yet still names where the report goes.
    QString target = QFileInfo(path).absoluteFilePath();
    for (int n = 0; QFileInfo(target).isSymLink(); ++n) {
        if (n == kLinkLimit)
            return refuse(failurereason::forErrno(ELOOP));
        target = QFileInfo(target).symLinkTarget();
    }
    struct stat status {
    };
    if (::stat(QFile::encodeName(target).constData(), &status) == 0) {
        if (S_ISDIR(status.st_mode))
            return refuse(QStringLiteral("is a directory"));
        const bool regular = S_ISREG(status.st_mode);
        const QString checked = regular ? QFileInfo(target).absolutePath() : target;
        if (::access(QFile::encodeName(checked).constData(), W_OK) != 0)
            return refuse(failurereason::forErrno(errno));
        return std::unique_ptr<ReportFile>(new ReportFile(path, target, !regular));
    }
    if (errno != ENOENT)
        return refuse(failurereason::forErrno(errno));
    const QString folder = QFileInfo(target).absolutePath();
    if (::access(QFile::encodeName(folder).constData(), W_OK) != 0)
        return refuse(failurereason::forErrno(errno));
    return std::unique_ptr<ReportFile>(new ReportFile(path, target, false));
}

bool ReportFile::write(const QByteArray& contents, QString* error)
{
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(path_, why);
        return false;
    };
    if (inPlace_) {
        // No O_CREAT, no O_TRUNC: a device or a FIFO takes the bytes as they are.
        const int fd = ::open(QFile::encodeName(target_).constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
        if (fd < 0)
            return fail(failurereason::forErrno(errno));
        const int written = writeAll(fd, contents);
        if (::close(fd) != 0 && written == 0)
            return fail(failurereason::forErrno(errno));
        return written == 0 || fail(failurereason::forErrno(written));
    }
    // A file of its own beside the target, renamed over it only once every byte is on the disk.
    QByteArray temporary = QFile::encodeName(target_) + ".XXXXXX";
    const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0)
        return fail(failurereason::forErrno(errno));
    struct stat earlier {
    };
    // The report keeps the earlier one's permissions; a new one gets what a new file would.
    if (::stat(QFile::encodeName(target_).constData(), &earlier) == 0) {
        (void)::fchmod(fd, earlier.st_mode & 07777);
    } else {
        const mode_t mask = ::umask(0);
        ::umask(mask);
        (void)::fchmod(fd, 0666 & ~mask);
    }
    int written = writeAll(fd, contents);
    if (written == 0 && ::fsync(fd) != 0)
        written = errno;
    if (::close(fd) != 0 && written == 0)
        written = errno;
    if (written == 0 && ::rename(temporary.constData(), QFile::encodeName(target_).constData()) != 0)
        written = errno;
    if (written != 0) {
        ::unlink(temporary.constData());
        return fail(failurereason::forErrno(written));
    }
    return true;
}

void ReportFile::removeStale()
{
    if (inPlace_)
        return;
    const QFileInfo info(target_);
    if (info.exists() && info.isFile() && !info.isSymLink())
        QFile::remove(target_);
}

} // namespace qv::check
