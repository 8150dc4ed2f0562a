#include "platform/comm/serialcomm.h"

// platform
#include "platform/codepage.h"
#include "platform/comm/failurereason.h"
#include "platform/comm/lineframing.h"
#include "platform/comm/parityunmarker.h"
#include "platform/comm/portmap.h"
#include "platform/comm/porttarget.h"
#include "platform/comm/receivequeue.h"
#include "platform/comm/serialkernel.h"
#include "platform/comm/socketkernel.h"
#include "platform/comm/ttykernel.h"
#include "platform/errorcodes.h"
#include "platform/waitarm.h"

// Qt
#include <QElapsedTimer>
#include <QFileInfo>
#include <QPointer>
#include <QSerialPort>
#include <QTcpSocket>
#include <QTimer>

// std
#include <algorithm>
#include <cerrno>
#include <limits>

// system
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <termios.h>
#include <unistd.h>

namespace qv
{
namespace
{

constexpr int kMaxBufferProperty = 32767;
// Short enough that the window stays responsive while a send waits for the line.
constexpr int kWaitSliceMs = 10;
// A network target that has not answered by then is not there.
constexpr int kConnectTimeoutMs = 3000;
// A socket has no line time: a peer that acknowledges nothing for this long at a close is stuck.
constexpr int kSocketStallMs = 3000;
// Added to the time the line needs for the queued bytes before a close gives up on them.
constexpr int kDrainMarginMs = 500;
// A line that takes nothing for this long beyond four buffers' worth of line time is stuck.
constexpr int kStallMarginMs = 2000;
// A device that reports another baud rate than the one set runs at it: more than this is a refusal (a UART
// frame tolerates about 2 to 3 percent).
constexpr double kSpeedTolerance = 0.02;
// Received bytes the component holds before it stops reading: then the kernel's buffer fills and the
// sender is held back (a pseudo-terminal's writer blocks, a network peer's window closes, a line with flow
// control drops RTS or sends XOFF). Minutes of a serial line at any usual rate; without a bound a fast
// local sender would move its whole stream into the window's memory while the dump catches up.
constexpr qsizetype kWaitingLimit = qsizetype(4) << 20;
// What the port or socket reads ahead of that.
constexpr qsizetype kReadAhead = 64 * 1024;
// A receive handler that has taken no byte for this long while bytes wait has stopped reading: it waits in a
// box or a send of its own yield. (A handler that reads takes thousands of bytes in this time.)
constexpr int kStoppedReadingMs = 50;

QSerialPort::Parity parityOf(const LineFraming& line)
{
    switch (line.parity) {
    case LineFraming::Parity::Even:
        return QSerialPort::EvenParity;
    case LineFraming::Parity::Odd:
        return QSerialPort::OddParity;
    case LineFraming::Parity::Mark:
        return QSerialPort::MarkParity;
    case LineFraming::Parity::Space:
        return QSerialPort::SpaceParity;
    case LineFraming::Parity::None:
        break;
    }
    return QSerialPort::NoParity;
}

QSerialPort::DataBits dataBitsOf(const LineFraming& line)
{
    return static_cast<QSerialPort::DataBits>(line.dataBits);
}

QSerialPort::StopBits stopBitsOf(const LineFraming& line)
{
    return line.twoStopBits ? QSerialPort::TwoStop : QSerialPort::OneStop;
}

// Unix98 pty slaves (majors 136 to 143) and the old BSD ones (major 3) move bytes without any framing.
bool isPseudoTerminal(int fd)
{
    struct stat st {
    };
    if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISCHR(st.st_mode))
        return false;
    const unsigned int m = major(st.st_rdev);
    return (m >= 136 && m <= 143) || m == 3;
}

// What a path that opened but is no terminal is, for the reason of the failure.
QString notATerminal(const struct stat& st)
{
    if (S_ISREG(st.st_mode))
        return QStringLiteral("not a serial device: a plain file");
    if (S_ISFIFO(st.st_mode))
        return QStringLiteral("not a serial device: a FIFO");
    if (S_ISBLK(st.st_mode))
        return QStringLiteral("not a serial device: a block device");
    if (S_ISCHR(st.st_mode))
        return QStringLiteral("not a serial device: a character device without a serial line");
    return QStringLiteral("not a serial device");
}

QString lowerFirst(QString text)
{
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QSerialPort::FlowControl flowFor(int handshaking)
{
    switch (handshaking) {
    case 1:
        return QSerialPort::SoftwareControl;
    case 2:
        return QSerialPort::HardwareControl;
    default:
        return QSerialPort::NoFlowControl;
    }
}

} // namespace

struct SerialComm::Impl {
    QSerialPort* port = nullptr;
    QTcpSocket* socket = nullptr; // made for the first network target
    QIODevice* io = nullptr;      // the port, or the socket while a network target is open or opening
    int commPort = 1;
    bool dtr = false;
    bool rts = false;
    bool dispatch28 = false;
    int handshaking = 0;
    int inBufferSize = 1024;
    int inputLen = 0;
    int inputMode = 0;
    bool nullDiscard = false;
    int outBufferSize = 512;
    QString parityReplace = QStringLiteral("?");
    int rThreshold = 0;
    int sThreshold = 0;
    QString settingsText = QStringLiteral("9600,N,8,1");
    LineFraming line;

    bool open = false;
    bool connecting = false; // a network target's connect is under way
    bool writing = false;
    bool closing = false; // draining before a close: received bytes are about to be dropped anyway
    int failure = 0;      // code of a device failure not yet reported by PortOpen
    bool failureEventPending = false; // OnComm for the failure not raised yet

    // Received bytes waiting to be read.
    ReceiveQueue rx;
    TrafficTap tap;

    // The receive event: one queued at a time; how many run now (nested in each other's yields); the bytes
    // readers took so far, and that count at the last look of the watch over a running handler.
    bool eventQueued = false;
    int eventsRunning = 0;
    quint64 taken = 0;
    quint64 takenAtLook = 0;
    QTimer* watch = nullptr;

    std::unique_ptr<SerialKernel> kernel; // while the device is open
    // A second descriptor of a network target's socket while it is open: Qt closes its own before it tells
    // of the failure, and reports a reset and an orderly close alike; this one still tells them apart.
    int socketWatch = -1;
    KernelWrapper wrapper;
    ParityUnmarker unmarker;
    bool marking = false; // the kernel marks bytes received with errors
    QString reason;

    [[nodiscard]] qsizetype waiting() const { return rx.size(); }
    void clearReceived() { rx.clear(); }
    // Near the bound the buffer waits until there is room for a read-ahead's worth: topped up byte by byte
    // as the reader takes them, every byte would cost a read of its own.
    [[nodiscard]] bool hasRoom() const { return rx.size() <= kWaitingLimit - kReadAhead; }
    // Moves what the port has read into the receive buffer, up to the bound.
    void pull()
    {
        if (!open || !io->isOpen() || io->bytesAvailable() <= 0 || !hasRoom())
            return;
        rx.append(take(kWaitingLimit - rx.size()));
    }
    // As pull, for a reader: the receive loop reads a byte at a time and asks for the count before each;
    // while a read-ahead's worth waits already, the port is left alone (cheap, but not at every byte).
    void pullIfLow()
    {
        if (rx.size() < kReadAhead)
            pull();
    }
    // Up to max bytes the port has read, unmarked and without zero bytes when NullDiscard is on.
    QByteArray take(qsizetype max)
    {
        // QIODevice::read sizes its result to the count asked before it reads, and the receive buffer may
        // keep that array: asking for the whole bound would leave megabytes behind every pull. Both the
        // serial port and the socket read only from what they have buffered, which bytesAvailable counts.
        QByteArray got = io->read(std::min<qint64>(max, io->bytesAvailable()));
        if (marking)
            got = unmarker.unmark(got);
        if (nullDiscard)
            got.removeIf([](char c) { return c == '\0'; });
        if (tap && !got.isEmpty())
            tap(true, got);
        return got;
    }
    // Whether the bytes waiting now call for a receive event: the threshold is reached and none is queued.
    [[nodiscard]] bool eventDue() const
    {
        return rThreshold > 0 && waiting() >= rThreshold && !eventQueued && open;
    }
    [[nodiscard]] int operationState() const
    {
        if (failure != 0)
            return failure;
        return open ? err::Ok : err::PortNotOpen;
    }
};

SerialComm::SerialComm(QObject* parent) : QObject(parent), d(std::make_unique<Impl>())
{
    d->port = new QSerialPort(this);
    d->port->setReadBufferSize(kReadAhead);
    d->io = d->port;
    d->unmarker.setReplacement(codepage::toAnsi(d->parityReplace));
    connect(d->port, &QSerialPort::readyRead, this, &SerialComm::onReadyRead);
    d->watch = new QTimer(this);
    d->watch->setInterval(kStoppedReadingMs);
    connect(d->watch, &QTimer::timeout, this, &SerialComm::watchRunningEvent);
    connect(d->port, &QSerialPort::errorOccurred, this,
            [this](QSerialPort::SerialPortError e) { onErrorOccurred(static_cast<int>(e)); });
}

SerialComm::~SerialComm()
{
    // The port closes with the component; queued bytes still reach the line first (bounded), and no
    // signal reaches a half-destroyed object meanwhile.
    disconnect(d->port, nullptr, this, nullptr);
    if (d->socket)
        disconnect(d->socket, nullptr, this, nullptr);
    if (d->closing)
        closePort(); // destroyed inside the wait of its own close, which now returns at once
    else if (d->open && d->failure == 0)
        (void)drainAndClose(false);
    releaseSocketWatch();
}

int SerialComm::setCommPort(int port)
{
    if (d->open)
        return err::PortAlreadyOpen;
    if (portmap::deviceForComPort(port).isEmpty())
        return err::InvalidPortNumber;
    d->commPort = port;
    return err::Ok;
}

int SerialComm::setDTREnable(bool enable)
{
    d->dtr = enable;
    if (!d->open || d->io != d->port)
        return err::Ok;
    // A device without modem lines (a pty) refuses; a line that does not exist is not raised either way.
    if (!d->port->setDataTerminalReady(enable) && d->port->error() != QSerialPort::UnsupportedOperationError)
        return fail(d->failure != 0 ? d->failure : err::DeviceIo,
                    QStringLiteral("setting DTR failed: ") + lowerFirst(d->port->errorString()));
    return verifyModemLine(true);
}

int SerialComm::setDispatch28(bool value)
{
    d->dispatch28 = value;
    return err::Ok;
}

int SerialComm::setHandshaking(int mode)
{
    if (mode < 0 || mode > 2)
        return err::InvalidPropertyValue;
    const int previous = d->handshaking;
    d->handshaking = mode;
    if (d->open && applySettings() != err::Ok) {
        d->handshaking = previous;
        (void)applySettings();
        return err::InvalidPropertyValue;
    }
    return err::Ok;
}

int SerialComm::setInBufferSize(int bytes)
{
    if (bytes < 1 || bytes > kMaxBufferProperty)
        return err::InvalidPropertyValue;
    d->inBufferSize = bytes;
    return err::Ok;
}

int SerialComm::setInputLen(int bytes)
{
    if (bytes < 0 || bytes > kMaxBufferProperty)
        return err::InvalidPropertyValue;
    d->inputLen = bytes;
    return err::Ok;
}

int SerialComm::setInputMode(int mode)
{
    if (mode != 0 && mode != 1)
        return err::InvalidPropertyValue;
    d->inputMode = mode;
    return err::Ok;
}

int SerialComm::setNullDiscard(bool discard)
{
    d->nullDiscard = discard;
    return err::Ok;
}

int SerialComm::setOutBufferSize(int bytes)
{
    if (bytes < 1 || bytes > kMaxBufferProperty)
        return err::InvalidPropertyValue;
    d->outBufferSize = bytes;
    return err::Ok;
}

int SerialComm::setParityReplace(const QString& replacement)
{
    if (replacement.size() > 1)
        return err::InvalidPropertyValue;
    d->parityReplace = replacement;
    d->unmarker.setReplacement(codepage::toAnsi(replacement));
    return err::Ok;
}

int SerialComm::setRThreshold(int bytes)
{
    if (bytes < 0 || bytes > kMaxBufferProperty)
        return err::InvalidPropertyValue;
    d->rThreshold = bytes;
    return err::Ok;
}

int SerialComm::setRTSEnable(bool enable)
{
    d->rts = enable;
    if (!d->open || d->io != d->port)
        return err::Ok;
    if (!d->port->setRequestToSend(enable) && d->port->error() != QSerialPort::UnsupportedOperationError)
        return fail(d->failure != 0 ? d->failure : err::DeviceIo,
                    QStringLiteral("setting RTS failed: ") + lowerFirst(d->port->errorString()));
    return verifyModemLine(false);
}

int SerialComm::setSettings(const QString& settings)
{
    const std::optional<LineFraming> parsed = LineFraming::parse(settings);
    if (!parsed)
        return err::BadSettings;
    const LineFraming previous = d->line;
    d->line = *parsed;
    if (d->open && applySettings() != err::Ok) {
        d->line = previous;
        (void)applySettings();
        return err::BadSettings;
    }
    d->settingsText = settings;
    return err::Ok;
}

int SerialComm::setSThreshold(int bytes)
{
    if (bytes < 0 || bytes > kMaxBufferProperty)
        return err::InvalidPropertyValue;
    d->sThreshold = bytes;
    return err::Ok;
}

int SerialComm::applySettings()
{
    QSerialPort* p = d->port;
    if (!p->isOpen()) {
        // Only recorded here; open() applies them.
        p->setBaudRate(d->line.baud);
        p->setDataBits(dataBitsOf(d->line));
        p->setParity(parityOf(d->line));
        p->setStopBits(stopBitsOf(d->line));
        p->setFlowControl(flowFor(d->handshaking));
        return err::Ok;
    }
    // Each setter reads the line back; a pty keeps neither data bits nor parity, which is no failure.
    const bool pty = isPseudoTerminal(static_cast<int>(p->handle()));
    bool ok = true;
    const auto step = [&](bool done) {
        if (!done && !(pty && p->error() == QSerialPort::UnsupportedOperationError))
            ok = false;
    };
    step(p->setBaudRate(d->line.baud));
    step(p->setDataBits(dataBitsOf(d->line)));
    step(p->setParity(parityOf(d->line)));
    step(p->setStopBits(stopBitsOf(d->line)));
    step(p->setFlowControl(flowFor(d->handshaking)));
    // Setting the parity turns the kernel's input checking off again.
    d->marking = d->kernel && d->kernel->markInputErrors();
    if (!ok)
        return fail(err::BadSettings, QStringLiteral("the device refused the settings ") + d->settingsText);
    return verifyFraming();
}

int SerialComm::verifyFraming()
{
    // Many USB adapters round a baud rate they cannot make and say so only when read back.
    if (const qint32 speed = d->kernel ? d->kernel->lineSpeed() : 0;
        speed > 0 && std::abs(double(speed) - d->line.baud) > d->line.baud * kSpeedTolerance)
        return fail(err::BadSettings,
                    QStringLiteral("the device runs at %1 baud instead of %2").arg(speed).arg(d->line.baud));
    // open() applies the settings without reading them back; a device that silently keeps other framing
    // (an adapter without five data bits, say) has refused them.
    const int fd = static_cast<int>(d->port->handle());
    if (isPseudoTerminal(fd))
        return err::Ok;
    termios t{};
    if (::tcgetattr(fd, &t) != 0)
        return err::Ok;
    tcflag_t want = 0;
    using Parity = LineFraming::Parity;
    const Parity parity = d->line.parity;
    switch (d->line.dataBits) {
    case 5:
        want |= CS5;
        break;
    case 6:
        want |= CS6;
        break;
    case 7:
        want |= CS7;
        break;
    default:
        want |= CS8;
        break;
    }
    if (parity != Parity::None)
        want |= PARENB;
    if (parity == Parity::Odd || parity == Parity::Mark)
        want |= PARODD;
    if (parity == Parity::Mark || parity == Parity::Space)
        want |= CMSPAR;
    if (d->line.twoStopBits)
        want |= CSTOPB;
    const tcflag_t mask = CSIZE | PARENB | PARODD | CMSPAR | CSTOPB;
    if ((t.c_cflag & mask) != want)
        return fail(err::BadSettings,
                    QStringLiteral("the device keeps another framing than ") + d->settingsText);
    return err::Ok;
}

int SerialComm::verifyModemLine(bool dtr)
{
    const std::optional<SerialKernel::ModemLines> lines = d->kernel ? d->kernel->modemLines() : std::nullopt;
    if (!lines)
        return err::Ok; // no modem lines (a pty): nothing to raise or lower
    const bool wanted = dtr ? d->dtr : d->rts;
    const bool is = dtr ? lines->dtr : lines->rts;
    if (is == wanted)
        return err::Ok;
    return fail(err::DeviceIo, QStringLiteral("the device keeps %1 %2")
                                   .arg(dtr ? QStringLiteral("DTR") : QStringLiteral("RTS"),
                                        is ? QStringLiteral("raised") : QStringLiteral("lowered")));
}

int SerialComm::setPortOpen(bool open)
{
    if (!open)
        return drainAndClose(true);
    if (d->open)
        return fail(err::PortAlreadyOpen, QStringLiteral("the port is open already"));
    if (d->closing || d->connecting)
        return fail(err::InvalidCall, QStringLiteral("the port is still closing or opening"));
    // A fresh open forgets an earlier failure that nobody collected.
    d->failure = 0;
    d->failureEventPending = false;
    d->reason.clear();
    closePort();

    const QString device = deviceName();
    if (device.isEmpty())
        return fail(err::InvalidPortNumber, QStringLiteral("no device for port number %1").arg(d->commPort));
    if (const PortTarget target = PortTarget::parse(device); target.isTcp())
        return openSocket(target.host(), target.port());
    return openDevice(device);
}

int SerialComm::openDevice(const QString& device)
{
    // A descriptor of our own first: it tells a missing, forbidden or busy device apart by errno, shows a
    // path that is no terminal (which QSerialPort would take for one), and keeps the device's settings to
    // restore at the close. Non-blocking: a FIFO or a modem line without carrier never hangs the open.
    const QByteArray path = QFile::encodeName(device);
    const int probe = ::open(path.constData(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
    if (probe < 0) {
        const int error = errno;
        const int code = error == EBUSY ? err::PortBusy : err::fromErrno(error, err::DeviceIo);
        return fail(code, failurereason::forOpen(error, device));
    }
    struct stat st {
    };
    termios saved{};
    if (::fstat(probe, &st) != 0 || !S_ISCHR(st.st_mode) || ::tcgetattr(probe, &saved) != 0) {
        ::close(probe);
        return fail(err::PathFileAccess, notATerminal(st));
    }

    // The lock file is named after the device's own path, not the path as given: a link to it (a name
    // under /dev/serial/by-id, say) and the node itself then exclude each other.
    const QString own = QFileInfo(device).canonicalFilePath();
    const QString locked = own.isEmpty() ? device : own;
    d->port->setPortName(locked);
    (void)applySettings();
    const bool opened = d->port->open(QIODevice::ReadWrite);
    // Ours goes only now: closing the device's last descriptor would drop DTR between the two opens.
    ::close(probe);
    if (!opened) {
        const QString text = lowerFirst(d->port->errorString());
        switch (d->port->error()) {
        case QSerialPort::PermissionError:
            // Our own open passed: the lock file or exclusive mode of another program.
            return fail(err::PortBusy, failurereason::busy(device));
        case QSerialPort::DeviceNotFoundError:
        case QSerialPort::ResourceError:
            return fail(err::DeviceUnavailable, text);
        case QSerialPort::UnsupportedOperationError:
            return fail(err::BadSettings,
                        QStringLiteral("the device refused the settings ") + d->settingsText);
        default:
            return fail(err::DeviceIo, text);
        }
    }
    d->kernel = std::make_unique<TtyKernel>(*d->port, saved);
    if (d->wrapper)
        d->kernel = d->wrapper(std::move(d->kernel));
    d->open = true;
    // Bytes that came in while the port was closed (a late answer to the previous send) are not this
    // session's: the receive sees only what arrives from now on.
    d->kernel->discardInput();
    d->unmarker.reset();
    d->marking = d->kernel->markInputErrors();
    if (const int line = verifyFraming(); line != err::Ok) {
        closePort();
        return line;
    }
    // Opening a tty raises DTR and RTS; lower them unless enabled. A pty has no modem lines to lower.
    const int dtr = setDTREnable(d->dtr);
    const int rts = dtr == err::Ok ? setRTSEnable(d->rts) : dtr;
    if (rts != err::Ok || d->failure != 0) {
        const int code = d->failure != 0 ? d->failure : rts;
        closePort();
        d->failure = 0;
        d->failureEventPending = false;
        return code;
    }
    return err::Ok;
}

int SerialComm::openSocket(const QString& host, quint16 port)
{
    if (!d->socket) {
        d->socket = new QTcpSocket(this);
        d->socket->setReadBufferSize(kReadAhead);
        connect(d->socket, &QTcpSocket::readyRead, this, &SerialComm::onReadyRead);
        connect(d->socket, &QTcpSocket::errorOccurred, this,
                [this](QAbstractSocket::SocketError e) { onSocketError(static_cast<int>(e)); });
    }
    d->io = d->socket;
    d->connecting = true;
    d->socket->connectToHost(host, port);
    // The name lookup and the connect run from the event loop: the window repaints meanwhile.
    QPointer<SerialComm> alive(this);
    QElapsedTimer clock;
    clock.start();
    while (d->socket->state() != QAbstractSocket::ConnectedState &&
           d->socket->state() != QAbstractSocket::UnconnectedState && clock.elapsed() < kConnectTimeoutMs) {
        ::usleep(2000);
        WaitArm::yield();
        if (!alive)
            return err::DeviceUnavailable;
    }
    d->connecting = false;
    if (d->socket->state() != QAbstractSocket::ConnectedState) {
        const bool timedOut = d->socket->state() != QAbstractSocket::UnconnectedState;
        const QAbstractSocket::SocketError error = d->socket->error();
        const QString text = lowerFirst(d->socket->errorString());
        d->socket->abort();
        d->io = d->port;
        if (timedOut)
            return fail(err::DeviceUnavailable,
                        QStringLiteral("no connection within %1 s").arg(kConnectTimeoutMs / 1000));
        if (error == QAbstractSocket::ConnectionRefusedError)
            return fail(err::DeviceUnavailable, QStringLiteral("connection refused"));
        if (error == QAbstractSocket::HostNotFoundError)
            return fail(err::FileNotFound, QStringLiteral("host not found"));
        return fail(err::DeviceUnavailable, text);
    }
    // A line puts each byte on the wire when it is written; so does the socket standing in for one, rather
    // than hold a short write back until the far end acknowledges the one before.
    d->socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    d->kernel = std::make_unique<SocketKernel>(*d->socket);
    d->socketWatch = ::fcntl(static_cast<int>(d->socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0);
    d->marking = false;
    d->open = true;
    return err::Ok;
}

void SerialComm::releaseSocketWatch()
{
    // The socket itself closes with its last descriptor: this one goes whenever Qt's goes.
    if (d->socketWatch >= 0)
        ::close(d->socketWatch);
    d->socketWatch = -1;
}

bool SerialComm::socketWasReset() const
{
    // After a reset the connection is closed outright; after the peer's orderly close it waits for ours.
    tcp_info info{};
    socklen_t size = sizeof info;
    return d->socketWatch >= 0 && ::getsockopt(d->socketWatch, IPPROTO_TCP, TCP_INFO, &info, &size) == 0 &&
           info.tcpi_state == TCP_CLOSE;
}

int SerialComm::drainAndClose(bool yielding)
{
    if (d->connecting) {
        // Closed while its connect waits (from a handler run by the wait): the open fails.
        d->socket->abort();
        return err::Ok;
    }
    if (d->failure != 0) {
        const int code = d->failure;
        closePort();
        d->failure = 0;
        d->failureEventPending = false;
        return code;
    }
    if (!d->open)
        return err::Ok;
    // A close nested in the wait of this one (from a handler run by its yield) has nothing left to do.
    if (d->closing)
        return fail(err::InvalidCall, QStringLiteral("the port is closing already"));
    // Received bytes are about to be dropped: no receive handler runs during the close.
    d->closing = true;
    QPointer<SerialComm> alive(this);
    QElapsedTimer clock;
    clock.start();
    const bool done = drained(yielding, alive);
    if (!alive)
        return err::DeviceUnavailable;
    d->closing = false;
    int code = d->failure;
    if (code == err::Ok && !done) {
        code =
            fail(err::WriteTimeout,
                 QStringLiteral("the line did not take the queued bytes within %1 ms").arg(clock.elapsed()));
        // Nothing will take them: the kernel would otherwise hold the close for up to 30 s trying.
        if (d->kernel)
            d->kernel->discardOutput();
    }
    closePort();
    d->failure = 0;
    d->failureEventPending = false;
    return code;
}

bool SerialComm::drained(bool yielding, const QPointer<SerialComm>& alive)
{
    // QSerialPort::close() would drop what it still queues, and restoring the device's settings before the
    // kernel's queue and the UART are empty would send the rest at the old baud rate: everything leaves
    // first, within the line time of what is queued plus a margin.
    const auto kernelQueue = [this] { return d->kernel ? d->kernel->outputQueue() : 0; };
    const bool socket = d->io == d->socket;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceProgress;
    sinceProgress.start();
    qint64 lastQueued = d->io->bytesToWrite() + kernelQueue();
    const qint64 bound = d->line.lineTimeMs(lastQueued) + kDrainMarginMs;
    for (;;) {
        if (d->failure != 0)
            return true; // the failure's code says the rest
        const qint64 inPort = d->io->bytesToWrite();
        const qint64 inKernel = kernelQueue();
        if (inPort == 0 && inKernel == 0 && (!d->kernel || d->kernel->transmitterEmpty()))
            return true;
        if (inPort + inKernel < lastQueued)
            sinceProgress.restart();
        lastQueued = inPort + inKernel;
        const qint64 left = socket ? kSocketStallMs - sinceProgress.elapsed() : bound - clock.elapsed();
        if (left <= 0)
            return false;
        const qint64 slice = std::clamp<qint64>(left, 1, kWaitSliceMs);
        if (inPort > 0)
            d->io->waitForBytesWritten(static_cast<int>(slice));
        else
            ::usleep(
                static_cast<useconds_t>(std::clamp<qint64>(d->line.lineTimeMs(inKernel), 1, slice) * 1000));
        if (!yielding)
            continue;
        // The window repaints and its timers run while the line takes the bytes; it may even close.
        WaitArm::yield();
        if (!alive)
            return false;
    }
}

void SerialComm::closePort()
{
    d->open = false;
    if (d->kernel) {
        if (d->io->isOpen())
            d->kernel->restore();
        d->kernel->close();
        d->kernel.reset();
    }
    if (d->port->isOpen())
        d->port->close();
    if (d->socket)
        d->socket->abort();
    releaseSocketWatch();
    d->io = d->port;
    d->marking = false;
    d->clearReceived();
}

int SerialComm::fail(int code, const QString& reason)
{
    d->reason = reason;
    return code;
}

QString SerialComm::lastFailureReason() const
{
    return d->reason;
}

void SerialComm::setKernelWrapper(KernelWrapper wrapper)
{
    d->wrapper = std::move(wrapper);
}

bool SerialComm::portOpen() const
{
    return d->open;
}

int SerialComm::commPort() const
{
    return d->commPort;
}

QString SerialComm::settings() const
{
    return d->settingsText;
}

QString SerialComm::deviceName() const
{
    return portmap::deviceForComPort(d->commPort);
}

bool SerialComm::dtrEnable() const
{
    return d->dtr;
}
bool SerialComm::rtsEnable() const
{
    return d->rts;
}
bool SerialComm::dispatch28() const
{
    return d->dispatch28;
}
int SerialComm::handshaking() const
{
    return d->handshaking;
}
int SerialComm::inBufferSize() const
{
    return d->inBufferSize;
}
int SerialComm::inputLen() const
{
    return d->inputLen;
}
int SerialComm::inputMode() const
{
    return d->inputMode;
}
bool SerialComm::nullDiscard() const
{
    return d->nullDiscard;
}
int SerialComm::outBufferSize() const
{
    return d->outBufferSize;
}
QString SerialComm::parityReplace() const
{
    return d->parityReplace;
}
int SerialComm::rThreshold() const
{
    return d->rThreshold;
}
int SerialComm::sThreshold() const
{
    return d->sThreshold;
}

qint64 SerialComm::queuedBytes() const
{
    return d->io->isOpen() ? d->io->bytesToWrite() : 0;
}

int SerialComm::output(const QString& text)
{
    return output(codepage::toAnsi(text));
}

int SerialComm::output(const QByteArray& bytes)
{
    if (const int state = d->operationState(); state != err::Ok)
        return state;
    // A second send nested in the first one's wait would cut into its bytes; bytes handed over during the
    // close's wait would be cut off by it.
    if (d->writing || d->closing)
        return err::InvalidCall;
    d->writing = true;
    QPointer<SerialComm> alive(this);
    const auto finish = [&](int code) {
        if (alive)
            d->writing = false;
        return code;
    };

    const qint64 stallBound = d->line.lineTimeMs(d->outBufferSize) * 4 + kStallMarginMs;
    QElapsedTimer stall;
    stall.start();
    qsizetype sent = 0;
    qint64 lastQueued = d->io->bytesToWrite();
    while (sent < bytes.size()) {
        const qint64 queued = d->io->bytesToWrite();
        if (queued < lastQueued)
            stall.restart();
        lastQueued = queued;
        const qint64 room = d->outBufferSize - queued;
        if (room > 0) {
            const qint64 n = std::min<qint64>(room, bytes.size() - sent);
            if (d->io->write(bytes.constData() + sent, n) != n)
                return finish(fail(d->failure != 0 ? d->failure : err::WriteFailed,
                                   QStringLiteral("writing failed: ") + lowerFirst(d->io->errorString())));
            if (d->tap)
                d->tap(false, n == bytes.size() ? bytes : bytes.sliced(sent, n));
            sent += n;
            lastQueued += n;
            continue;
        }
        if (stall.elapsed() > stallBound)
            return finish(
                fail(err::WriteTimeout, QStringLiteral("the line took no byte for %1 ms").arg(stallBound)));
        // Delivers readyRead and errorOccurred synchronously; either may run handlers that close the
        // port or destroy this component.
        d->io->waitForBytesWritten(kWaitSliceMs);
        if (!alive)
            return err::DeviceUnavailable;
        if (const int state = d->operationState(); state != err::Ok)
            return finish(state);
        WaitArm::yield();
        if (!alive)
            return err::DeviceUnavailable;
        if (const int state = d->operationState(); state != err::Ok)
            return finish(state);
    }
    return finish(err::Ok);
}

int SerialComm::inBufferCount(int* count)
{
    if (count == nullptr)
        return err::InvalidCall;
    *count = 0;
    d->pullIfLow();
    if (d->waiting() > 0 && (d->open || d->failure != 0)) {
        *count = static_cast<int>(std::min<qsizetype>(d->waiting(), std::numeric_limits<int>::max()));
        return err::Ok;
    }
    return d->operationState();
}

int SerialComm::input(QByteArray* bytes)
{
    if (bytes == nullptr)
        return err::InvalidCall;
    // Emptied, not freed: a caller that reads byte by byte keeps one buffer instead of one allocation a byte.
    bytes->truncate(0);
    d->pullIfLow();
    if (d->waiting() > 0 && (d->open || d->failure != 0)) {
        const qsizetype n = d->inputLen == 0 ? d->waiting() : std::min<qsizetype>(d->inputLen, d->waiting());
        d->rx.take(n, bytes);
        d->taken += quint64(n);
        return err::Ok;
    }
    return d->operationState();
}

int SerialComm::receivedRun(QByteArrayView* run)
{
    if (run == nullptr)
        return err::InvalidCall;
    *run = {};
    d->pullIfLow();
    if (d->waiting() > 0 && (d->open || d->failure != 0)) {
        *run = d->rx.front();
        return err::Ok;
    }
    return d->operationState();
}

void SerialComm::takeReceived(qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, d->rx.front().size());
    d->rx.drop(n);
    d->taken += quint64(n);
}

void SerialComm::setTrafficTap(TrafficTap tap)
{
    d->tap = std::move(tap);
}

void SerialComm::onReadyRead()
{
    if (d->closing)
        return;
    // QSerialPort emits readyRead again only once this returns: the line goes on being read only if the
    // receive event runs elsewhere.
    d->pull();
    // A handler that runs takes these bytes itself; the watch sees to one that has stopped reading.
    if (d->eventsRunning == 0 && d->eventDue())
        queueReceiveEvent();
}

void SerialComm::queueReceiveEvent()
{
    d->eventQueued = true;
    QMetaObject::invokeMethod(this, &SerialComm::raiseReceiveEvent, Qt::QueuedConnection);
}

void SerialComm::raiseReceiveEvent()
{
    d->eventQueued = false;
    if (d->closing || !d->eventDue())
        return;
    const quint64 before = d->taken;
    if (!runReceiveHandler())
        return;
    // A handler that read and left bytes (they came while it ended, or the port held more than the
    // buffer took): another event for them. One that took nothing waits for the line's next bytes.
    if (d->taken == before || d->eventsRunning > 0)
        return;
    d->pull();
    if (d->eventDue())
        queueReceiveEvent();
}

bool SerialComm::runReceiveHandler()
{
    QPointer<SerialComm> alive(this);
    if (d->eventsRunning++ == 0) {
        d->takenAtLook = d->taken;
        d->watch->start();
    }
    emit OnComm();
    if (!alive)
        return false;
    if (--d->eventsRunning == 0)
        d->watch->stop();
    return true;
}

void SerialComm::watchRunningEvent()
{
    if (d->eventsRunning == 0) {
        d->watch->stop();
        return;
    }
    // Stopped reading with bytes waiting (the line itself is read on regardless): the bytes get a receive
    // event of their own, nested in the box's or the send's event loop.
    const bool stopped = d->taken == d->takenAtLook;
    d->takenAtLook = d->taken;
    if (stopped && !d->closing && d->eventDue())
        queueReceiveEvent();
}

void SerialComm::onErrorOccurred(int error)
{
    if (!d->open || d->failure != 0 || d->io != d->port)
        return;
    int code = err::Ok;
    switch (static_cast<QSerialPort::SerialPortError>(error)) {
    case QSerialPort::ReadError:
        code = err::ReadFailed;
        break;
    case QSerialPort::WriteError:
        code = err::WriteFailed;
        break;
    case QSerialPort::ResourceError:
    case QSerialPort::DeviceNotFoundError:
    case QSerialPort::PermissionError:
        code = err::DeviceUnavailable;
        break;
    case QSerialPort::UnknownError:
        code = err::DeviceIo;
        break;
    default:
        return; // timeouts of a wait, a missing modem line: the port still works
    }
    d->failure = code;
    d->failureEventPending = true;
    switch (code) {
    case err::ReadFailed:
        d->reason = QStringLiteral("the device stopped answering: reading failed");
        break;
    case err::WriteFailed:
        d->reason = QStringLiteral("the device stopped answering: writing failed");
        break;
    case err::DeviceUnavailable:
        d->reason = QStringLiteral("the device went away");
        break;
    default:
        d->reason = lowerFirst(d->io->errorString());
        break;
    }
    d->open = false;
    // Closing inside QSerialPort's own error emission is not safe; the queued call runs at the next pass of
    // the event loop, and until then every further error is ignored above.
    QMetaObject::invokeMethod(this, &SerialComm::finishFailure, Qt::QueuedConnection);
}

void SerialComm::onSocketError(int error)
{
    if (!d->open || d->failure != 0 || d->io != d->socket)
        return;
    // A wait that ran out is no failure of the connection.
    const auto e = static_cast<QAbstractSocket::SocketError>(error);
    if (e == QAbstractSocket::SocketTimeoutError || e == QAbstractSocket::TemporaryError)
        return;
    // The peer closing or resetting the connection, or the network failing, is the device going away.
    const bool closed =
        static_cast<QAbstractSocket::SocketError>(error) == QAbstractSocket::RemoteHostClosedError;
    const bool reset = closed && socketWasReset();
    releaseSocketWatch();
    d->failure = closed ? err::ReadFailed : err::DeviceUnavailable;
    d->reason = reset    ? QStringLiteral("the peer reset the connection")
                : closed ? QStringLiteral("the peer closed the connection")
                         : lowerFirst(d->socket->errorString());
    d->failureEventPending = true;
    d->open = false;
    QMetaObject::invokeMethod(this, &SerialComm::finishFailure, Qt::QueuedConnection);
}

void SerialComm::finishFailure()
{
    if (d->failure == 0)
        return;
    if (d->io->isOpen()) {
        // Bytes the port read before it failed stay readable (nothing else reads them once failed).
        d->rx.append(d->take(d->io->bytesAvailable()));
        d->io->close();
    }
    if (d->failureEventPending) {
        d->failureEventPending = false;
        (void)runReceiveHandler();
    }
}

} // namespace qv
