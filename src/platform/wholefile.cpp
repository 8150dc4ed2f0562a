#include "platform/wholefile.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>

// std
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{
namespace
{

QString systemReason(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// Writes all of `content` to `fd`; false with errno set.
bool writeAll(int fd, const QByteArray& content)
{
    qsizetype done = 0;
    while (done < content.size()) {
        const ssize_t n = ::write(fd, content.constData() + done, size_t(content.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (n == 0)
                errno = ENOSPC;
            return false;
        }
        done += n;
    }
    return true;
}

} // namespace

bool WholeFile::write(const QString& path, const QByteArray& content, QString* why)
{
    const QFileInfo info(path);
    // The temporary's name is the file's own with a suffix no file of the program has; O_EXCL makes it
    // anew, so that nothing planted under that name is written through either.
    const QByteArray target = QFile::encodeName(path);
    const QByteArray temporary = QFile::encodeName(
        info.dir().filePath(QStringLiteral(".%1.%2.part").arg(info.fileName()).arg(::getpid())));
    const int fd = ::open(temporary.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = systemReason(errno);
        return false;
    }
    if (!writeAll(fd, content)) {
        *why = systemReason(errno);
        ::close(fd);
        ::unlink(temporary.constData());
        return false;
    }
    if (::close(fd) != 0 || ::rename(temporary.constData(), target.constData()) != 0) {
        *why = systemReason(errno);
        ::unlink(temporary.constData());
        return false;
    }
    return true;
}

bool WholeFile::append(const QString& path, const QByteArray& content, QString* why)
{
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_CREAT | O_APPEND | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        *why = errno == ELOOP ? QStringLiteral("a symbolic link, not followed") : systemReason(errno);
        return false;
    }
    struct stat st {
    };
    const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (!regular) {
        *why = st.st_mode == 0 ? systemReason(errno) : QStringLiteral("not a regular file");
        ::close(fd);
        return false;
    }
    if (!writeAll(fd, content)) {
        *why = systemReason(errno);
        // What part of the lines went out is taken back: the log holds whole lines only.
        if (::ftruncate(fd, st.st_size) != 0)
            *why += QStringLiteral("; a part of them is left at its end");
        ::close(fd);
        return false;
    }
    if (::close(fd) != 0) {
        *why = systemReason(errno);
        return false;
    }
    return true;
}

bool WholeFile::remove(const QString& path, QString* why)
{
    if (::unlink(QFile::encodeName(path).constData()) == 0 || errno == ENOENT)
        return true;
    *why = systemReason(errno);
    return false;
}

} // namespace qv
