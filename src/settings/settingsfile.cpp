#include "settings/settingsfile.h"

// platform
#include "platform/errorcodes.h"
#include "platform/smallfile.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

// std
#include <algorithm>
#include <cstring>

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

std::optional<SettingsFile::Values> SettingsFile::read(const QString& path, QString* skipped)
{
    QString why;
    const std::optional<QByteArray> content = SmallFile::read(path, kMaxBytes, &why);
    if (skipped)
        *skipped = why;
    if (!content)
        return std::nullopt;
    return parse(*content);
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
