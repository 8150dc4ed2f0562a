/*
 * Moves bytes between a non-blocking socket and one client's signals, driven by a read and a write
 * notifier. Answers queue in waiting_ and leave as fast as the kernel takes them, and the length
 * of that queue also decides whether reading goes on. The two directions end apart: inputEnded_
 * stops only reading, while broken_ refuses further answers. finish() reaches drop() once the
 * queue is empty or its time is up.
 */
#include "printer/lines/tcpconnection.h"

// Qt
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTimer>

// std
#include <cerrno>
#include <cstring>

// system
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::printer
{
namespace
{

QString connectionError(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

TcpConnection::TcpConnection(int fd, QObject* parent) : QObject(parent), fd_(fd)
{
    reader_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
    writer_ = new QSocketNotifier(fd_, QSocketNotifier::Write, this);
    // An idle socket is nearly always writable, so this notifier would fire without pause if it
    // ran while nothing waits.
    writer_->setEnabled(false);
    connect(reader_, &QSocketNotifier::activated, this, &TcpConnection::readReady);
    connect(writer_, &QSocketNotifier::activated, this, &TcpConnection::writeReady);
}

TcpConnection::~TcpConnection()
{
    closeNow();
}

QString TcpConnection::peer() const
{
    sockaddr_storage address{};
    socklen_t size = sizeof(address);
    if (fd_ < 0 || ::getpeername(fd_, reinterpret_cast<sockaddr*>(&address), &size) != 0)
        return {};
    QHostAddress host(reinterpret_cast<const sockaddr*>(&address));
    const quint16 port = address.ss_family == AF_INET6
                             ? ntohs(reinterpret_cast<const sockaddr_in6*>(&address)->sin6_port)
                             : ntohs(reinterpret_cast<const sockaddr_in*>(&address)->sin_port);
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return QStringLiteral("%1:%2").arg(name).arg(port);
}

void TcpConnection::closeNow()
{
    if (fd_ < 0)
        return;
    // The notifiers go off before the close, since the system may give the same descriptor number
    // to another file at once. With fd_ at -1 a second call does nothing, as when the destructor
    // runs after drop().
    reader_->setEnabled(false);
    writer_->setEnabled(false);
    ::close(fd_);
    fd_ = -1;
}

void TcpConnection::setReading(bool on)
{
    wanted_ = on;
    updateReading();
}

void TcpConnection::updateReading()
{
    if (fd_ >= 0)
        reader_->setEnabled(wanted_ && !inputEnded_ && waiting_.size() < MaxWaitingAnswers);
}

QByteArray TcpConnection::read(qint64 max)
{
    QByteArray bytes;
    if (fd_ < 0 || inputEnded_)
        return bytes;
    bytes.resize(max);
    qint64 got = 0;
    while (got < max) {
        const ssize_t n = ::recv(fd_, bytes.data() + got, static_cast<size_t>(max - got), 0);
        if (n > 0) {
            got += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // The length asked for is above 0, so a result of 0 means the end of input, and errno
        // counts only for a negative one. Bytes already got are still returned.
        if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
            // The end of the peer's sending (or a reset): its job is over, its reading side may not be.
            inputEnded_ = true;
            broken_ = broken_ || n < 0;
            updateReading();
        }
        break;
    }
    bytes.resize(got);
    return bytes;
}

void TcpConnection::readReady()
{
    const QByteArray bytes = read(64 * 1024);
    if (!bytes.isEmpty())
        emit received(bytes);
    // One read can bring both the last bytes and the end, so the bytes are emitted first.
    if (inputEnded_)
        emit endOfInput();
}

bool TcpConnection::write(const QByteArray& bytes, QString* lost)
{
    if (fd_ < 0 || broken_) {
        *lost = QStringLiteral("the client closed its connection");
        return false;
    }
    waiting_ += bytes;
    writeReady();
    if (broken_) {
        *lost = QStringLiteral("the client closed its connection");
        return false;
    }
    return true;
}

void TcpConnection::writeReady()
{
    while (fd_ >= 0 && !waiting_.isEmpty()) {
        // Without MSG_NOSIGNAL, sending to a peer that is gone would raise SIGPIPE, which by
        // default ends the process.
        const ssize_t n =
            ::send(fd_, waiting_.constData(), static_cast<size_t>(waiting_.size()), MSG_NOSIGNAL);
        if (n > 0) {
            waiting_.remove(0, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
            break;
        // The peer is gone for good: what waits will never arrive.
        broken_ = true;
        const qint64 dropped = waiting_.size();
        waiting_.clear();
        emit answersLost(dropped, connectionError(errno));
        break;
    }
    if (fd_ >= 0)
        writer_->setEnabled(!waiting_.isEmpty());
    // The queue may have fallen below MaxWaitingAnswers, or grown to it, so reading resumes or
    // pauses here.
    updateReading();
    // A failed send has emptied the queue too, so a finishing connection closes in that case as
    // well.
    if (finishing_ && waiting_.isEmpty())
        drop();
}

void TcpConnection::finish()
{
    if (finishing_)
        return;
    finishing_ = true;
    wanted_ = false;
    updateReading();
    if (waiting_.isEmpty()) {
        drop();
        return;
    }
    // With this object as its context, the timer is cancelled if the answers leave earlier and the
    // connection is deleted.
    QTimer::singleShot(LingerMs, this, [this] {
        if (!waiting_.isEmpty())
            emit answersLost(waiting_.size(),
                             QStringLiteral("the client read none of them for %1 s").arg(LingerMs / 1000));
        waiting_.clear();
        drop();
    });
}

void TcpConnection::drop()
{
    if (fd_ >= 0)
        ::shutdown(fd_, SHUT_RDWR);
    closeNow();
    // Not a plain delete: drop() can run inside writeReady(), called by a notifier that this
    // object owns.
    deleteLater();
}

} // namespace qv::printer
