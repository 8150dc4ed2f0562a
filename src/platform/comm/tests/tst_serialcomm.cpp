// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// support
#include "support/slowuart.h"
#include "support/testpty.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// std
#include <atomic>
#include <cerrno>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

// system
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

using qv::SerialComm;
namespace err = qv::err;

namespace
{

// A pseudo-terminal standing in for the line: the component opens the slave path (as COM1), the test
// plays the device on the master side.
class Pty : public qv::test::TestPty
{
public:
    // COM1 has to lead to this pseudo-terminal before a test opens port 1, so the mapping is made
    // as soon as the pair exists.
    Pty() : TestPty(NonBlockingMaster) { pointCom1Here(); }
};

// Reads the master side on a thread of its own, at most `chunk` bytes every `pauseUs`.
class SlowReader
{
public:
    // The thread starts in the initializer list and begins to read at once. The descriptor is
    // borrowed, so the pseudo-terminal must stay open until finish() has joined the thread.
    SlowReader(int fd, int chunk, int pauseUs)
        : thread_([this, fd, chunk, pauseUs] {
              std::vector<char> buffer(static_cast<size_t>(chunk));
              while (!stop_) {
                  pollfd p{fd, POLLIN, 0};
                  // The wait is bounded to 5 ms so that the loop gets back to stop_ even when the
                  // line is silent; a blocking read would leave finish() hanging in join().
                  if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                      if (n > 0) {
                          // The lock covers just the append, as size() and bytes() are called from
                          // the test's thread while this one still reads.
                          std::lock_guard lock(mutex_);
                          got_.append(buffer.data(), n);
                      }
                  }
                  // The pause follows each pass, which caps the rate: 256 bytes with 1000 us
                  // between reads gives at most about 256 KB/s.
                  if (pauseUs > 0)
                      ::usleep(useconds_t(pauseUs));
              }
          })
    {
    }
    ~SlowReader() { finish(); }
    // Stops without draining: bytes still in the pseudo-terminal are not collected. A test that
    // wants them all waits on size() first. A second call, such as the destructor's after an
    // explicit one, finds the thread no longer joinable and does nothing.
    void finish()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    [[nodiscard]] qsizetype size()
    {
        std::lock_guard lock(mutex_);
        return got_.size();
    }
    [[nodiscard]] QByteArray bytes()
    {
        std::lock_guard lock(mutex_);
        return got_;
    }

private:
    std::mutex mutex_;
    QByteArray got_;
    std::atomic<bool> stop_{false};
    // Declared last so that the mutex, the buffer and the stop flag are constructed before the
    // thread that uses them starts.
    std::thread thread_;
};

// The bytes 00 to FF in rising order. They include the control characters a terminal would
// interpret or translate unless the line is set to pass raw bytes.
QByteArray allByteValues()
{
    QByteArray bytes;
    for (int i = 0; i < 256; ++i)
        bytes.append(char(i));
    return bytes;
}

// The properties the port link sets, in its order, with the values it uses.
void configureAsLink(SerialComm& comm, const QString& settings)
{
    QCOMPARE(comm.setCommPort(1), 0);
    QCOMPARE(comm.setDTREnable(false), 0);
    QCOMPARE(comm.setDispatch28(false), 0);
    QCOMPARE(comm.setHandshaking(0), 0);
    QCOMPARE(comm.setInBufferSize(1024), 0);
    QCOMPARE(comm.setInputLen(1), 0);
    QCOMPARE(comm.setInputMode(1), 0);
    QCOMPARE(comm.setNullDiscard(false), 0);
    QCOMPARE(comm.setOutBufferSize(512), 0);
    QCOMPARE(comm.setParityReplace(QStringLiteral("?")), 0);
    QCOMPARE(comm.setRThreshold(1), 0);
    QCOMPARE(comm.setRTSEnable(false), 0);
    QCOMPARE(comm.setSettings(settings), 0);
    QCOMPARE(comm.setSThreshold(0), 0);
}

// Sets one property by its name; returns the step's code.
int setStep(SerialComm& comm, const QString& name, const QVariant& value)
{
    if (name == u"CommPort")
        return comm.setCommPort(value.toInt());
    if (name == u"DTREnable")
        return comm.setDTREnable(value.toBool());
    if (name == u"Dispatch28")
        return comm.setDispatch28(value.toBool());
    if (name == u"Handshaking")
        return comm.setHandshaking(value.toInt());
    if (name == u"InBufferSize")
        return comm.setInBufferSize(value.toInt());
    if (name == u"InputLen")
        return comm.setInputLen(value.toInt());
    if (name == u"InputMode")
        return comm.setInputMode(value.toInt());
    if (name == u"NullDiscard")
        return comm.setNullDiscard(value.toBool());
    if (name == u"OutBufferSize")
        return comm.setOutBufferSize(value.toInt());
    if (name == u"ParityReplace")
        return comm.setParityReplace(value.toString());
    if (name == u"RThreshold")
        return comm.setRThreshold(value.toInt());
    if (name == u"RTSEnable")
        return comm.setRTSEnable(value.toBool());
    if (name == u"Settings")
        return comm.setSettings(value.toString());
    if (name == u"SThreshold")
        return comm.setSThreshold(value.toInt());
    if (name == u"PortOpen")
        return comm.setPortOpen(value.toBool());
    return -1;
}

// The reading counterpart of setStep(), with the same names. An unknown name gives an invalid
// QVariant.
QVariant valueOf(const SerialComm& comm, const QString& name)
{
    if (name == u"CommPort")
        return comm.commPort();
    if (name == u"DTREnable")
        return comm.dtrEnable();
    if (name == u"Dispatch28")
        return comm.dispatch28();
    if (name == u"Handshaking")
        return comm.handshaking();
    if (name == u"InBufferSize")
        return comm.inBufferSize();
    if (name == u"InputLen")
        return comm.inputLen();
    if (name == u"InputMode")
        return comm.inputMode();
    if (name == u"NullDiscard")
        return comm.nullDiscard();
    if (name == u"OutBufferSize")
        return comm.outBufferSize();
    if (name == u"ParityReplace")
        return comm.parityReplace();
    if (name == u"RThreshold")
        return comm.rThreshold();
    if (name == u"RTSEnable")
        return comm.rtsEnable();
    if (name == u"Settings")
        return comm.settings();
    if (name == u"SThreshold")
        return comm.sThreshold();
    if (name == u"PortOpen")
        return comm.portOpen();
    return {};
}

// Waits, handling events, until the condition holds or the time is up.
template <typename Condition> bool waitFor(Condition condition, int ms = 3000)
{
    // The condition is looked at before the clock, so a condition that already holds returns
    // without handling an event, and the last round of events is still followed by one more look.
    QElapsedTimer clock;
    clock.start();
    while (!condition()) {
        if (clock.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        // processEvents returns at once when no event is pending; the short sleep keeps the loop
        // from spinning at full load until the time is up.
        QThread::usleep(500);
    }
    return true;
}

// Every byte waiting, taken one Input at a time; fails the test on a read that gives other than one byte.
QByteArray drainOneByOne(SerialComm& comm, qsizetype expected, int ms = 3000)
{
    // Any failing call, a read of other than one byte, or the time limit ends the loop early, and
    // the caller's comparison then shows the short result. The port needs InputLen 1. With
    // expected 0 the component is not touched at all.
    QByteArray got;
    QElapsedTimer clock;
    clock.start();
    while (got.size() < expected && clock.elapsed() < ms) {
        int count = 0;
        if (comm.inBufferCount(&count) != 0)
            break;
        // Nothing waits yet, so the event loop gets a turn in which newly arrived bytes can be
        // handled.
        if (count == 0) {
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            continue;
        }
        QByteArray one;
        if (comm.input(&one) != 0 || one.size() != 1)
            break;
        got.append(one);
    }
    return got;
}

// The part of a line's settings that the tests compare: the output speed, to be held against the B
// constants, and the control flags with size, parity, stop bits and flow control.
struct Termios {
    speed_t speed = 0;
    tcflag_t cflag = 0;
};

Termios lineOf(int fd)
{
    // Zeroed first, so if tcgetattr fails the speed reads as 0 and a comparison with a real baud
    // rate fails instead of using stray memory.
    termios t{};
    ::tcgetattr(fd, &t);
    return {cfgetospeed(&t), t.c_cflag};
}

// Recent kernels keep a pty at eight data bits without parity whatever is asked for; those two can only
// be checked where the pty keeps them.
bool ptyKeepsFraming(int slave)
{
    termios t{};
    ::tcgetattr(slave, &t);
    termios asked = t;
    asked.c_cflag = (asked.c_cflag & ~tcflag_t(CSIZE)) | CS7 | PARENB;
    ::tcsetattr(slave, TCSANOW, &asked);
    termios back{};
    ::tcgetattr(slave, &back);
    ::tcsetattr(slave, TCSANOW, &t);
    return (back.c_cflag & (CSIZE | PARENB)) == tcflag_t(CS7 | PARENB);
}

// Checks the line as seen through the slave descriptor. The flags are read once at the start,
// before ptyKeepsFraming() briefly changes them. A failed comparison returns from this helper
// alone, so callers look at currentTestFailed() before they go on.
void compareFraming(int slave, uint speed, uint parity, uint size, bool twoStop)
{
    const Termios line = lineOf(slave);
    QCOMPARE(uint(line.speed), speed);
    // Only the bits that choose the kind of parity are compared here. For mark parity the expected
    // PARENB | PARODD | CMSPAR is cut down to PARODD | CMSPAR; PARENB is left for the kernels that
    // keep it on a pseudo-terminal.
    QCOMPARE(uint(line.cflag & (PARODD | CMSPAR)), parity & uint(PARODD | CMSPAR));
    QCOMPARE((line.cflag & CSTOPB) != 0, twoStop);
    QCOMPARE(uint(line.cflag & CRTSCTS), 0u); // no flow control
    if (ptyKeepsFraming(slave)) {
        QCOMPARE(uint(line.cflag & PARENB), parity & uint(PARENB));
        QCOMPARE(uint(line.cflag & CSIZE), size);
    } else {
        qInfo("this kernel keeps a pty at eight data bits without parity: those not checked");
    }
}

using qv::test::SlowUart;
using qv::test::useSlowUart;

} // namespace

// Drives the component through its public properties while the test plays the device on the master
// side of a pseudo-terminal. Where a pseudo-terminal lacks something a UART has, such as a queue
// that drains at the baud rate, a modelled kernel side takes its place. The ports are mapped
// through process-wide environment variables, so a test that changes one affects whatever opens
// that port after it. Much of what is checked depends on the event loop turning, hence the waits
// that process events.
class TestSerialComm : public QObject
{
    Q_OBJECT
private slots:
    void propertyStep_data();
    void propertyStep();
    void propertiesWhileOpen();
    void settingsReachTheLine_data();
    void settingsReachTheLine();
    void settingsChangedWhileOpenReachTheLine();
    void bytesArriveInOrder();
    void textGoesOutInCp949();
    void noByteLostAtClose_data();
    void noByteLostAtClose();
    void noByteLostWhenDestroyedOpen();
    void outBufferSizeHonoured_data();
    void outBufferSizeHonoured();
    void stuckLineFailsWithWriteTimeout();
    void receivedBytesRaiseOnCommAndComeOutOneByOne();
    void inputLenZeroTakesEverything();
    void nullDiscardDropsZeroBytes();
    void rThresholdZeroRaisesNoEvent();
    void handlerWithNestedEventLoopLosesNothing();
    void fastSenderIsHeldBackNotStored_data();
    void fastSenderIsHeldBackNotStored();
    void handlerMayCloseThePort();
    void operationsNeedAnOpenPort();
    void unpluggedOtherEndFailsCleanly_data();
    void unpluggedOtherEndFailsCleanly();
    void unpluggedDuringOutputFails();
    void secondOpenOfTheSameDeviceFails_data();
    void secondOpenOfTheSameDeviceFails();
    void unusableDeviceFailsOpen_data();
    void unusableDeviceFailsOpen();
    void modemLinesOnAPtyAreNoFailure_data();
    void modemLinesOnAPtyAreNoFailure();
    void failureReachesTheReceiveHandler();
    void deviceNameFollowsThePortMap_data();
    void deviceNameFollowsThePortMap();
    void closeWaitsForTheKernelQueue_data();
    void closeWaitsForTheKernelQueue();
    void staleInputDiscardedAtOpen();
    void inputErrorsMarkedAndUnmarked();
    void lineReadBackAfterOpen_data();
    void lineReadBackAfterOpen();
    void notATerminalFailsAtOnce_data();
    void notATerminalFailsAtOnce();
};

void TestSerialComm::propertyStep_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QVariant>("value");
    QTest::addColumn<int>("code");

    // Builds a row from plain literals; the value stays a QVariant so that numbers, flags and
    // texts share one column.
    const auto row = [](const char* tag, const char* name, const QVariant& value, int code) {
        QTest::newRow(tag) << QString::fromLatin1(name) << value << code;
    };
    row("CommPort 1", "CommPort", 1, 0);
    row("CommPort 2", "CommPort", 2, 0);
    row("CommPort 0", "CommPort", 0, err::InvalidPortNumber);
    // Ports 1 and 2 are the whole range, so the first number on either side of it is refused.
    row("CommPort 3", "CommPort", 3, err::InvalidPortNumber);
    row("CommPort -1", "CommPort", -1, err::InvalidPortNumber);
    row("DTREnable false", "DTREnable", false, 0);
    row("DTREnable true", "DTREnable", true, 0);
    row("Dispatch28 false", "Dispatch28", false, 0);
    row("Dispatch28 true", "Dispatch28", true, 0);
    row("Handshaking 0", "Handshaking", 0, 0);
    row("Handshaking 2", "Handshaking", 2, 0);
    row("Handshaking 3", "Handshaking", 3, err::InvalidPropertyValue);
    row("Handshaking -1", "Handshaking", -1, err::InvalidPropertyValue);
    row("InBufferSize 1024", "InBufferSize", 1024, 0);
    row("InBufferSize 1", "InBufferSize", 1, 0);
    row("InBufferSize 0", "InBufferSize", 0, err::InvalidPropertyValue);
    // One past 32767, the largest size a signed 16-bit number holds; the OutBufferSize rows below
    // show 32767 itself accepted.
    row("InBufferSize 32768", "InBufferSize", 32768, err::InvalidPropertyValue);
    row("InputLen 1", "InputLen", 1, 0);
    row("InputLen 0", "InputLen", 0, 0);
    row("InputLen -1", "InputLen", -1, err::InvalidPropertyValue);
    row("InputMode 1", "InputMode", 1, 0);
    row("InputMode 0", "InputMode", 0, 0);
    row("InputMode 2", "InputMode", 2, err::InvalidPropertyValue);
    row("NullDiscard false", "NullDiscard", false, 0);
    row("NullDiscard true", "NullDiscard", true, 0);
    row("OutBufferSize 512", "OutBufferSize", 512, 0);
    row("OutBufferSize 32767", "OutBufferSize", 32767, 0);
    row("OutBufferSize 0", "OutBufferSize", 0, err::InvalidPropertyValue);
    row("OutBufferSize -512", "OutBufferSize", -512, err::InvalidPropertyValue);
    row("ParityReplace ?", "ParityReplace", QStringLiteral("?"), 0);
    // No replacement character is a valid choice; more than one is not.
    row("ParityReplace empty", "ParityReplace", QString(), 0);
    row("ParityReplace two chars", "ParityReplace", QStringLiteral("??"), err::InvalidPropertyValue);
    row("RThreshold 1", "RThreshold", 1, 0);
    row("RThreshold 0", "RThreshold", 0, 0);
    row("RThreshold -1", "RThreshold", -1, err::InvalidPropertyValue);
    row("RTSEnable false", "RTSEnable", false, 0);
    row("RTSEnable true", "RTSEnable", true, 0);
    row("Settings 9600,N,8,1", "Settings", QStringLiteral("9600,N,8,1"), 0);
    row("Settings 115200,O,7,2", "Settings", QStringLiteral("115200,O,7,2"), 0);
    row("Settings 19200,e,8,1", "Settings", QStringLiteral("19200,e,8,1"), 0);
    row("Settings mark", "Settings", QStringLiteral("9600,M,8,1"), 0);
    row("Settings space", "Settings", QStringLiteral("9600,S,8,1"), 0);
    row("Settings 5 bits 1.5 stop", "Settings", QStringLiteral("300,N,5,1.5"), 0);
    // One and a half stop bits go with five data bits, and two stop bits do not: this row and the
    // next try each wrong pairing.
    row("Settings 8 bits 1.5 stop", "Settings", QStringLiteral("9600,N,8,1.5"), err::BadSettings);
    row("Settings 5 bits 2 stop", "Settings", QStringLiteral("300,N,5,2"), err::BadSettings);
    row("Settings parity X", "Settings", QStringLiteral("9600,X,8,1"), err::BadSettings);
    row("Settings 4 data bits", "Settings", QStringLiteral("9600,N,4,1"), err::BadSettings);
    row("Settings 9 data bits", "Settings", QStringLiteral("9600,N,9,1"), err::BadSettings);
    row("Settings 3 stop bits", "Settings", QStringLiteral("9600,N,8,3"), err::BadSettings);
    row("Settings three fields", "Settings", QStringLiteral("9600,N,8"), err::BadSettings);
    row("Settings five fields", "Settings", QStringLiteral("9600,N,8,1,1"), err::BadSettings);
    row("Settings trailing comma", "Settings", QStringLiteral("9600,N,8,1,"), err::BadSettings);
    row("Settings blank inside", "Settings", QStringLiteral("9600, N,8,1"), err::BadSettings);
    row("Settings empty", "Settings", QString(), err::BadSettings);
    row("Settings baud text", "Settings", QStringLiteral("fast,N,8,1"), err::BadSettings);
    row("Settings baud 0", "Settings", QStringLiteral("0,N,8,1"), err::BadSettings);
    row("Settings baud negative", "Settings", QStringLiteral("-9600,N,8,1"), err::BadSettings);
    row("Settings baud too long", "Settings", QStringLiteral("999999999999,N,8,1"), err::BadSettings);
    row("Settings empty baud", "Settings", QStringLiteral(",N,8,1"), err::BadSettings);
    row("SThreshold 0", "SThreshold", 0, 0);
    row("SThreshold -1", "SThreshold", -1, err::InvalidPropertyValue);
    // Closing a port that is not open succeeds, so callers can close without asking first.
    row("PortOpen false while closed", "PortOpen", false, 0);
}

// Each row gets a new component with a closed port, so the property is checked on its own, without
// a device.
void TestSerialComm::propertyStep()
{
    QFETCH(QString, name);
    QFETCH(QVariant, value);
    QFETCH(int, code);
    SerialComm comm;
    // Taken before the step because a refused value is compared with what was there, whatever the
    // default is.
    const QVariant before = valueOf(comm, name);
    QCOMPARE(setStep(comm, name, value), code);
    const QVariant after = valueOf(comm, name);
    if (code == 0) {
        // Compared as text, since the getter's type need not be the type the row was written with.
        QCOMPARE(after.toString(), value.toString());
    } else {
        QCOMPARE(after, before); // a failed step leaves the property as it was
    }
}

// Which steps an open port refuses, and that a refusal changes neither the property nor the line.
void TestSerialComm::propertiesWhileOpen()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QCOMPARE(comm.setPortOpen(true), err::PortAlreadyOpen);
    QVERIFY(comm.portOpen());
    QCOMPARE(comm.setCommPort(2), err::PortAlreadyOpen);
    // Even the number already in use is refused: the check is on the port being open, not on the
    // value changing.
    QCOMPARE(comm.setCommPort(1), err::PortAlreadyOpen);
    QCOMPARE(comm.commPort(), 1);
    // The text is rejected before anything reaches the device, so the property and the line's
    // speed still agree afterwards.
    QCOMPARE(comm.setSettings(QStringLiteral("9600,N,8,1.5")), err::BadSettings);
    QCOMPARE(comm.settings(), QStringLiteral("9600,N,8,1"));
    QCOMPARE(lineOf(pty.slave()).speed, speed_t(B9600));
    // The port still works after the refused steps.
    QCOMPARE(comm.output(QByteArray("ok")), 0);
    QCOMPARE(pty.receive(2), QByteArray("ok"));
    QCOMPARE(comm.setPortOpen(false), 0);
    // The port number is free to change again once the port is closed.
    QCOMPARE(comm.setCommPort(2), 0);
}

void TestSerialComm::settingsReachTheLine_data()
{
    QTest::addColumn<QString>("settings");
    QTest::addColumn<uint>("speed");
    QTest::addColumn<uint>("parity"); // PARENB, PARODD, CMSPAR bits
    QTest::addColumn<uint>("size");
    QTest::addColumn<bool>("twoStop");
    // The expected bits are the termios flags: odd parity is PARENB with PARODD.
    QTest::newRow("115200,O,7,2") << QStringLiteral("115200,O,7,2") << uint(B115200) << uint(PARENB | PARODD)
                                  << uint(CS7) << true;
    QTest::newRow("9600,N,8,1") << QStringLiteral("9600,N,8,1") << uint(B9600) << 0u << uint(CS8) << false;
    // Even parity is PARENB alone, so of the parity bits compared on every kernel none is set.
    QTest::newRow("19200,E,8,1") << QStringLiteral("19200,E,8,1") << uint(B19200) << uint(PARENB) << uint(CS8)
                                 << false;
    // Mark parity holds the parity bit at 1: CMSPAR together with PARODD.
    QTest::newRow("38400,M,6,2") << QStringLiteral("38400,M,6,2") << uint(B38400)
                                 << uint(PARENB | PARODD | CMSPAR) << uint(CS6) << true;
    // Space parity is CMSPAR without PARODD. One and a half stop bits are asked for as CSTOPB, the
    // same flag as two; with CS5 the hardware makes it one and a half.
    QTest::newRow("2400,S,5,1.5") << QStringLiteral("2400,S,5,1.5") << uint(B2400) << uint(PARENB | CMSPAR)
                                  << uint(CS5) << true;
}

// The settings are given while the port is closed, and the open has to carry them to the device.
void TestSerialComm::settingsReachTheLine()
{
    QFETCH(QString, settings);
    QFETCH(uint, speed);
    QFETCH(uint, parity);
    QFETCH(uint, size);
    QFETCH(bool, twoStop);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, settings);
    QCOMPARE(comm.setPortOpen(true), 0);
    compareFraming(pty.slave(), speed, parity, size, twoStop);
    // The comparisons ran inside compareFraming(), whose early return does not leave this slot.
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(comm.setPortOpen(false), 0);
}

// A change of Settings on an open port has to reach the device at once, without a close and a new
// open.
void TestSerialComm::settingsChangedWhileOpenReachTheLine()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QCOMPARE(comm.setSettings(QStringLiteral("115200,O,7,2")), 0);
    // Each of the four fields differs from the settings the port was opened with, so a field left
    // behind would show.
    compareFraming(pty.slave(), B115200, PARENB | PARODD, CS7, true);
    if (QTest::currentTestFailed())
        return;
    QCOMPARE(comm.settings(), QStringLiteral("115200,O,7,2"));
}

// Sends 1024 single bytes and then one array of 5000, and expects one unbroken sequence of 6024 at
// the other end.
void TestSerialComm::bytesArriveInOrder()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("115200,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QByteArray expected;
    for (int round = 0; round < 4; ++round) {
        for (int i = 0; i < 256; ++i) {
            // Even rounds count up from 0 and odd rounds down from 255, so each value is sent with
            // different neighbours and a swap of two bytes shows.
            const char byte = char(round % 2 == 0 ? i : 255 - i);
            QCOMPARE(comm.output(QByteArray(1, byte)), 0);
            expected.append(byte);
        }
    }
    // One array longer than the send buffer goes out in pieces, in order.
    QByteArray big;
    // Steps of 7 modulo 256: byte 36 is 252 and byte 37 is 3. The array is nearly ten times the
    // 512 bytes of OutBufferSize.
    for (int i = 0; i < 5000; ++i)
        big.append(char((i * 7) & 0xff));
    QCOMPARE(comm.output(big), 0);
    expected.append(big);
    QCOMPARE(pty.receive(expected.size()), expected);
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialComm::textGoesOutInCp949()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QCOMPARE(comm.output(QStringLiteral("AB")), 0);
    // The last syllable is one that CP949 has and plain EUC-KR lacks, so an encoder for the
    // smaller set would not give 8C 63.
    QCOMPARE(comm.output(QStringLiteral("시리얼 똠")), 0);
    // An empty text succeeds and adds nothing to the line.
    QCOMPARE(comm.output(QString()), 0);
    // Two letters, three syllables of two bytes each, a space and one more syllable of two: 2 + 6
    // + 1 + 2 = 11 bytes.
    QCOMPARE(pty.receive(11), QByteArray("AB\xBD\xC3\xB8\xAE\xBE\xF3\x20\x8C\x63"));
}

void TestSerialComm::noByteLostAtClose_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("outBufferSize");
    // Each size is larger than its send buffer, so output() has to wait for room and still leaves
    // a remainder for the close to send.
    QTest::newRow("1000 bytes") << 1000 << 512;
    QTest::newRow("100 KB") << 100 * 1024 << 512;
    QTest::newRow("100 KB, large buffer") << 100 * 1024 << 32767;
}

// output() may return while up to OutBufferSize bytes are still queued in the component. The close
// that follows must send them before it reports success.
void TestSerialComm::noByteLostAtClose()
{
    QFETCH(int, size);
    QFETCH(int, outBufferSize);
    Pty pty;
    QVERIFY(pty.ok());
    QByteArray data(size, Qt::Uninitialized);
    // The multiplier is odd, so each run of 256 bytes holds every value once, and i / 256 shifts
    // each run by one: byte 0 is 0 and byte 256 is 1. A lost or doubled run therefore shows as
    // well as a lost byte.
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 256) & 0xff);
    // Runs on its own thread because output() and the close both wait for the line to take bytes
    // while this thread is inside them.
    SlowReader reader(pty.master(), 4096, 0);
    {
        SerialComm comm;
        configureAsLink(comm, QStringLiteral("115200,N,8,1"));
        QCOMPARE(comm.setOutBufferSize(outBufferSize), 0);
        QCOMPARE(comm.setPortOpen(true), 0);
        QCOMPARE(comm.output(data), 0);
        QVERIFY(comm.queuedBytes() > 0 || size <= outBufferSize); // something is still queued at close
        QCOMPARE(comm.setPortOpen(false), 0);
        QVERIFY(!comm.portOpen());
    }
    // The bytes may still be in the pseudo-terminal after the close, and finish() does not drain
    // it, so the count is waited for first.
    QVERIFY(waitFor([&] { return reader.size() >= size; }, 5000));
    reader.finish();
    QCOMPARE(reader.bytes(), data);
}

void TestSerialComm::noByteLostWhenDestroyedOpen()
{
    Pty pty;
    QVERIFY(pty.ok());
    const QByteArray data(3000, 'z');
    {
        // The component lives in a scope of its own: leaving it destroys the component with the
        // port open, and the destructor has to deliver the queue as a close would.
        SerialComm comm;
        configureAsLink(comm, QStringLiteral("115200,N,8,1"));
        QCOMPARE(comm.setPortOpen(true), 0);
        QCOMPARE(comm.output(QByteArray(300, 'z')), 0);
        // With the 300 bytes before it this exceeds the 512-byte buffer, so some bytes are
        // expected to be queued still when the scope ends.
        QCOMPARE(comm.output(QByteArray(2700, 'z')), 0);
    }
    QCOMPARE(pty.receive(data.size()), data);
}

void TestSerialComm::outBufferSizeHonoured_data()
{
    QTest::addColumn<int>("outBufferSize");
    QTest::newRow("512") << 512;
    // A second, smaller limit shows that the bound follows the property and is not one fixed
    // number.
    QTest::newRow("64") << 64;
}

// OutBufferSize is an upper limit on what the component queues, also during one output() call far
// larger than the buffer. A slow reader keeps the queue filled while a timer samples it.
void TestSerialComm::outBufferSizeHonoured()
{
    QFETCH(int, outBufferSize);
    Pty pty;
    QVERIFY(pty.ok());
    // 200 KB in pieces of 256 bytes are at least 800 reads with a pause after each, so the send
    // lasts long enough to be sampled many times.
    SlowReader reader(pty.master(), 256, 1000); // about 256 KB/s at most
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("115200,N,8,1"));
    QCOMPARE(comm.setOutBufferSize(outBufferSize), 0);
    QCOMPARE(comm.setPortOpen(true), 0);

    // Sampled from the event loop that the waiting send yields to.
    qint64 most = 0;
    int samples = 0;
    QTimer sampler;
    // An interval of 0 fires on each pass of the event loop, giving as many samples as the send
    // allows.
    sampler.setInterval(0);
    connect(&sampler, &QTimer::timeout, [&] {
        most = std::max(most, comm.queuedBytes());
        ++samples;
    });
    sampler.start();
    QByteArray data(200 * 1024, Qt::Uninitialized);
    for (qsizetype i = 0; i < data.size(); ++i)
        data[i] = char(i & 0xff);
    QCOMPARE(comm.output(data), 0);
    // One more sample after the return, when the tail of the data may still wait in the queue.
    most = std::max(most, comm.queuedBytes());
    sampler.stop();
    // The timer can fire only from the event loop, and between its start and its stop nothing but
    // output() could run one.
    QVERIFY2(samples > 0, "the send never yielded to the event loop");
    QVERIFY2(most <= outBufferSize, qPrintable(QString::number(most)));
    // Without this a count that stayed 0 would pass the limit above unnoticed.
    QVERIFY(most > 0);
    QCOMPARE(comm.setPortOpen(false), 0);
    QVERIFY(waitFor([&] { return reader.size() >= data.size(); }, 10000));
    reader.finish();
    QCOMPARE(reader.bytes(), data);
}

// A line that takes nothing must end the send with an error in bounded time. The timeout leaves
// the port open, so the caller decides when to close.
void TestSerialComm::stuckLineFailsWithWriteTimeout()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("115200,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    // Nobody reads the other end: the pty fills, then the line takes nothing.
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(comm.output(QByteArray(4 * 1024 * 1024, 'x')), err::WriteTimeout);
    qInfo("WriteTimeout after %lld ms", static_cast<long long>(clock.elapsed()));
    QVERIFY(comm.portOpen());
    // The bytes still queued cannot reach the line: the close says so instead of claiming success.
    QCOMPARE(comm.setPortOpen(false), err::WriteTimeout);
    QVERIFY(!comm.portOpen());
    // The loss is reported by one close; the next one finds a closed port and succeeds.
    QCOMPARE(comm.setPortOpen(false), 0);
}

// The ordinary way in: an event announces bytes, then InBufferCount and Input take them one at a
// time until none is left.
void TestSerialComm::receivedBytesRaiseOnCommAndComeOutOneByOne()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QSignalSpy spy(&comm, &SerialComm::OnComm);
    // Starts at -1 so that the 0 compared below has to come from the call.
    int count = -1;
    QCOMPARE(comm.inBufferCount(&count), 0);
    QCOMPARE(count, 0);
    // Filled beforehand for the same reason: Input with nothing waiting succeeds and empties the
    // array it was given.
    QByteArray empty("x");
    QCOMPARE(comm.input(&empty), 0);
    QVERIFY(empty.isEmpty());

    const QByteArray all = allByteValues();
    pty.send(all);
    // The first event may come when just part of the 256 bytes has arrived; drainOneByOne() waits
    // for the others.
    QVERIFY(spy.wait(2000));
    QCOMPARE(drainOneByOne(comm, all.size()), all);
    QCOMPARE(comm.inBufferCount(&count), 0);
    QCOMPARE(count, 0);
    QCOMPARE(comm.input(&empty), 0);
    QVERIFY(empty.isEmpty());
}

void TestSerialComm::inputLenZeroTakesEverything()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    // Replaces the link's value of 1: with 0 a single Input hands out all that waits.
    QCOMPARE(comm.setInputLen(0), 0);
    QCOMPARE(comm.setPortOpen(true), 0);
    pty.send("hello");
    int count = 0;
    // All five bytes must be in before the one Input, which otherwise could return just the first
    // few.
    QVERIFY(waitFor([&] { return comm.inBufferCount(&count) == 0 && count == 5; }));
    QByteArray got;
    QCOMPARE(comm.input(&got), 0);
    QCOMPARE(got, QByteArray("hello"));
}

void TestSerialComm::nullDiscardDropsZeroBytes()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setNullDiscard(true), 0);
    QCOMPARE(comm.setPortOpen(true), 0);
    // The length is given because the literal holds zero bytes and would end at the first one if
    // measured as a C string.
    pty.send(QByteArray("a\0b\0\0c", 6));
    // The last byte sent is the c, so reaching it as the third byte means that the three zeros
    // before it were dropped.
    QCOMPARE(drainOneByOne(comm, 3), QByteArray("abc"));
}

void TestSerialComm::rThresholdZeroRaisesNoEvent()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    // With threshold 0 the bytes are still collected and counted, but no event announces them.
    QCOMPARE(comm.setRThreshold(0), 0);
    QCOMPARE(comm.setPortOpen(true), 0);
    QSignalSpy spy(&comm, &SerialComm::OnComm);
    pty.send("abc");
    int count = 0;
    // Waits on the count, as there is no signal to wait for; it also shows that the silence is not
    // due to bytes that never came.
    QVERIFY(waitFor([&] { return comm.inBufferCount(&count) == 0 && count == 3; }));
    // Gives an event that was merely late the time to show up.
    QTest::qWait(50);
    QCOMPARE(spy.count(), 0);
}

// A handler that runs the event loop can be entered again while its first call is still on the
// stack. Every byte must still come out once and in order, whichever depth takes it.
void TestSerialComm::handlerWithNestedEventLoopLosesNothing()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QByteArray sent;
    QByteArray got;
    int depth = 0;
    int deepest = 0;
    int calls = 0;
    // Like the receive handler: drains, and yields to the event loop while it works.
    connect(&comm, &SerialComm::OnComm, [&] {
        ++depth;
        ++calls;
        deepest = std::max(deepest, depth);
        // The first call alone sends 500 more bytes and then turns the loop for 100 ms before
        // reading, so that they can arrive while the handler is still active.
        if (calls == 1) {
            const QByteArray more(500, 'm');
            pty.send(more);
            sent.append(more);
            QElapsedTimer clock;
            clock.start();
            while (clock.elapsed() < 100)
                QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        }
        int count = 0;
        while (comm.inBufferCount(&count) == 0 && count > 0) {
            // The byte is taken and appended before the loop can turn again, so a nested call
            // cannot put a later byte ahead of it.
            QByteArray one;
            if (comm.input(&one) != 0)
                break;
            got.append(one);
            // Yields again in the middle of the drain, each time the total reaches a multiple of
            // 160: at 160, 320 and 480 of the 505 bytes.
            if (got.size() % 160 == 0)
                QCoreApplication::processEvents();
        }
        --depth;
    });
    const QByteArray first("first");
    // Recorded before the loop runs; the handler appends its 500 bytes behind these five, which
    // matches the order on the line.
    sent.prepend(first);
    pty.send(first);
    QVERIFY(waitFor([&] { return got.size() >= sent.size(); }));
    QCOMPARE(got, sent);
    // Asks only that the handler ran. Whether a second event comes in during the first call
    // depends on timing and is not required.
    QVERIFY(deepest >= 1);
}

void TestSerialComm::fastSenderIsHeldBackNotStored_data()
{
    QTest::addColumn<bool>("idleHandler"); // an OnComm handler that reads nothing (else no event)
    QTest::newRow("nobody reads") << false;
    QTest::newRow("a handler that reads nothing") << true;
}

// A sender far faster than the reader (a pseudo-terminal's writer is not held to a baud rate): what waits in
// the component stays a few megabytes, the sender blocks meanwhile, the window's loop keeps turning, and
// once the reader catches up every byte comes out in order.
void TestSerialComm::fastSenderIsHeldBackNotStored()
{
    QFETCH(bool, idleHandler);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("115200,N,8,1"));
    QCOMPARE(comm.setInputLen(0), 0);
    // With threshold 1 the handler is called and ignores the bytes; with 0 there is no event at
    // all. The limit has to hold in both cases.
    QCOMPARE(comm.setRThreshold(idleHandler ? 1 : 0), 0);
    int events = 0;
    connect(&comm, &SerialComm::OnComm, [&] { ++events; });
    QCOMPARE(comm.setPortOpen(true), 0);

    constexpr qsizetype kTotal = qsizetype(16) << 20;
    // The pattern shifts by one every 65536 bytes, so a lost or repeated block of 64 KiB is
    // noticed although the values repeat every 256 bytes.
    const auto byteAt = [](qsizetype i) { return char((i * 131 + (i >> 16)) & 0xff); };
    std::atomic<qsizetype> written{0};
    std::atomic<bool> stop{false};
    // The sender needs its own thread: it is meant to be stopped by a full line while the test's
    // thread keeps the event loop turning.
    std::thread writer([&] {
        char chunk[4096];
        while (written < kTotal && !stop) {
            const qsizetype at = written;
            const qsizetype n = std::min<qsizetype>(sizeof chunk, kTotal - at);
            for (qsizetype i = 0; i < n; ++i)
                chunk[i] = byteAt(at + i);
            qsizetype done = 0;
            while (done < n && !stop) {
                // Waits at most 5 ms for room, so a sender held back by a full line still sees the
                // stop flag.
                pollfd p{pty.master(), POLLOUT, 0};
                if (::poll(&p, 1, 5) <= 0)
                    continue;
                // The line may take part of the chunk; the inner loop offers the rest again from
                // where it stopped, so no byte is skipped or sent twice.
                const ssize_t w = ::write(pty.master(), chunk + done, size_t(n - done));
                if (w > 0)
                    done += w;
            }
            // Published a whole chunk at a time, so the counter can lag behind the line by less
            // than 4096 bytes.
            written += done;
        }
    });
    // A failing check returns from the slot early, and destroying a std::thread that has not been
    // joined ends the process. Declared after the thread and the flag, the guard runs before
    // either is destroyed.
    const auto finishWriter = qScopeGuard([&] {
        stop = true;
        writer.join();
    });

    // The loop turns while the sender pushes: a timer keeps firing, and the sender comes to a stop short of
    // the end, held back by the line, with a bounded amount waiting.
    int ticks = 0;
    QTimer tick;
    connect(&tick, &QTimer::timeout, [&] { ++ticks; });
    tick.start(5);
    // A value the counter cannot have, so the first look is not taken for a standstill. The sender
    // counts as stopped when two looks 100 ms apart give the same number.
    qsizetype before = -1;
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < 20000) {
        QTest::qWait(100);
        if (written == before)
            break;
        before = written;
    }
    QVERIFY2(written < kTotal, "the sender was never held back");
    // At 5 ms a tick, the 200 ms or more spent above leave room for about 40, so more than 10
    // allows for a busy machine.
    QVERIFY(ticks > 10);
    int count = 0;
    QCOMPARE(comm.inBufferCount(&count), 0);
    // At most 8 MiB may wait, half of what the sender has to give, and some must wait, or the
    // component did not read at all.
    QVERIFY2(count > 0 && count <= (8 << 20), qPrintable(QStringLiteral("%1 bytes wait").arg(count)));
    if (idleHandler)
        QVERIFY(events > 0);

    // Read as the receive loop does, yielding in between: all of it, in order.
    QByteArray got;
    got.reserve(kTotal);
    clock.restart();
    while (got.size() < kTotal && clock.elapsed() < 30000) {
        QByteArray part;
        // With InputLen 0 each call empties what waits; turning the loop afterwards lets the
        // component read on, which frees the line for the sender.
        QCOMPARE(comm.input(&part), 0);
        got.append(part);
        QCoreApplication::processEvents();
    }
    QCOMPARE(got.size(), kTotal);
    // Compared byte by byte against the formula, so a failure names the position and no second 16
    // MiB array is needed.
    for (qsizetype i = 0; i < kTotal; ++i) {
        if (got.at(i) != byteAt(i))
            QFAIL(qPrintable(QStringLiteral("byte %1 differs").arg(i)));
    }
}

// The port is closed from inside its own event, with received bytes still waiting. The component
// has to come back from the signal without touching the device again.
void TestSerialComm::handlerMayCloseThePort()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    // Stands for "not closed yet" and is what the wait below looks at.
    int closeCode = -1;
    connect(&comm, &SerialComm::OnComm, [&] {
        // A further event after the close must not close again, as that would overwrite the first
        // code.
        if (comm.portOpen())
            closeCode = comm.setPortOpen(false);
    });
    pty.send(QByteArray(2000, 'q'));
    QVERIFY(waitFor([&] { return closeCode != -1; }));
    QCOMPARE(closeCode, 0);
    // Leaves time for a notification that was already on its way when the port closed.
    QTest::qWait(50);
    QVERIFY(!comm.portOpen());
    int count = 0;
    QCOMPARE(comm.inBufferCount(&count), err::PortNotOpen);
}

// Without an open port each operation fails with its own code instead of doing nothing quietly,
// and the results it was to fill are still set.
void TestSerialComm::operationsNeedAnOpenPort()
{
    SerialComm comm;
    // Both results start with other contents, so the 0 and the empty array below show that a
    // failed call resets them.
    int count = 7;
    QByteArray bytes("x");
    QCOMPARE(comm.output(QByteArray("a")), err::PortNotOpen);
    QCOMPARE(comm.output(QStringLiteral("a")), err::PortNotOpen);
    QCOMPARE(comm.inBufferCount(&count), err::PortNotOpen);
    QCOMPARE(count, 0);
    QCOMPARE(comm.input(&bytes), err::PortNotOpen);
    QVERIFY(bytes.isEmpty());
    // A null pointer is reported as such even though the port is closed, so the argument is
    // checked before the port.
    QCOMPARE(comm.inBufferCount(nullptr), err::InvalidCall);
    QCOMPARE(comm.input(nullptr), err::InvalidCall);
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialComm::unpluggedOtherEndFailsCleanly_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::newRow("nothing received") << QByteArray();
    QTest::newRow("bytes waiting") << QByteArray("xyz");
}

// The order after a device disappears: the port counts as closed at once, waiting bytes can still
// be read, each later operation repeats the failure, and the first close hands it over and clears
// it.
void TestSerialComm::unpluggedOtherEndFailsCleanly()
{
    QFETCH(QByteArray, before);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QSignalSpy spy(&comm, &SerialComm::OnComm);
    if (!before.isEmpty()) {
        pty.send(before);
        QVERIFY(spy.wait(2000));
        // Forgets the event for the bytes, so the count below is about the failure alone.
        spy.clear();
    }
    pty.closeMaster();
    QTest::qWait(300);
    // At least one event has to tell the program of the failure. The upper bound catches a hang-up
    // that stays readable and would raise events without end.
    QVERIFY2(spy.count() >= 1 && spy.count() <= 3, qPrintable(QString::number(spy.count())));
    QVERIFY(!comm.portOpen());

    // Bytes that arrived before the failure are still handed out; then the failure shows.
    QCOMPARE(drainOneByOne(comm, before.size(), 500), before);
    int count = 0;
    const int code = comm.inBufferCount(&count);
    QVERIFY2(code == err::ReadFailed || code == err::DeviceUnavailable, qPrintable(QString::number(code)));
    // Output, Input and the close must all give the same code as the count did, so the program
    // sees one cause whichever call it makes first.
    QCOMPARE(comm.output(QByteArray("a")), code);
    QByteArray bytes;
    QCOMPARE(comm.input(&bytes), code);
    QCOMPARE(comm.setPortOpen(false), code);
    // The failure was handed over by the close before; from here on the port is an ordinary closed
    // one.
    QCOMPARE(comm.setPortOpen(false), 0);
    QCOMPARE(comm.inBufferCount(&count), err::PortNotOpen);
    QVERIFY(comm.setPortOpen(true) != 0); // the device is gone
    QTest::qWait(100);
    // The refused open must not start a new series of events.
    QVERIFY(spy.count() <= 3);
}

// The device goes away while output() is waiting for room. The call has to end with the failure of
// the device and not wait on until its own timeout.
void TestSerialComm::unpluggedDuringOutputFails()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("115200,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QSignalSpy spy(&comm, &SerialComm::OnComm);
    // Nobody reads, so the send waits for the line; the other end then goes away.
    QTimer::singleShot(200, [&] { pty.closeMaster(); });
    // The single-shot timer fires inside this call, since output() turns the event loop while it
    // waits.
    const int code = comm.output(QByteArray(4 * 1024 * 1024, 'x'));
    QVERIFY(!comm.portOpen());
    QVERIFY2(code == err::WriteFailed || code == err::ReadFailed || code == err::DeviceUnavailable,
             qPrintable(QString::number(code)));
    QTest::qWait(300);
    QVERIFY(spy.count() <= 3);
    QVERIFY(!comm.portOpen());
    // The close gives the code that output() already returned, not a new one of its own.
    QCOMPARE(comm.setPortOpen(false), code);
}

// The device is locked, not the path it was reached by: a link to it (as /dev/serial/by-id gives) and the
// node itself exclude each other in either order.
void TestSerialComm::secondOpenOfTheSameDeviceFails_data()
{
    QTest::addColumn<bool>("firstByLink");
    QTest::addColumn<bool>("secondByLink");
    QTest::newRow("the same path twice") << false << false;
    QTest::newRow("a link, then the device") << true << false;
    QTest::newRow("the device, then a link") << false << true;
    QTest::newRow("two links") << true << true;
}

void TestSerialComm::secondOpenOfTheSameDeviceFails()
{
    QFETCH(bool, firstByLink);
    QFETCH(bool, secondByLink);
    Pty pty;
    QVERIFY(pty.ok());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString link = dir.filePath(QStringLiteral("printer"));
    const QString otherLink = dir.filePath(QStringLiteral("same-printer"));
    QVERIFY(QFile::link(pty.path(), link));
    // A link to the link, so the second path needs two steps to reach the device and shares no
    // name with the first.
    QVERIFY(QFile::link(link, otherLink));
    SerialComm first;
    SerialComm second;
    configureAsLink(first, QStringLiteral("9600,N,8,1"));
    configureAsLink(second, QStringLiteral("9600,N,8,1"));
    // The variable is set after the port number and before each open, so the two components can
    // take different paths to the same COM1.
    qputenv("QUORVANE_COM1", QFile::encodeName(firstByLink ? link : pty.path()));
    QCOMPARE(first.setPortOpen(true), 0);
    qputenv("QUORVANE_COM1", QFile::encodeName(secondByLink ? otherLink : pty.path()));
    QCOMPARE(second.setPortOpen(true), err::PortBusy);
    // Both components live in this process, so the lock has to hold between two opens of one
    // process and its reported owner is the test itself.
    QCOMPARE(second.lastFailureReason(), QStringLiteral("busy: locked by process %1").arg(::getpid()));
    QVERIFY(!second.portOpen());
    // The refused open must have left the first component's line as it was.
    QCOMPARE(first.output(QByteArray("still mine")), 0);
    QCOMPARE(pty.receive(10), QByteArray("still mine"));
    QCOMPARE(first.setPortOpen(false), 0);
    // Closing the first port gives up the lock, and the same component that was refused can now
    // open the device.
    QCOMPARE(second.setPortOpen(true), 0);
}

void TestSerialComm::unusableDeviceFailsOpen_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing") << QStringLiteral("missing") << int(err::FileNotFound);
    QTest::newRow("missing folder") << QStringLiteral("missing folder") << int(err::FileNotFound);
    QTest::newRow("directory") << QStringLiteral("directory") << int(err::PathFileAccess);
    QTest::newRow("plain file") << QStringLiteral("plain file") << int(err::PathFileAccess);
    QTest::newRow("not permitted") << QStringLiteral("not permitted") << int(err::PermissionDenied);
}

// Builds one kind of unusable path per row and opens it as COM2. A kind without a branch below,
// such as "missing", is left uncreated.
void TestSerialComm::unusableDeviceFailsOpen()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ttyX"));
    if (kind == u"missing folder") {
        path = dir.filePath(QStringLiteral("no/such/ttyX"));
    } else if (kind == u"directory") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ttyX")));
    } else if (kind == u"plain file" || kind == u"not permitted") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        if (kind == u"not permitted") {
            // The file mode does not hold root back, so the open would get past the permission
            // check and fail for another reason.
            if (::geteuid() == 0)
                QSKIP("root may open any file");
            // Readable but not writable: the port needs both directions, so this is enough for a
            // refusal.
            QVERIFY(file.setPermissions(QFileDevice::ReadOwner));
        }
    }
    qputenv("QUORVANE_COM2", path.toLocal8Bit());
    SerialComm comm;
    QCOMPARE(comm.setCommPort(2), 0);
    QCOMPARE(comm.deviceName(), path);
    const int got = comm.setPortOpen(true);
    // Removed before the checks, as a failing one returns from the slot and would leave the
    // variable set for later tests.
    qunsetenv("QUORVANE_COM2");
    if (code == -1)
        QVERIFY(got != 0);
    else
        QCOMPARE(got, code);
    QVERIFY(!comm.portOpen());
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialComm::modemLinesOnAPtyAreNoFailure_data()
{
    QTest::addColumn<bool>("dtr");
    QTest::addColumn<bool>("rts");
    QTest::newRow("both lowered") << false << false;
    QTest::newRow("both raised") << true << true;
    QTest::newRow("DTR only") << true << false;
}

// A pseudo-terminal has no DTR or RTS and refuses to set them. The component must take that as "no
// such lines", at the open and afterwards.
void TestSerialComm::modemLinesOnAPtyAreNoFailure()
{
    QFETCH(bool, dtr);
    QFETCH(bool, rts);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setDTREnable(dtr), 0);
    QCOMPARE(comm.setRTSEnable(rts), 0);
    QCOMPARE(comm.setPortOpen(true), 0);
    // Both lines are turned round while open, so the rows cover raising and lowering as well as
    // the state at the open.
    QCOMPARE(comm.setDTREnable(!dtr), 0);
    QCOMPARE(comm.setRTSEnable(!rts), 0);
    // The refusals of the pty are not taken for a failing device.
    QCOMPARE(comm.output(QByteArray("ok")), 0);
    QCOMPARE(pty.receive(2), QByteArray("ok"));
    QCOMPARE(comm.setPortOpen(false), 0);
}

// A program that just listens to OnComm has to learn of a lost device through that event, and
// once.
void TestSerialComm::failureReachesTheReceiveHandler()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    // Like the receive handler: takes every waiting byte, and stops at the first failing step.
    QByteArray got;
    QList<int> failures;
    connect(&comm, &SerialComm::OnComm, [&] {
        for (;;) {
            int count = 0;
            // The count is the first step to fail after the device is gone; returning here leaves
            // the loop after one entry per event.
            if (const int code = comm.inBufferCount(&count); code != 0) {
                failures.append(code);
                return;
            }
            if (count == 0)
                return;
            QByteArray one;
            if (const int code = comm.input(&one); code != 0) {
                failures.append(code);
                return;
            }
            got.append(one);
        }
    });
    pty.send("12345");
    // The five bytes are taken before the other end closes, so what follows is the failure on its
    // own.
    QVERIFY(waitFor([&] { return got.size() == 5; }));
    pty.closeMaster();
    QVERIFY(waitFor([&] { return !failures.isEmpty(); }, 2000));
    // Time for a repeated event, which would add a second entry to the list.
    QTest::qWait(100);
    QCOMPARE(failures.size(), 1);
    QVERIFY(failures[0] == err::ReadFailed || failures[0] == err::DeviceUnavailable);
    QCOMPARE(got, QByteArray("12345"));
}

void TestSerialComm::deviceNameFollowsThePortMap_data()
{
    QTest::addColumn<int>("port");
    QTest::addColumn<QByteArray>("variable");
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QString>("device");
    // An empty value in this table means that the variable is removed, which leaves the built-in
    // device.
    QTest::newRow("COM1 default") << 1 << QByteArray("QUORVANE_COM1") << QByteArray() << "/dev/ttyS0";
    QTest::newRow("COM2 default") << 2 << QByteArray("QUORVANE_COM2") << QByteArray() << "/dev/ttyS1";
    QTest::newRow("COM1 set") << 1 << QByteArray("QUORVANE_COM1") << QByteArray("/dev/ttyUSB0")
                              << "/dev/ttyUSB0";
    // The blank in the path must survive: the value is used whole and not split.
    QTest::newRow("COM2 set") << 2 << QByteArray("QUORVANE_COM2") << QByteArray("/tmp/pty b") << "/tmp/pty b";
}

void TestSerialComm::deviceNameFollowsThePortMap()
{
    QFETCH(int, port);
    QFETCH(QByteArray, variable);
    QFETCH(QByteArray, value);
    QFETCH(QString, device);
    // Kept because a developer may run the tests with the ports mapped to real devices.
    const QByteArray saved = qgetenv(variable.constData());
    if (value.isEmpty())
        qunsetenv(variable.constData());
    else
        qputenv(variable.constData(), value);
    SerialComm comm;
    QCOMPARE(comm.setCommPort(port), 0);
    // Read while the variable is set and compared after it is put back, so a wrong name does not
    // leave the changed mapping behind.
    const QString name = comm.deviceName();
    qputenv(variable.constData(), saved);
    QCOMPARE(name, device);
}

void TestSerialComm::closeWaitsForTheKernelQueue_data()
{
    QTest::addColumn<int>("queued");
    QTest::addColumn<int>("bytesPerSecond");
    QTest::addColumn<int>("code");
    // 960 bytes at 9600,N,8,1 are one second of line; the UART below takes them at the line's rate.
    QTest::newRow("a UART that drains") << 960 << 960 << 0;
    // Nothing to wait for, but the close still has to look at the queue and at the transmitter
    // before it restores the settings.
    QTest::newRow("an empty UART") << 0 << 0 << 0;
    QTest::newRow("a UART that never drains") << 960 << 0 << int(err::WriteTimeout);
}

// The close must wait until the kernel's queue and the transmitter are empty before it puts the
// old settings back, because a change of speed would garble bytes still going out. The modelled
// UART writes each call to the log, and the test checks their order and the time taken.
void TestSerialComm::closeWaitsForTheKernelQueue()
{
    QFETCH(int, queued);
    QFETCH(int, bytesPerSecond);
    QFETCH(int, code);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    QStringList log;
    // Installed before the open, so that the port uses the model in place of the real kernel side
    // from the start.
    useSlowUart(comm, {queued, bytesPerSecond, 0, std::nullopt}, &log);
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QCOMPARE(comm.output(QByteArray("job")), 0);
    // The job has already left the component here, so the time measured below is spent on the
    // modelled kernel queue.
    QCOMPARE(pty.receive(3), QByteArray("job"));

    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    QCOMPARE(comm.setPortOpen(false), code);
    const qint64 took = clock.elapsed();
    QVERIFY(!comm.portOpen());

    // Restore, then close, each once and last; before them only looks at the queue and the transmitter.
    const qsizetype restore = log.indexOf(QStringLiteral("restore"));
    QVERIFY2(restore > 0, qPrintable(log.join(u',')));
    // mid() runs to the end of the log, so this also shows that no call comes after the close.
    QCOMPARE(log.mid(restore), (QStringList{QStringLiteral("restore"), QStringLiteral("close")}));
    const QStringList before = log.mid(0, restore);
    // Searches backwards for the last look at the queue; other calls may follow it in the log.
    qsizetype lastQueue = before.size() - 1;
    while (lastQueue >= 0 && !before[lastQueue].startsWith(QLatin1String("queue ")))
        --lastQueue;
    QVERIFY(lastQueue >= 0);
    // Ten bits a byte at 9600 baud: 960 * 10 * 1000 / 9600 = 1000 ms.
    const int lineMs = queued * 10 * 1000 / 9600;
    if (code == 0) {
        // The kernel's queue was empty, and the transmitter too, before the old settings came back.
        QCOMPARE(before[lastQueue], QStringLiteral("queue 0"));
        // The transmitter is asked last because an empty queue does not mean that the UART's FIFO
        // has been sent.
        QCOMPARE(before.last(), QStringLiteral("transmitter"));
        // A tenth is allowed for rounding and for time that passed before the clock started: at
        // least 900 of the 1000 ms.
        QVERIFY2(took >= lineMs * 9 / 10, qPrintable(QString::number(took)));
        QVERIFY(comm.lastFailureReason().isEmpty());
    } else {
        // Bounded by the line time of what was queued plus a margin; what is left is dropped, then restore.
        QCOMPARE(before.last(), QStringLiteral("discard output"));
        // The model took nothing, so the last look still finds all 960 bytes.
        QCOMPARE(before[lastQueue], QStringLiteral("queue %1").arg(queued));
        // No sooner than the line would have needed, and less than three seconds beyond it: from
        // 1000 up to 4000 ms.
        QVERIFY2(took >= lineMs && took < lineMs + 3000, qPrintable(QString::number(took)));
        QVERIFY(
            comm.lastFailureReason().startsWith(QStringLiteral("the line did not take the queued bytes")));
    }
    // The window's timers ran during the wait.
    if (queued > 0)
        QVERIFY2(ticks >= int(took / 10) / 2,
                 qPrintable(QStringLiteral("%1 ticks in %2 ms").arg(ticks).arg(took)));
}

// Bytes that came in while the port was closed belong to an earlier exchange and must not be read
// as the answer to the next one.
void TestSerialComm::staleInputDiscardedAtOpen()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    QCOMPARE(comm.setPortOpen(false), 0);
    // The device's late answer to the previous send, while the port is closed.
    pty.send("late");
    // Lets the late bytes reach the kernel's input queue before the open, where they have to be
    // dropped.
    QTest::qWait(50);
    QCOMPARE(comm.setPortOpen(true), 0);
    pty.send("new");
    // Had the old bytes been kept, the first three would read "lat".
    QCOMPARE(drainOneByOne(comm, 3), QByteArray("new"));
    // The old bytes must not turn up behind the new ones either.
    QTest::qWait(50);
    int count = -1;
    QCOMPARE(comm.inBufferCount(&count), 0);
    QCOMPARE(count, 0);
}

void TestSerialComm::inputErrorsMarkedAndUnmarked()
{
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,E,7,1"));
    QCOMPARE(comm.setPortOpen(true), 0);
    // Reads the flags through the slave descriptor. IGNPAR would drop bad bytes before they could
    // be marked, and ISTRIP would cut off the eighth bit, so both must be off. A failed check
    // returns from the lambda alone but still marks the test failed.
    const auto marking = [&] {
        termios t{};
        QVERIFY(::tcgetattr(pty.slave(), &t) == 0);
        QCOMPARE(t.c_iflag & (INPCK | PARMRK | IGNPAR | ISTRIP), tcflag_t(INPCK | PARMRK));
    };
    marking();
    // A change of parity while open keeps the checking on.
    QCOMPARE(comm.setSettings(QStringLiteral("9600,O,8,1")), 0);
    marking();
    // The kernel doubles a data byte FF under PARMRK; every value, FF among them, arrives as sent.
    QByteArray all = allByteValues() + QByteArray("\xff\xff\x00\xff", 4);
    // The tail FF FF 00 FF reaches the component as FF FF FF FF 00 FF FF. Undone pair by pair it
    // gives the bytes back; read from the wrong offset, FF 00 would look like an error mark.
    pty.send(all);
    QCOMPARE(drainOneByOne(comm, all.size()), all);
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialComm::lineReadBackAfterOpen_data()
{
    QTest::addColumn<int>("speed"); // what the device reports for 19200
    QTest::addColumn<int>("lines"); // -1 no modem lines; else bit 0 DTR, bit 1 RTS as the device reports
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    // Speed 0 leaves the model reporting the speed that was set.
    QTest::newRow("as set, no modem lines") << 0 << -1 << 0 << QString();
    QTest::newRow("as set, lines lowered") << 0 << 0 << 0 << QString();
    // 31 baud off 19200 is about 0.16 percent, which still lets both ends sample each bit
    // correctly; hardware dividers often cannot hit a rate exactly.
    QTest::newRow("rounded within a frame's tolerance") << 19231 << 0 << 0 << QString();
    // The device stayed at half the speed asked for. The open has to fail, since the bytes would
    // arrive unreadable.
    QTest::newRow("baud rate refused") << 9600 << 0 << int(err::BadSettings)
                                       << QStringLiteral("the device runs at 9600 baud instead of 19200");
    // Bit 0 is DTR. The link asks for both lines lowered, so a line reported as raised is a
    // failure.
    QTest::newRow("DTR stays raised")
        << 0 << 1 << int(err::DeviceIo) << QStringLiteral("the device keeps DTR raised");
    QTest::newRow("RTS stays raised")
        << 0 << 2 << int(err::DeviceIo) << QStringLiteral("the device keeps RTS raised");
}

// After the open has configured the line it reads speed and modem lines back, and a device that
// did not follow makes the open fail with a reason.
void TestSerialComm::lineReadBackAfterOpen()
{
    QFETCH(int, speed);
    QFETCH(int, lines);
    QFETCH(int, code);
    QFETCH(QString, reason);
    Pty pty;
    QVERIFY(pty.ok());
    SerialComm comm;
    QStringList log;
    SlowUart::Model model;
    model.speed = speed;
    // Left unset for -1, which models a device without modem lines; there is then nothing to
    // compare and the open succeeds.
    if (lines >= 0)
        model.lines = qv::SerialKernel::ModemLines{(lines & 1) != 0, (lines & 2) != 0};
    useSlowUart(comm, model, &log);
    configureAsLink(comm, QStringLiteral("19200,N,8,1"));
    QCOMPARE(comm.setPortOpen(true), code);
    QCOMPARE(comm.portOpen(), code == 0);
    QCOMPARE(comm.lastFailureReason(), reason);
    // A refused open has to clean up like a close: the old settings come back first, as the device
    // cannot be reached once it is closed.
    if (code != 0)
        QCOMPARE(log.mid(log.size() - 2), (QStringList{QStringLiteral("restore"), QStringLiteral("close")}));
    // Gives 0 also after the refused open: that failure was returned by the open itself and is not
    // kept for the close.
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialComm::notATerminalFailsAtOnce_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("reason");
    QTest::newRow("plain file") << "plain file" << int(err::PathFileAccess)
                                << QStringLiteral("not a serial device: a plain file");
    // Opening a FIFO for writing alone normally blocks until a reader comes, so this row also
    // shows that the open does not hang.
    QTest::newRow("FIFO without a reader")
        << "fifo" << int(err::PathFileAccess) << QStringLiteral("not a serial device: a FIFO");
    // A character device like a serial port, but without terminal settings, so the file type alone
    // is not enough to tell them apart.
    QTest::newRow("/dev/null") << "/dev/null" << int(err::PathFileAccess)
                               << QStringLiteral(
                                      "not a serial device: a character device without a serial line");
    QTest::newRow("directory") << "directory" << int(err::PathFileAccess) << QStringLiteral("is a directory");
    QTest::newRow("missing") << "missing" << int(err::FileNotFound)
                             << QStringLiteral("no such file or directory");
    // A missing path under /dev is worded as a missing device, unlike the missing file in the row
    // above.
    QTest::newRow("missing device") << "/dev/ttyQV-missing" << int(err::FileNotFound)
                                    << QStringLiteral("no such device");
}

// Goes beyond the code and checks the reason shown to the user, which names what was found at the
// path instead of a serial line.
void TestSerialComm::notATerminalFailsAtOnce()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QString path = dir.filePath(QStringLiteral("ttyX"));
    // A kind that begins with a slash is itself the path to open; the others name something to
    // create in the temporary folder.
    if (kind.startsWith(u'/')) {
        path = kind;
    } else if (kind == u"plain file") {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("not a line");
    } else if (kind == u"fifo") {
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
    } else if (kind == u"directory") {
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("ttyX")));
    }
    qputenv("QUORVANE_COM2", path.toLocal8Bit());
    SerialComm comm;
    QCOMPARE(comm.setCommPort(2), 0);
    const int got = comm.setPortOpen(true);
    // Removed before the comparisons, so that a failing one does not leave COM2 mapped to this
    // path.
    qunsetenv("QUORVANE_COM2");
    QCOMPARE(got, code);
    QCOMPARE(comm.lastFailureReason(), reason);
    QVERIFY(!comm.portOpen());
    QCOMPARE(comm.setPortOpen(false), 0);
}

// Runs with a QCoreApplication: timers and notifications need an event loop, but no display is
// required.
QTEST_GUILESS_MAIN(TestSerialComm)
#include "tst_serialcomm.moc"
