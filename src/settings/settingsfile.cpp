#include "settings/settingsfile.h"

// platform
#include "platform/errorcodes.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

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

void SettingsFile::LastLine::feed(QByteArrayView bytes)
{
    const char* p = bytes.data();
    const char* const end = p + bytes.size();
    while (p < end) {
        if (pendingCr_) {
            pendingCr_ = false;
            if (*p == '\n') {
                ++p;
                continue;
            }
        }
        const auto* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(end - p)));
        const char* stop = cr ? cr : end;
        if (stop > p) {
            current_.empty = false;
            const auto room = static_cast<qsizetype>(Count - current_.size);
            const auto take = std::min<qsizetype>(room, stop - p);
            std::copy_n(p, take, current_.bytes.begin() + current_.size);
            current_.size += static_cast<int>(take);
        }
        if (!cr)
            break;
        last_ = current_;
        current_ = Prefix{};
        pendingCr_ = true;
        p = cr + 1;
    }
}

QByteArray SettingsFile::LastLine::head() const
{
    // A line still open at the end of the input is the last one; otherwise the last one ended by a CR.
    const Prefix& line = current_.empty ? last_ : current_;
    return QByteArray(line.bytes.data(), line.size);
}

std::optional<SettingsFile::Values> SettingsFile::valuesOf(QByteArrayView lastLine)
{
    if (lastLine.size() < Count)
        return std::nullopt;
    Values values{};
    for (int i = 0; i < Count; ++i) {
        const char c = lastLine[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        values[i] = c - '0';
        if (values[i] > largest[i])
            return std::nullopt;
    }
    return values;
}

std::optional<SettingsFile::Values> SettingsFile::parse(QByteArrayView content)
{
    LastLine reader;
    reader.feed(content);
    return valuesOf(reader.head());
}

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

} // namespace

std::optional<SettingsFile::Values> SettingsFile::read(const QString& path, QString* skipped)
{
    const auto skip = [skipped](const QString& why) -> std::optional<Values> {
        if (skipped)
            *skipped = why;
        return std::nullopt;
    };
    // Opened first, then looked at, so that what is checked is what is read; non-blocking, so that a FIFO
    // without a writer opens at once instead of holding the start-up for good.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT)
            return std::nullopt;
        return skip(QString::fromLocal8Bit(std::strerror(error)));
    }
    struct stat st {
    };
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return skip(QStringLiteral("not a regular file: ") + kindOf(st.st_mode));
    }
    const auto tooLarge = [&skip](qint64 size) {
        return skip(QStringLiteral("%1 bytes, more than a settings file holds (at most %2)")
                        .arg(size)
                        .arg(kMaxBytes));
    };
    if (st.st_size > kMaxBytes) {
        ::close(fd);
        return tooLarge(st.st_size);
    }
    QFile file;
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        return skip(file.errorString());
    }
    LastLine reader;
    std::array<char, 64 * 1024> buffer{};
    qint64 total = 0;
    for (;;) {
        const qint64 n = file.read(buffer.data(), buffer.size());
        if (n < 0)
            return skip(file.errorString());
        if (n == 0)
            break;
        // A file that grows while it is read is held to the same bound.
        total += n;
        if (total > kMaxBytes)
            return tooLarge(total);
        reader.feed(QByteArrayView(buffer.data(), n));
    }
    return valuesOf(reader.head());
}

QByteArray SettingsFile::format(const Values& values)
{
    QByteArray bytes;
    for (int v : values)
        bytes += QByteArray::number(v);
    return bytes;
}

int SettingsFile::writeInPlace(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return file.error() == QFileDevice::PermissionsError ? err::PermissionDenied : err::PathFileAccess;
    // Seven bytes: a short write or a failed flush (a full disk) is seen here, and reported.
    const bool written = file.write(bytes) == bytes.size() && file.flush();
    file.close();
    return written && file.error() == QFileDevice::NoError ? err::Ok : err::DeviceIo;
}

int SettingsFile::write(const QString& path, const Values& values)
{
    // Replacing is done by renaming a new file over the old one (through links): that must never replace
    // a folder, a FIFO or a device node that happens to carry the name.
    const QFileInfo existing(path);
    if (existing.exists() && !existing.isFile())
        return err::PathFileAccess;
    const QByteArray bytes = format(values);
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        // The new file is made beside the old one: a folder that refuses new files while the file itself is
        // writable (a shared or read-only folder with a writable Serial.cfg) takes the bytes in place.
        if (existing.isFile())
            return existing.isWritable() ? writeInPlace(path, bytes) : err::PermissionDenied;
        return file.error() == QFileDevice::PermissionsError ? err::PermissionDenied : err::PathFileAccess;
    }
    // The bytes wait in the file's buffer until commit(), whose own flush failure (a full disk) Qt 6.4 does
    // not count: the old file would be replaced by an empty one. Flush here, where a failure still cancels.
    if (file.write(bytes) != bytes.size() || !file.flush()) {
        file.cancelWriting();
        return err::DeviceIo;
    }
    if (!file.commit())
        return file.error() == QFileDevice::PermissionsError ? err::PermissionDenied : err::DeviceIo;
    return err::Ok;
}

} // namespace qv
