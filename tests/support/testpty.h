#pragma once

// Qt
#include <QByteArray>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>

// std
#include <cerrno>
#include <memory>

// system
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace qv::test
{

// A pseudo-terminal standing in for a serial line: the program opens path() (the slave), the test plays the
// device on the master side. The test keeps the slave open as well, so that the master sees no hang-up while
// the program opens and closes its side; the device goes away when the master closes.
class TestPty
{
public:
    enum Option {
        Blocking = 0,
        NonBlockingMaster = 1 << 0, // reads and writes on the master return at once
        CloseOnExec = 1 << 1,       // a program the test starts must not hold the line's ends too
    };

    explicit TestPty(int options = Blocking)
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
            master_ = slave_ = -1;
            return;
        }
        path_ = QString::fromLocal8Bit(name);
        if (options & NonBlockingMaster)
            ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        if (options & CloseOnExec) {
            ::fcntl(master_, F_SETFD, FD_CLOEXEC);
            ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        }
    }
    ~TestPty()
    {
        closeMaster();
        if (slave_ >= 0)
            ::close(slave_);
    }
    TestPty(const TestPty&) = delete;
    TestPty& operator=(const TestPty&) = delete;

    [[nodiscard]] bool isValid() const { return !path_.isEmpty(); }
    [[nodiscard]] bool ok() const { return master_ >= 0; }
    [[nodiscard]] const QString& path() const { return path_; }
    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] int slave() const { return slave_; }

    // COM1 opens this line from now on.
    void pointCom1Here() const { qputenv("QUORVANE_COM1", path_.toLocal8Bit()); }

    // The device goes away: the far end closes.
    void closeMaster()
    {
        notifier_.reset();
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }

    // The other end sends everything, waiting for room as needed.
    void send(const QByteArray& bytes) const
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t n = ::write(master_, bytes.constData() + done, size_t(bytes.size() - done));
            if (n > 0)
                done += n;
            else if (n < 0 && errno != EAGAIN && errno != EINTR)
                return;
        }
    }
    // Everything that reached the other end within the wait; events are processed meanwhile.
    [[nodiscard]] QByteArray receive(qsizetype expected, int waitMs = 3000) const
    {
        QByteArray got;
        QElapsedTimer clock;
        clock.start();
        while (got.size() < expected && clock.elapsed() < waitMs) {
            pollfd p{master_, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && (p.revents & POLLIN)) {
                char buffer[4096];
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0)
                    got.append(buffer, n);
            }
            QCoreApplication::processEvents();
        }
        return got;
    }

    // Whatever the program writes is read into `received` by the event loop (needs a non-blocking master).
    void startDraining()
    {
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    void stopDraining() { notifier_.reset(); }
    void drain()
    {
        char buffer[4096];
        while (master_ >= 0) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }
    // The far end stops reading and the line is filled to the brim from the slave's side: the program's
    // writes wait from now on. Returns how many bytes the line took.
    qsizetype stopReadingAndFill()
    {
        if (notifier_)
            notifier_->setEnabled(false);
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        qsizetype filled = 0;
        const char byte = 'f';
        while (::write(slave_, &byte, 1) == 1)
            ++filled;
        ::fcntl(slave_, F_SETFL, flags);
        return filled;
    }
    void resumeReading()
    {
        if (notifier_)
            notifier_->setEnabled(true);
        drain();
    }

    QByteArray received;

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

} // namespace qv::test
