#include "devicefile.h"

#include "errorcodes.h"
#include "waitarm.h"

#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{
namespace
{

constexpr int kSliceMs = 20;

// Paint and timers go on while we wait; clicks and keys wait until the write is done.
void yieldWithoutInput()
{
    WaitArm::yield(QEventLoop::ExcludeUserInputEvents);
}

// A FIFO whose reader went away would otherwise kill the program with SIGPIPE; the write then fails
// with EPIPE instead.
void ignoreSigpipe()
{
    static std::once_flag once;
    std::call_once(once, [] { std::signal(SIGPIPE, SIG_IGN); });
}

int codeForOpenErrno(int error, const QString& path)
{
    if (error == ENOENT) {
        const QFileInfo parent(QFileInfo(path).absolutePath());
        return parent.isDir() ? err::FileNotFound : err::PathNotFound;
    }
    return err::fromErrno(error, err::DeviceIo);
}

int codeForWriteErrno(int error)
{
    // EPIPE (the reader is gone), EIO and the rest are the device's failure.
    return error == ENOSPC || error == EDQUOT || error == EFBIG ? err::DiskFull : err::DeviceIo;
}

} // namespace

DeviceFile::~DeviceFile()
{
    *alive_ = false;
    if (fd_ >= 0)
        ::close(fd_);
}

int DeviceFile::open(const QString& path, int timeoutMs)
{
    if (fd_ >= 0)
        return err::InvalidCall;
    if (path.isEmpty())
        return err::FileNotFound;
    ignoreSigpipe();
    const QByteArray name = QFile::encodeName(path);

    struct stat st {
    };
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return err::PathFileAccess;
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Only a plain file may be created; a missing device stays missing.
    const bool underDev = QFileInfo(path).absoluteFilePath().startsWith(QLatin1String("/dev/"));
    if (!exists && underDev)
        return codeForOpenErrno(ENOENT, path);
    if (!exists)
        flags |= O_CREAT;

    QElapsedTimer clock;
    clock.start();
    int fd = -1;
    for (;;) {
        fd = ::open(name.constData(), flags, 0644);
        if (fd >= 0)
            break;
        const int error = errno;
        if (error == EINTR)
            continue;
        // ENXIO: a FIFO with no reader yet, or a device that is not ready; EBUSY: a printer in use.
        const bool notReady = error == ENXIO || error == EBUSY;
        if (!notReady || clock.elapsed() >= timeoutMs)
            return codeForOpenErrno(error, path);
        ::usleep(static_cast<useconds_t>(std::min<qint64>(kSliceMs, timeoutMs - clock.elapsed() + 1) * 1000));
        yieldWithoutInput();
    }

    struct stat opened {
    };
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return codeForOpenErrno(error, path);
    }
    fd_ = fd;
    return err::Ok;
}

int DeviceFile::write(const QByteArray& bytes, int timeoutMs)
{
    if (fd_ < 0)
        return err::BadFileHandle;
    const std::shared_ptr<bool> alive = alive_;
    const int fd = fd_;
    const char* data = bytes.constData();
    qsizetype left = bytes.size();
    QElapsedTimer stall;
    stall.start();
    while (left > 0) {
        const ssize_t n = ::write(fd, data, static_cast<size_t>(left));
        if (n > 0) {
            data += n;
            left -= n;
            stall.restart();
            continue;
        }
        const int error = n < 0 ? errno : EAGAIN;
        if (error == EINTR)
            continue;
        if (error != EAGAIN && error != EWOULDBLOCK)
            return codeForWriteErrno(error);
        const qint64 remaining = timeoutMs - stall.elapsed();
        if (remaining <= 0)
            return err::WriteTimeout;
        pollfd p{fd, POLLOUT, 0};
        ::poll(&p, 1, static_cast<int>(std::min<qint64>(kSliceMs, remaining)));
        yieldWithoutInput();
        // Something handled during the yield may have closed or destroyed this file.
        if (!*alive || fd_ != fd)
            return err::BadFileHandle;
    }
    return err::Ok;
}

int DeviceFile::close()
{
    if (fd_ < 0)
        return err::Ok;
    const int fd = fd_;
    fd_ = -1;
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(fd) != 0) {
        const int error = errno;
        if (error != EINTR)
            return error == ENOSPC || error == EDQUOT ? err::DiskFull : err::DeviceIo;
    }
    return err::Ok;
}

} // namespace qv
