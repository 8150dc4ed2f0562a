#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <atomic>
#include <cerrno>
#include <chrono>
#include <mutex>
#include <thread>

// system
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

// A pseudo-terminal standing in for COM1 whose far end a thread of its own reads as fast as bytes come, so
// that the window's thread never has to.
class DrainedLine
{
public:
    DrainedLine()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        path_ = QString::fromLocal8Bit(name);
        ::fcntl(master_, F_SETFD, FD_CLOEXEC);
        ::fcntl(slave_, F_SETFD, FD_CLOEXEC);
        reader_ = std::thread([this] {
            char buffer[65536];
            pollfd p{master_, POLLIN, 0};
            while (!stop_) {
                if (::poll(&p, 1, 20) <= 0)
                    continue;
                const ssize_t n = ::read(master_, buffer, sizeof buffer);
                if (n > 0) {
                    const std::lock_guard<std::mutex> lock(mutex_);
                    received_.append(buffer, n);
                } else if (n < 0 && errno != EINTR && errno != EAGAIN) {
                    // No one has the slave open but the test: the line idles.
                    std::this_thread::sleep_for(std::chrono::milliseconds(5));
                }
            }
        });
    }
    ~DrainedLine()
    {
        stop_ = true;
        if (reader_.joinable())
            reader_.join();
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    DrainedLine(const DrainedLine&) = delete;
    DrainedLine& operator=(const DrainedLine&) = delete;

    [[nodiscard]] bool isValid() const { return !path_.isEmpty(); }
    [[nodiscard]] QString path() const { return path_; }
    [[nodiscard]] qsizetype size() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return received_.size();
    }
    [[nodiscard]] QByteArray received() const
    {
        const std::lock_guard<std::mutex> lock(mutex_);
        return received_;
    }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
    std::thread reader_;
    std::atomic<bool> stop_ = false;
    mutable std::mutex mutex_;
    QByteArray received_;
};
