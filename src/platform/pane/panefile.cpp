#include "platform/pane/panefile.h"

// platform
#include "platform/codepage.h"
#include "platform/errorcodes.h"
#include "platform/pane/utf8scan.h"

// Qt
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

// std
#include <algorithm>
#include <cerrno>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::panefile
{
namespace
{

// UTF-8 text; a BOM that is left after the one that marked the file is a character of the text.
QString fromUtf8(const QByteArray& data)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::ConvertInitialBom);
    return utf8.decode(data);
}

// The folder part of a path ("." for a bare name), as bytes.
QByteArray folderOf(const QByteArray& path)
{
    const qsizetype slash = path.lastIndexOf('/');
    if (slash < 0)
        return QByteArrayLiteral(".");
    return slash == 0 ? QByteArrayLiteral("/") : path.left(slash);
}

bool isFolder(const QByteArray& path)
{
    struct stat info = {};
    return ::stat(path.constData(), &info) == 0 && S_ISDIR(info.st_mode);
}

// The error code for a failed system call on a file.
int codeForErrno(int error)
{
    return err::fromErrno(error, err::PathFileAccess);
}

// Why a file cannot be created or replaced at path, or Ok when nothing speaks against it.
int checkWritable(const QString& path)
{
    if (path.isEmpty())
        return err::PathFileAccess;
    const QFileInfo info(path);
    const QFileInfo folder(info.absolutePath());
    if (!folder.exists())
        return err::PathNotFound;
    if (!folder.isDir())
        return err::PathNotFound;
    if (info.isDir())
        return err::PathFileAccess;
    // A device node or FIFO is not a file to replace: the atomic save would put a regular file in its place.
    if (info.exists() && !info.isFile())
        return err::PathFileAccess;
    if (info.exists() && !info.isWritable())
        return err::PermissionDenied;
    if (!folder.isWritable())
        return err::PermissionDenied;
    return err::Ok;
}

} // namespace

int read(const QString& path, QByteArray* data)
{
    if (path.isEmpty())
        return err::FileNotFound;
    return readNative(QFile::encodeName(path), data);
}

int readNative(const QByteArray& path, QByteArray* data)
{
    if (path.isEmpty())
        return err::FileNotFound;
    // Not blocking: opening a pipe would wait for a writer.
    const int fd = ::open(path.constData(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT && !isFolder(folderOf(path)))
            return err::PathNotFound;
        return codeForErrno(error);
    }
    // Only regular files: a device or a pipe may never end.
    struct stat info = {};
    if (::fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        ::close(fd);
        return err::PathFileAccess;
    }
    if (info.st_size > kMaxFileBytes) {
        ::close(fd);
        return err::OutOfMemory;
    }
    // A buffer of the file's size and one byte more, grown only when the file grows while it is read: asking
    // for the limit at once would reserve the largest file's memory for every file, however small.
    QByteArray content(static_cast<qsizetype>(info.st_size) + 1, Qt::Uninitialized);
    qsizetype size = 0;
    for (;;) {
        if (size == content.size()) {
            if (size > kMaxFileBytes) {
                ::close(fd);
                return err::OutOfMemory; // it grew past the limit
            }
            content.resize(static_cast<qsizetype>(std::min<qint64>(qint64(size) * 2, kMaxFileBytes + 1)));
        }
        const ssize_t n = ::read(fd, content.data() + size, static_cast<size_t>(content.size() - size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ::close(fd);
            return err::DeviceIo;
        }
        if (n == 0)
            break;
        size += n;
    }
    ::close(fd);
    content.truncate(size);
    *data = std::move(content);
    return err::Ok;
}

QString decodePlain(QByteArray data)
{
    const bool bom = data.startsWith("\xEF\xBB\xBF");
    if (bom)
        data.remove(0, 3);
    Utf8Scan scan;
    scan.feed(data);
    if (!scan.valid())
        return codepage::fromAnsi(data);
    if (!bom && !scan.hasThreeByteCharacter()) {
        if (std::optional<QString> ansi = codepage::fromAnsiExact(data))
            return *std::move(ansi);
    }
    return fromUtf8(data);
}

bool readsAsAnsi(const Utf8Scan& scan)
{
    return !scan.startsWithBom() && (!scan.valid() || !scan.hasThreeByteCharacter());
}

QByteArray encodePlain(const QString& text)
{
    if (std::optional<QByteArray> ansi = codepage::toAnsiExact(text)) {
        Utf8Scan scan;
        scan.feed(*ansi);
        // A character whose CP949 form reads back as another one (two characters sharing one code) makes
        // the file UTF-8 as well.
        if (readsAsAnsi(scan) && codepage::fromAnsi(*ansi) == text)
            return *std::move(ansi);
    }
    // The encoder, as the dump pane's save uses it: a lone surrogate becomes U+FFFD in either pane.
    QStringEncoder utf8(QStringEncoder::Utf8);
    return QByteArrayLiteral("\xEF\xBB\xBF") + QByteArray(utf8.encode(text));
}

Writer::Writer() = default;
Writer::~Writer()
{
    if (file_)
        file_->cancelWriting();
}

int Writer::open(const QString& path)
{
    if (const int code = checkWritable(path))
        return code;
    file_ = std::make_unique<QSaveFile>(path);
    if (!file_->open(QIODevice::WriteOnly)) {
        const int error = errno;
        const int code =
            file_->error() == QFileDevice::PermissionsError ? err::PermissionDenied : codeForErrno(error);
        file_.reset();
        return code;
    }
    failed_ = false;
    return err::Ok;
}

void Writer::write(QByteArrayView bytes)
{
    if (!file_ || failed_ || bytes.isEmpty())
        return;
    if (file_->write(bytes.data(), bytes.size()) != bytes.size())
        failed_ = true;
}

int Writer::commit()
{
    if (!file_)
        return err::PathFileAccess;
    // commit() does not see a failure of its own final flush (a short write on a full disk): flush first.
    if (failed_ || !file_->flush() || !file_->commit()) {
        const QFileDevice::FileError error = file_->error();
        const int sysError = errno;
        file_->cancelWriting();
        file_.reset();
        if (error == QFileDevice::ResourceError || sysError == ENOSPC || sysError == EDQUOT ||
            sysError == EFBIG)
            return err::DiskFull;
        if (error == QFileDevice::PermissionsError)
            return err::PermissionDenied;
        return err::DeviceIo;
    }
    file_.reset();
    return err::Ok;
}

int write(const QString& path, const QByteArray& data)
{
    Writer writer;
    if (const int code = writer.open(path))
        return code;
    writer.write(data);
    return writer.commit();
}

} // namespace qv::panefile
