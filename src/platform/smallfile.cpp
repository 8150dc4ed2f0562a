#include "platform/smallfile.h"

// Qt
#include <QFile>

// std
#include <algorithm>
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

QString kindOf(mode_t mode)
{
    if (S_ISDIR(mode))
        return QStringLiteral("a folder");
    if (S_ISFIFO(mode))
        return QStringLiteral("a FIFO");
    if (S_ISCHR(mode))
        return QStringLiteral("a character device");
    if (S_ISBLK(mode))
        return QStringLiteral("a block device");
    if (S_ISSOCK(mode))
        return QStringLiteral("a socket");
    return QStringLiteral("not a plain file");
}

QString reasonOf(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

std::optional<QByteArray> SmallFile::read(const QString& path, qint64 maxBytes, QString* why)
{
    why->clear();
    // Opened first, then looked at, so that what is checked is what is read; non-blocking, so that a FIFO
    // without a writer opens at once instead of blocking.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error != ENOENT)
            *why = reasonOf(error);
        return std::nullopt;
    }
    const auto fail = [fd, why](const QString& reason) -> std::optional<QByteArray> {
        ::close(fd);
        *why = reason;
        return std::nullopt;
    };
    const auto tooLarge = [&fail, maxBytes](qint64 size) {
        return fail(QStringLiteral("%1 bytes, over the limit of %2 bytes").arg(size).arg(maxBytes));
    };
    struct stat st {
    };
    if (::fstat(fd, &st) != 0)
        return fail(reasonOf(errno));
    if (!S_ISREG(st.st_mode))
        return fail(QStringLiteral("not a regular file: ") + kindOf(st.st_mode));
    if (st.st_size > maxBytes)
        return tooLarge(st.st_size);
    // One byte more than the size is asked for: a file that grows while it is read is held to the bound too.
    QByteArray content(std::min<qint64>(st.st_size, maxBytes) + 1, Qt::Uninitialized);
    qint64 size = 0;
    for (;;) {
        if (size == content.size()) {
            if (size > maxBytes)
                return tooLarge(size);
            content.resize(std::min<qint64>(size * 2, maxBytes + 1));
        }
        const ssize_t n = ::read(fd, content.data() + size, static_cast<size_t>(content.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return fail(reasonOf(errno));
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    content.truncate(size);
    return content;
}

} // namespace qv
