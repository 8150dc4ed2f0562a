#pragma once

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <pty.h>
#include <thread>
#include <unistd.h>

// The far end of a pseudo-terminal that stands in for COM1: the program opens path(), the test holds the
// master. The test keeps the slave open as well, so that the master sees no hang-up while the program opens
// and closes its side. The device vanishes when the master closes.
//
// The master is closed by the window's thread (vanish) or by a thread of its own (vanishAfter,
// streamThenVanish): the second serves waits that do not yield, and streams the window's thread must read.
class FarEnd
{
public:
    FarEnd()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        path_ = QString::fromLocal8Bit(name);
        ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
        // A program the test starts must not hold the line's ends too.
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
    }
    ~FarEnd()
    {
        stopStream();
        join();
        notifier_.reset();
        if (master_ >= 0)
            ::close(master_);
        if (slave_ >= 0)
            ::close(slave_);
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    [[nodiscard]] bool isValid() const { return !path_.isEmpty(); }
    [[nodiscard]] QString path() const { return path_; }
    [[nodiscard]] bool vanished() const { return vanished_; }

    // Whatever the program writes is read into received by the window's thread, during its yields.
    void startDraining()
    {
        notifier_ = std::make_unique<QSocketNotifier>(master_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { drain(); });
    }
    void drain()
    {
        char buffer[4096];
        while (master_ >= 0 && !vanished_) {
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0)
                received.append(buffer, n);
            else if (!(n < 0 && errno == EINTR))
                break;
        }
    }

    // The far end stops reading and the line is filled to the brim from the slave's side: the program's
    // writes wait from now on.
    qsizetype stopReadingAndFill()
    {
        notifier_.reset();
        const int flags = ::fcntl(slave_, F_GETFL);
        ::fcntl(slave_, F_SETFL, flags | O_NONBLOCK);
        qsizetype filled = 0;
        const char byte = 'f';
        while (::write(slave_, &byte, 1) == 1)
            ++filled;
        ::fcntl(slave_, F_SETFL, flags);
        return filled;
    }

    // The device goes away now.
    void vanish()
    {
        notifier_.reset();
        join();
        closeMaster();
    }
    // The device goes away after delayMs, closed by a thread: for a wait of the program that does not yield.
    void vanishAfter(int delayMs)
    {
        notifier_.reset();
        join();
        thread_ = std::thread([this, delayMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(delayMs));
            closeMaster();
        });
    }
    // A thread writes chunk after chunk into the line until stopStream(), then the device goes away in the
    // middle of the stream. A pty takes bytes at memory speed; chunksPerSecond, when given, paces the chunks
    // as a real line would.
    void streamThenVanish(const QByteArray& chunk, int chunksPerSecond = 0)
    {
        notifier_.reset();
        join();
        stop_ = false;
        thread_ = std::thread([this, chunk, chunksPerSecond] {
            const int flags = ::fcntl(master_, F_GETFL);
            ::fcntl(master_, F_SETFL, flags & ~O_NONBLOCK);
            while (!stop_) {
                if (::write(master_, chunk.constData(), static_cast<size_t>(chunk.size())) <= 0)
                    break;
                if (chunksPerSecond > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(1000000 / chunksPerSecond));
            }
            closeMaster();
        });
    }
    // The same stream, but the device stays: for a window that closes while the bytes keep coming.
    void stream(const QByteArray& chunk, int chunksPerSecond = 0)
    {
        notifier_.reset();
        join();
        stop_ = false;
        thread_ = std::thread([this, chunk, chunksPerSecond] {
            pollfd p{master_, POLLOUT, 0};
            while (!stop_) {
                const ssize_t n = ::write(master_, chunk.constData(), static_cast<size_t>(chunk.size()));
                if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                if (n < 0)
                    ::poll(&p, 1, 20);
                else if (chunksPerSecond > 0)
                    std::this_thread::sleep_for(std::chrono::microseconds(1000000 / chunksPerSecond));
            }
        });
    }
    // A thread writes bytes into the line, all of them, as soon as the line takes them.
    void send(const QByteArray& bytes)
    {
        notifier_.reset();
        join();
        thread_ = std::thread([this, bytes] {
            pollfd p{master_, POLLOUT, 0};
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
                if (n > 0)
                    done += n;
                else if (n < 0 && errno != EAGAIN && errno != EINTR)
                    break;
                else
                    ::poll(&p, 1, 20);
            }
        });
    }
    // Safe from the window's thread while it drains the line.
    void stopStream() { stop_ = true; }

    QByteArray received;

private:
    void closeMaster()
    {
        vanished_ = true;
        if (master_ >= 0)
            ::close(master_);
        master_ = -1;
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::unique_ptr<QSocketNotifier> notifier_;
    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> vanished_ = false;
};
