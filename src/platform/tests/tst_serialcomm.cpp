/*
 * Drives SerialComm against a pseudo-terminal, so the round trip needs no serial hardware. Pty
 * publishes its slave path in an environment variable, the component opens that path as port 1,
 * and the test writes and reads on the master side. The Pty must therefore exist before the port
 * is configured and opened. Both ends are served from the test's thread, which is why waiting for
 * output also runs the event loop.
 */
#include "errorcodes.h"
#include "serialcomm.h"

#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <fcntl.h>
#include <mutex>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <vector>

using qv::SerialComm;
namespace err = qv::err;

namespace
{

// A pseudo-terminal standing in for the line: the component opens the slave path (as COM1), the test
// plays the device on the master side.
class Pty
{
public:
    // If openpty fails, both descriptors stay -1 and the environment variable is not touched; the
    // test has to check ok() before going on.
    Pty()
    {
        char name[128] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        path_ = QString::fromLocal8Bit(name);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // Has to be set before the component looks up port 1; the test confirms the mapping by
        // comparing deviceName() with path().
        qputenv("QUORVANE_COM1", path_.toLocal8Bit());
    }
    // The slave stays open here for the object's whole life, so the line does not hang up when the
    // component closes its own descriptor.
    ~Pty()
    {
        closeMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    // A copy would close the same two descriptors a second time.
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    [[nodiscard]] bool ok() const { return master_ >= 0; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] int slave() const { return slave_; }
    // Resetting to -1 makes a second call, or the later destructor, do nothing; ok() is false from
    // then on.
    void closeMaster()
    {
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    // The other end sends.
    void send(const QByteArray& bytes) const
    {
        // The master is non-blocking, so a write may take part of the bytes or none. The loop
        // continues from `done` and retries on EAGAIN and EINTR; another error ends the sending
        // without a report.
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    }
    // Everything that reached the other end within the wait.
    [[nodiscard]] QByteArray receive(qsizetype expected, int waitMs = 3000) const
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        // Stops at the expected count or at the timeout, so a short result means that time ran
        // out. One read takes up to 4096 bytes, so the result can also be longer than expected.
        while (got.size() < expected && clock.elapsed() < waitMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
            }
            // Lets the component's queued events and notifiers run on this thread between the 20
            // ms polls.
            QCoreApplication::processEvents();
        }
        return got;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};

// Reads the master side on a thread of its own, at most `chunk` bytes every `pauseUs`.
class SlowReader
{
public:
    SlowReader(int fd, int chunk, int pauseUs)
        : thread_([this, fd, chunk, pauseUs] {
              std::vector<char> buffer(static_cast<size_t>(chunk));
              while (!stop_) {
                  pollfd p{fd, POLLIN, 0};
                  // The 5 ms limit makes the loop look at `stop_` again even when no data come, so
                  // finish() does not hang on a silent line.
                  if (::poll(&p, 1, 5) > 0 && (p.revents & POLLIN)) {
                      const ssize_t n = ::read(fd, buffer.data(), buffer.size());
                      if (n > 0) {
                          std::lock_guard lock(mutex_);
                          got_.append(buffer.data(), n);
                      }
                  }
                  if (pauseUs > 0)
                      ::usleep(useconds_t(pauseUs));
              }
          })
    {
    }
    ~SlowReader() { finish(); }
    void finish()
    {
        stop_ = true;
        // Makes finish() repeatable: after an explicit call, the destructor finds nothing left to
        // join.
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
    // Declared last so that the mutex, the buffer and the flag are constructed before the thread
    // starts using them.
    std::thread thread_;
};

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
    // A failing QCOMPARE returns from this helper, not from the test that called it.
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

} // namespace

class TstSerialComm : public QObject
{
    Q_OBJECT
private slots:
    void openOutputInputRoundTrip();
};

void TstSerialComm::openOutputInputRoundTrip()
{
    Pty pty;
    QVERIFY(pty.ok());
    // Declared after the Pty, so it is destroyed first, while the line still exists.
    SerialComm comm;
    configureAsLink(comm, QStringLiteral("9600,N,8,1"));
    QCOMPARE(comm.deviceName(), pty.path());
    QCOMPARE(comm.setPortOpen(true), 0);
    QVERIFY(comm.portOpen());
    const QByteArray all = allByteValues();
    // One byte per call, covering values a terminal would normally treat specially, such as CR,
    // LF, XON and XOFF; a line not in raw mode would change or swallow some.
    for (char c : all)
        QCOMPARE(comm.output(QByteArray(1, c)), 0);
    QCOMPARE(pty.receive(256), all);

    // Attached before the bytes are sent, so that an early signal is counted too.
    QSignalSpy spy(&comm, &SerialComm::OnComm);
    pty.send("AB");
    QVERIFY(spy.wait(2000));
    int count = 0;
    QCOMPARE(comm.inBufferCount(&count), 0);
    // The signal may come after "A" alone has arrived, so the count can be 1 or 2.
    QVERIFY(count >= 1);
    QCOMPARE(comm.setPortOpen(false), 0);
}

QTEST_GUILESS_MAIN(TstSerialComm)
#include "tst_serialcomm.moc"
