#include "platform/comm/devicefile.h"

// platform
#include "platform/comm/failurereason.h"
#include "platform/comm/porttarget.h"
#include "platform/errorcodes.h"
#include "platform/waitarm.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QHostInfo>

// std
#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <mutex>

// system
#include <fcntl.h>
#include <linux/sockios.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{
namespace
{

constexpr int kSliceMs = 20;
// A network printer that has not answered by then is not there.
constexpr int kConnectTimeoutMs = 3000;
// At a close, a peer that acknowledges nothing for this long is stuck.
constexpr int kSocketStallMs = 3000;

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

// The address as the system's socket calls take it.
socklen_t toSockaddr(const QHostAddress& address, quint16 port, sockaddr_storage* out)
{
    *out = {};
    if (address.protocol() == QAbstractSocket::IPv6Protocol) {
        auto* a = reinterpret_cast<sockaddr_in6*>(out);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port);
        const Q_IPV6ADDR ip = address.toIPv6Address();
        std::memcpy(&a->sin6_addr, &ip, sizeof ip);
        a->sin6_scope_id = address.scopeId().toUInt();
        return sizeof(sockaddr_in6);
    }
    auto* a = reinterpret_cast<sockaddr_in*>(out);
    a->sin_family = AF_INET;
    a->sin_port = htons(port);
    a->sin_addr.s_addr = htonl(address.toIPv4Address());
    return sizeof(sockaddr_in);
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
        return fail(err::InvalidCall, QStringLiteral("the device is open already"));
    if (path.isEmpty())
        return fail(err::FileNotFound, QStringLiteral("no device"));
    ignoreSigpipe();
    if (const PortTarget target = PortTarget::parse(path); target.isTcp())
        return openSocket(target.host(), target.port());
    const QByteArray name = QFile::encodeName(path);

    struct stat st {
    };
    const bool exists = ::stat(name.constData(), &st) == 0;
    if (exists && S_ISDIR(st.st_mode))
        return fail(err::PathFileAccess, QStringLiteral("is a directory"));
    int flags = O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY;
    // Only a plain file may be created; a missing device stays missing.
    const bool underDev = QFileInfo(path).absoluteFilePath().startsWith(QLatin1String("/dev/"));
    if (!exists && underDev)
        return fail(codeForOpenErrno(ENOENT, path), failurereason::forOpen(ENOENT, path));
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
            return fail(codeForOpenErrno(error, path), failurereason::forOpen(error, path));
        ::usleep(static_cast<useconds_t>(std::min<qint64>(kSliceMs, timeoutMs - clock.elapsed() + 1) * 1000));
        yieldWithoutInput();
    }

    struct stat opened {
    };
    if (::fstat(fd, &opened) == 0 && S_ISREG(opened.st_mode) && ::ftruncate(fd, 0) != 0) {
        const int error = errno;
        ::close(fd);
        return fail(codeForOpenErrno(error, path), failurereason::forErrno(error));
    }
    fd_ = fd;
    socket_ = false;
    return err::Ok;
}

int DeviceFile::openSocket(const QString& host, quint16 port)
{
    const std::shared_ptr<bool> alive = alive_;
    QElapsedTimer clock;
    clock.start();
    const auto waitSlice = [&] {
        yieldWithoutInput();
        return *alive;
    };
    const QString timedOut = QStringLiteral("no connection within %1 s").arg(kConnectTimeoutMs / 1000);

    QList<QHostAddress> addresses;
    if (const QHostAddress literal(host); !literal.isNull()) {
        addresses << literal;
    } else {
        // The name is looked up from the event loop, so that the wait yields like the connect.
        QObject context;
        bool done = false;
        QHostInfo info;
        const int id = QHostInfo::lookupHost(host, &context, [&](const QHostInfo& answer) {
            info = answer;
            done = true;
        });
        while (!done && clock.elapsed() < kConnectTimeoutMs) {
            ::usleep(2000);
            if (!waitSlice())
                return err::DeviceUnavailable;
        }
        if (!done) {
            QHostInfo::abortHostLookup(id);
            return fail(err::DeviceUnavailable, timedOut);
        }
        if (info.error() != QHostInfo::NoError || info.addresses().isEmpty())
            return fail(err::FileNotFound, QStringLiteral("host not found"));
        addresses = info.addresses();
    }

    int lastError = ETIMEDOUT;
    for (const QHostAddress& address : addresses) {
        sockaddr_storage to{};
        const socklen_t length = toSockaddr(address, port, &to);
        const int fd = ::socket(to.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (fd < 0) {
            lastError = errno;
            continue;
        }
        int error = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), length) == 0 ? 0 : errno;
        while (error == EINPROGRESS) {
            const qint64 left = kConnectTimeoutMs - clock.elapsed();
            if (left <= 0) {
                error = ETIMEDOUT;
                break;
            }
            pollfd p{fd, POLLOUT, 0};
            if (::poll(&p, 1, static_cast<int>(std::min<qint64>(kSliceMs, left))) > 0) {
                socklen_t size = sizeof error;
                if (::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &size) != 0)
                    error = errno;
                break;
            }
            if (!waitSlice()) {
                ::close(fd);
                return err::DeviceUnavailable;
            }
        }
        if (error == 0) {
            // Each write goes on the wire at once: a printer's answer to a short request must not wait for
            // the acknowledgement of the bytes before it.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            fd_ = fd;
            socket_ = true;
            return err::Ok;
        }
        ::close(fd);
        lastError = error;
        if (error == ETIMEDOUT)
            break;
    }
    if (lastError == ETIMEDOUT)
        return fail(err::DeviceUnavailable, timedOut);
    return fail(err::DeviceUnavailable, lastError == ECONNREFUSED ? QStringLiteral("connection refused")
                                                                  : failurereason::forErrno(lastError));
}

int DeviceFile::write(const QByteArray& bytes, int timeoutMs)
{
    if (fd_ < 0)
        return fail(err::BadFileHandle, QStringLiteral("no device is open"));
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
            return fail(codeForWriteErrno(error), failurereason::forErrno(error));
        const qint64 remaining = timeoutMs - stall.elapsed();
        if (remaining <= 0)
            return fail(err::WriteTimeout,
                        QStringLiteral("the device took no byte for %1 ms").arg(timeoutMs));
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
    if (socket_) {
        socket_ = false;
        const int code = drainSocket(fd);
        ::close(fd);
        return code;
    }
    // Linux releases the descriptor even when close reports an error, so it is never retried.
    if (::close(fd) != 0) {
        const int error = errno;
        if (error != EINTR)
            return fail(error == ENOSPC || error == EDQUOT ? err::DiskFull : err::DeviceIo,
                        failurereason::forErrno(error));
    }
    return err::Ok;
}

int DeviceFile::drainSocket(int fd)
{
    // The end of our data goes to the peer with the bytes the kernel still holds; the connection ends
    // only once the peer has acknowledged them all. What the peer sends meanwhile is not read: it is
    // dropped here, since unread bytes at the close would reset the connection.
    ::shutdown(fd, SHUT_WR);
    const std::shared_ptr<bool> alive = alive_;
    QElapsedTimer stall;
    stall.start();
    int last = -1;
    for (;;) {
        int queued = 0;
        if (::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued == 0)
            return err::Ok;
        // A connection the peer reset takes nothing more.
        tcp_info info{};
        socklen_t size = sizeof info;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 && info.tcpi_state == TCP_CLOSE)
            return fail(err::DeviceIo, QStringLiteral("the peer reset the connection"));
        if (queued != last)
            stall.restart();
        last = queued;
        if (stall.elapsed() >= kSocketStallMs)
            return fail(err::WriteTimeout,
                        QStringLiteral("the peer took no byte for %1 ms").arg(kSocketStallMs));
        char sink[4096];
        while (::recv(fd, sink, sizeof sink, MSG_DONTWAIT) > 0) {
        }
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, kSliceMs);
        yieldWithoutInput();
        if (!*alive)
            return err::Ok;
    }
}

int DeviceFile::fail(int code, const QString& reason)
{
    reason_ = reason;
    return code;
}

} // namespace qv
