#include "printer/lines/tcpline.h"

// printer
#include "printer/lines/tcpconnection.h"

// Qt
#include <QSocketNotifier>

// std
#include <array>
#include <cerrno>
#include <cstring>

// system
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::printer
{
namespace
{

QString errorText(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

// 0 when `count` more descriptors can be had now (each is had for a moment, as copies of `fd`), or why not.
int descriptorsFree(int fd, int count)
{
    std::array<int, TcpLine::ReservedDescriptors + 1> taken{};
    int error = 0;
    int had = 0;
    // A count larger than the array is cut to its size; the caller asks for ReservedDescriptors +
    // 1, exactly what it holds.
    for (; had < count && had < static_cast<int>(taken.size()); ++had) {
        taken[had] = ::fcntl(fd, F_DUPFD_CLOEXEC, 0);
        if (taken[had] < 0) {
            error = errno;
            break;
        }
    }
    // The copies are closed after a failure too, so the probe leaves the number of open
    // descriptors as it was. The error was saved earlier, where close() cannot overwrite it.
    for (int i = 0; i < had; ++i)
        ::close(taken[i]);
    return error;
}

// Whether a connection waits to be accepted, without taking it (nor a descriptor).
bool connectionQueued(int listener)
{
    pollfd queued{listener, POLLIN, 0};
    // A timeout of 0 makes poll() return at once, so the event loop is not held up.
    return ::poll(&queued, 1, 0) > 0 && (queued.revents & POLLIN) != 0;
}

} // namespace

TcpLine::TcpLine(QObject* parent) : PrinterLine(parent)
{
    retry_.setSingleShot(true);
    // Ends the sleep that acceptWaiting() began after a failure; if there is still no room, that
    // call disables the notifier again and sets a longer wait.
    connect(&retry_, &QTimer::timeout, this, [this] {
        accepting_->setEnabled(true);
        acceptWaiting();
    });
    idle_.setSingleShot(true);
    connect(&idle_, &QTimer::timeout, this, &TcpLine::idleTimedOut);
}

TcpLine::~TcpLine()
{
    // Clients in waiting_ are bare descriptors without an owner and need closing by hand.
    // Connections that have ended but still send answers are children of this object and go with
    // it.
    delete active_;
    for (int fd : waiting_)
        ::close(fd);
    if (listener_ >= 0)
        ::close(listener_);
}

bool TcpLine::parseAddress(const QString& text, QHostAddress* host, quint16* port, QString* error)
{
    QString hostText = QStringLiteral("127.0.0.1");
    QString portText = text;
    // Splitting at the last colon keeps an IPv6 host whole: "[::1]:9100" gives "[::1]" and "9100",
    // and the brackets are then removed. A text without a colon is a port on the loopback address.
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        hostText = text.left(colon);
        portText = text.mid(colon + 1);
        if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
            hostText = hostText.mid(1, hostText.size() - 2);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    // The range is checked before the cast to 16 bits, which would turn 65536 into 0.
    if (!ok || number > 65535) {
        *error = QStringLiteral("%1 is not [HOST:]PORT (a port is 0 to 65535)").arg(text);
        return false;
    }
    if (!host->setAddress(hostText)) {
        *error = QStringLiteral("%1 is not an IP address").arg(hostText);
        return false;
    }
    *port = static_cast<quint16>(number);
    return true;
}

bool TcpLine::listen(const QString& address, QString* error)
{
    if (!parseAddress(address, &host_, &port_, error))
        return false;
    const bool v6 = host_.protocol() == QAbstractSocket::IPv6Protocol;
    sockaddr_storage storage{};
    socklen_t length = 0;
    if (v6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&storage);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(port_);
        const Q_IPV6ADDR bytes = host_.toIPv6Address();
        std::memcpy(&a->sin6_addr, bytes.c, sizeof bytes.c);
        length = sizeof *a;
    } else {
        auto* a = reinterpret_cast<sockaddr_in*>(&storage);
        a->sin_family = AF_INET;
        a->sin_port = htons(port_);
        a->sin_addr.s_addr = htonl(host_.toIPv4Address());
        length = sizeof *a;
    }
    const auto fail = [&](int e) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(address, errorText(e));
        if (listener_ >= 0)
            ::close(listener_);
        listener_ = -1;
        return false;
    };
    listener_ = ::socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (listener_ < 0)
        return fail(errno);
    const int on = 1;
    ::setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    if (::bind(listener_, reinterpret_cast<sockaddr*>(&storage), length) != 0 ||
        ::listen(listener_, Backlog) != 0)
        return fail(errno);
    length = sizeof storage;
    if (::getsockname(listener_, reinterpret_cast<sockaddr*>(&storage), &length) == 0)
        port_ = ntohs(v6 ? reinterpret_cast<sockaddr_in6*>(&storage)->sin6_port
                         : reinterpret_cast<sockaddr_in*>(&storage)->sin_port);
    accepting_ = new QSocketNotifier(listener_, QSocketNotifier::Read, this);
    connect(accepting_, &QSocketNotifier::activated, this, &TcpLine::acceptWaiting);
    return true;
}

void TcpLine::setIdleTimeout(int ms)
{
    // touch() applies the new limit to the present client from now on; 0 or less turns the timeout
    // off.
    idleMs_ = ms;
    touch();
}

QString TcpLine::client() const
{
    return active_ ? active_->peer() : QString();
}

QString TcpLine::path() const
{
    const QString name = host_.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host_.toString() + QLatin1Char(']')
                             : host_.toString();
    return QStringLiteral("tcp://%1:%2").arg(name).arg(port_);
}

void TcpLine::acceptWaiting()
{
    // Room for MaxWaiting: the kernel keeps the rest, and the line looks again when one has had its turn.
    while (waiting_.size() < MaxWaiting) {
        // Only a connection that is there is worth the look for room: the others are not in want of one.
        if (!connectionQueued(listener_))
            break;
        int e = descriptorsFree(listener_, ReservedDescriptors + 1);
        const int fd = e == 0 ? ::accept4(listener_, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC) : -1;
        if (fd >= 0) {
            // An answer goes on the wire when the printer gives it, not after the client's delayed
            // acknowledgement of the one before.
            const int on = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
            if (retryMs_ != FirstRetryMs)
                emit note(QStringLiteral("[accepting connections again]"));
            retryMs_ = FirstRetryMs;
            waiting_.push_back(fd);
            ++accepted_;
            emit connected();
            continue;
        }
        if (e == 0)
            e = errno;
        if (e == EINTR || e == ECONNABORTED || e == EPROTO)
            continue;
        if (e == EAGAIN || e == EWOULDBLOCK)
            break;
        // No room beside the reserve, or out of descriptors or memory: the connection stays in the kernel's
        // queue and would wake the notifier again at once, so the line sleeps instead (and says so once a
        // run of failures).
        if (retryMs_ == FirstRetryMs)
            emit note(QStringLiteral("[cannot accept a connection: %1; trying again, up to every %2 ms]")
                          .arg(errorText(e))
                          .arg(LastRetryMs));
        accepting_->setEnabled(false);
        retry_.start(retryMs_);
        retryMs_ = std::min(retryMs_ * 2, LastRetryMs);
        break;
    }
    if (waiting_.size() >= MaxWaiting)
        accepting_->setEnabled(false);
    // Someone waits now: a connection that has been idle too long gives way.
    if (idleExpired_ && !waiting_.empty())
        dropIdle();
    if (!active_)
        activateNext();
}

void TcpLine::activateNext()
{
    while (!active_ && !waiting_.empty()) {
        active_ = new TcpConnection(waiting_.front(), this);
        waiting_.pop_front();
        connect(active_, &TcpConnection::received, this, &TcpLine::readActive);
        connect(active_, &TcpConnection::endOfInput, this, &TcpLine::endActive);
        connect(active_, &TcpConnection::answersLost, this, [this](qint64 bytes, const QString& why) {
            emit note(QStringLiteral("[%1 bytes of answers lost: %2]").arg(bytes).arg(why));
        });
        // The new client takes over the line's present state, so a full printer does not start
        // reading just because the client changed.
        active_->setReading(reading_);
        touch();
    }
    // A running retry timer keeps the notifier off until its time is up. The new look is queued,
    // not called directly, because this method may itself be running inside acceptWaiting().
    if (!retry_.isActive() && waiting_.size() < MaxWaiting && !accepting_->isEnabled()) {
        accepting_->setEnabled(true);
        QMetaObject::invokeMethod(this, &TcpLine::acceptWaiting, Qt::QueuedConnection);
    }
}

void TcpLine::readActive(const QByteArray& bytes)
{
    touch();
    emit received(bytes);
}

void TcpLine::endActive()
{
    if (!active_)
        return;
    TcpConnection* done = active_;
    // Cleared before any signal goes out, so that a drain() or write() made by a receiver of
    // ended() does not reach the finished connection.
    active_ = nullptr;
    idle_.stop();
    // Its answers may still be on their way: the connection closes itself once they are sent.
    done->disconnect(this);
    // The disconnect above removed every link to this line; only the report of lost answers is
    // restored, since the connection may go on sending for up to LingerMs.
    connect(done, &TcpConnection::answersLost, this, [this](qint64 bytes, const QString& why) {
        emit note(QStringLiteral("[%1 bytes of answers lost: %2]").arg(bytes).arg(why));
    });
    done->finish();
    // Sent before the next client is activated, so that its bytes cannot fall into the job that is
    // ending.
    emit ended();
    activateNext();
}

void TcpLine::idleTimedOut()
{
    if (!active_)
        return;
    // Idle alone is no reason to go: only a client waiting for its turn is, and never while the printer
    // owes this one an answer.
    if (requestHeld_ || (waiting_.empty() && !connectionQueued(listener_))) {
        idleExpired_ = true;
        return;
    }
    dropIdle();
}

void TcpLine::dropIdle()
{
    idleExpired_ = false;
    if (!active_ || requestHeld_)
        return;
    emit note(QStringLiteral("[connection closed: idle for %1 s]").arg(idleMs_ / 1000.0, 0, 'f', 1));
    TcpConnection* idle = active_;
    active_ = nullptr;
    idle->disconnect(this);
    idle->drop();
    emit ended();
    activateNext();
}

void TcpLine::setRequestHeld(bool held)
{
    requestHeld_ = held;
}

void TcpLine::touch()
{
    idleExpired_ = false;
    // The clock runs only while the printer reads: a sender held back by a full printer is not idle.
    if (active_ && idleMs_ > 0 && reading_)
        idle_.start(idleMs_);
    else
        idle_.stop();
}

QByteArray TcpLine::drain(qint64 max)
{
    // These bytes go back to the caller without a received signal and without restarting the idle
    // clock. The read also works while reading is switched off, which only silences the notifier.
    return active_ ? active_->read(max) : QByteArray();
}

void TcpLine::setReading(bool on)
{
    reading_ = on;
    if (active_)
        active_->setReading(on);
    // Stops the idle clock on a pause; on resuming, the client gets a full new period.
    touch();
}

void TcpLine::write(const QByteArray& bytes)
{
    // An answer counts as activity, so a client that is only listening is not cut off while
    // answers keep coming.
    touch();
    QString why;
    if (!active_)
        why = QStringLiteral("no client is connected");
    else if (active_->write(bytes, &why))
        return;
    // Reached when there is no client or the connection refused the answer; the bytes are logged
    // in hex, such as "10 04" for two bytes.
    emit note(
        QStringLiteral("[answer %1 lost: %2]").arg(QString::fromLatin1(bytes.toHex(' ').toUpper()), why));
}

} // namespace qv::printer
