// The real program under Xvfb in keep-open mode with a device that streams faster than the dump is drawn, so
// that a receive event is always running: a user clicks Save (the box opens inside that event) and later
// Printing with a long script (the send runs inside it). The line goes on being read all the while: the
// device is not held back for as long as the box or the send lasts. Afterwards every byte stands in the dump,
// once and in order (read back from the dump saved through the same window), and the send reached the line
// whole.
// e2e
#include "e2e/usersession.h"

// Qt
#include <QElapsedTimer>
#include <QFile>

// std
#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

// system
#include <poll.h>
#include <unistd.h>

namespace
{

// The device's stream: a byte sequence that shows a lost, doubled or moved byte anywhere.
char streamByte(qint64 i)
{
    return static_cast<char>((i * 7 + (i >> 8) * 13 + (i >> 17)) & 0xff);
}

// A MiB at the dump's pace is most of a second; the box and the send come while it runs.
constexpr qint64 kStream = qint64(12) << 20;
// The send: "41 " a byte, about three seconds' walk.
constexpr int kScriptBytes = 300000;

// The far end of the pseudo-terminal: writes a stream as fast as the line takes it, and reads whatever the
// program sends, both at once.
class Device
{
public:
    explicit Device(int master) : master_(master)
    {
        thread_ = std::thread([this] { run(); });
    }
    ~Device()
    {
        quit_ = true;
        thread_.join();
    }
    Device(const Device&) = delete;
    Device& operator=(const Device&) = delete;

    void stream(qint64 from, qint64 count)
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        next_ = from;
        end_ = from + count;
        streamed_ = 0;
    }
    [[nodiscard]] qint64 streamed() const { return streamed_; }
    [[nodiscard]] qint64 sentCount()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return sent_.size();
    }
    [[nodiscard]] QByteArray sent()
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return sent_;
    }

private:
    void run()
    {
        char chunk[4096];
        while (!quit_) {
            qint64 at = 0;
            qint64 end = 0;
            {
                const std::lock_guard<std::mutex> lock(mutex_);
                at = next_;
                end = end_;
            }
            pollfd p{master_, short(POLLIN | (at < end ? POLLOUT : 0)), 0};
            if (::poll(&p, 1, 20) <= 0)
                continue;
            if (p.revents & POLLIN) {
                const ssize_t n = ::read(master_, chunk, sizeof chunk);
                if (n > 0) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    sent_.append(chunk, n);
                }
            }
            if ((p.revents & POLLOUT) && at < end) {
                const qint64 n = std::min<qint64>(sizeof chunk, end - at);
                for (qint64 i = 0; i < n; ++i)
                    chunk[i] = streamByte(at + i);
                const ssize_t w = ::write(master_, chunk, size_t(n));
                if (w > 0) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    next_ += w;
                    streamed_ += w;
                }
            }
        }
    }

    int master_;
    std::thread thread_;
    std::atomic<bool> quit_{false};
    std::mutex mutex_;
    qint64 next_ = 0;
    qint64 end_ = 0;
    std::atomic<qint64> streamed_{0};
    QByteArray sent_;
};

} // namespace

class E2EReceive : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void lineIsReadWhileABoxOrASendRunsInsideAReceiveEvent();

private:
    void click(int leftTwips, int topTwips, int button = 1) { x_.click(leftTwips, topTwips, button); }
    void shot(const QString& name) { x_.shot(QStringLiteral(QV_SHOT_DIR), name); }
    [[nodiscard]] QString filePath(const QString& name) const { return session_.work().filePath(name); }
    [[nodiscard]] bool waitForWindow(const QString& name, bool shown, int timeoutMs);
    // The dump as the window saves it, read back as bytes; a malformed line fails.
    [[nodiscard]] QByteArray savedDump();

    UserSession session_{UserSession::NonBlockingMaster};
    XSession& x_ = session_.x();
};

void E2EReceive::initTestCase()
{
    const QString missing = session_.prepare();
    QVERIFY2(missing.isEmpty(), qPrintable(missing));

    // The data folder holds only the long script, the first entry of the file list.
    QVERIFY(QDir(session_.work().path()).mkdir(QStringLiteral("데이타")));
    QFile script(filePath(QStringLiteral("데이타/long.txt")));
    QVERIFY(script.open(QIODevice::WriteOnly));
    QByteArray text;
    for (int i = 0; i < kScriptBytes; ++i)
        text += i % 25 == 24 ? "41\r\n" : "41 ";
    QVERIFY(script.write(text) == text.size());
}

void E2EReceive::cleanupTestCase()
{
    session_.end();
}

bool E2EReceive::waitForWindow(const QString& name, bool shown, int timeoutMs)
{
    QElapsedTimer clock;
    clock.start();
    do {
        const QString found =
            x_.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), name})
                .trimmed();
        if (found.isEmpty() != shown)
            return true;
        QThread::msleep(50);
    } while (clock.elapsed() < timeoutMs);
    return false;
}

QByteArray E2EReceive::savedDump()
{
    const QString path = filePath(QStringLiteral("dump.txt"));
    QFile::remove(path);
    click(120 + 3500, 6480 + 1400); // the lower pane is the one saved
    click(5880 + 667, 3720 + 247);
    if (!waitForWindow(QStringLiteral("입력창의 텍스트를 저장 합니다"), true, 10000))
        return "(no save box)";
    QThread::msleep(500);
    x_.xdo({QStringLiteral("type"), QStringLiteral("--delay"), QStringLiteral("20"), path});
    x_.xdo({QStringLiteral("key"), QStringLiteral("Return")});
    if (!waitForWindow(QStringLiteral("입력창의 텍스트를 저장 합니다"), false, 10000))
        return "(the save box stays)";
    QFile file(path);
    QElapsedTimer clock;
    clock.start();
    while (!file.exists() && clock.elapsed() < 10000)
        QThread::msleep(100);
    if (!file.open(QIODevice::ReadOnly))
        return "(nothing saved)";
    QByteArray bytes;
    const QList<QByteArray> lines = file.readAll().split('\n');
    for (qsizetype k = 0; k < lines.size(); ++k) {
        QByteArray line = lines.at(k);
        if (line.endsWith('\r'))
            line.chop(1);
        if (line.isEmpty() && k == lines.size() - 1)
            break;
        const qsizetype n = line.size() - 59;
        if (n < 1 || n > 16 || line.left(8).toLongLong() != k + 1)
            return "(malformed line " + QByteArray::number(k + 1) + ": " + line.left(80) + ")";
        bytes += QByteArray::fromHex(line.mid(10, 3 * n - 1));
    }
    return bytes;
}

void E2EReceive::lineIsReadWhileABoxOrASendRunsInsideAReceiveEvent()
{
    const QString failure = session_.launch(QStringLiteral(QV_PROGRAM), QStringLiteral(QV_SHOT_DIR));
    QVERIFY2(failure.isEmpty(), qPrintable(failure));
    Device device(session_.master());

    // Keep-open at 115200 baud (a pty moves bytes at memory speed whatever the rate); the lower pane chosen.
    click(960 + 127, 25 + 97);
    QThread::msleep(500);
    click(120 + 3500, 6480 + 1400);

    // A box inside the running receive event: the stream goes on while it is open.
    device.stream(0, kStream);
    QThread::msleep(150);
    x_.clickNow(5880 + 667, 3720 + 247);
    const qint64 atBox = device.streamed();
    QVERIFY2(atBox > 0 && atBox < kStream,
             qPrintable(
                 QStringLiteral("%1 bytes streamed when Save was clicked: no receive event ran").arg(atBox)));
    QVERIFY2(waitForWindow(QStringLiteral("입력창의 텍스트를 저장 합니다"), true, 10000), "no save box");
    QElapsedTimer clock;
    clock.start();
    while (device.streamed() < kStream && clock.elapsed() < 15000)
        QThread::msleep(50);
    shot(QStringLiteral("receive-01-box-over-stream"));
    QVERIFY2(device.streamed() == kStream,
             qPrintable(QStringLiteral("with the box open the line took %1 bytes in %2 ms, then nothing more")
                            .arg(device.streamed() - atBox)
                            .arg(clock.elapsed())));
    x_.xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    QVERIFY(waitForWindow(QStringLiteral("입력창의 텍스트를 저장 합니다"), false, 10000));

    // A send inside the running receive event: the stream goes on while the script walks.
    x_.doubleClick(3720 + 600, 4320 + 120);
    QThread::msleep(1500); // the dump of the first stream ends, the script is loaded
    device.stream(kStream, kStream);
    QThread::msleep(150);
    x_.clickNow(120 + 667, 3720 + 247);
    const qint64 atSend = device.streamed();
    QVERIFY2(
        atSend > 0 && atSend < kStream,
        qPrintable(
            QStringLiteral("%1 bytes streamed when Printing was clicked: no receive event ran").arg(atSend)));
    clock.restart();
    while (device.streamed() < kStream && device.sentCount() < kScriptBytes && clock.elapsed() < 30000)
        QThread::msleep(20);
    shot(QStringLiteral("receive-02-send-over-stream"));
    QVERIFY2(device.streamed() == kStream,
             qPrintable(QStringLiteral("while the send ran (%1 of %2 bytes out) the line took only %3 bytes")
                            .arg(device.sentCount())
                            .arg(kScriptBytes)
                            .arg(device.streamed() - atSend)));
    clock.restart();
    while (device.sentCount() < kScriptBytes && clock.elapsed() < 30000)
        QThread::msleep(50);
    QCOMPARE(device.sent(), QByteArray(kScriptBytes, 'A'));

    // Every byte of both streams in the dump, once and in order.
    QThread::msleep(2000);
    const QByteArray dump = savedDump();
    shot(QStringLiteral("receive-03-saved"));
    QCOMPARE(dump.size(), 2 * kStream);
    for (qint64 i = 0; i < dump.size(); ++i) {
        if (dump.at(i) != streamByte(i))
            QFAIL(qPrintable(QStringLiteral("dump byte %1 is %2, not %3")
                                 .arg(i)
                                 .arg(quint8(dump.at(i)))
                                 .arg(quint8(streamByte(i)))));
    }
    ::kill(static_cast<pid_t>(session_.app().processId()), SIGTERM);
    QThread::msleep(1000);
    x_.xdo({QStringLiteral("key"), QStringLiteral("Escape")});
    session_.app().waitForFinished(10000);
}

QTEST_GUILESS_MAIN(E2EReceive)
#include "tst_e2ereceive.moc"
