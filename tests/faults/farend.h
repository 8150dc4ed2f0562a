#pragma once

// support
#include "support/testpty.h"

// Qt
#include <QByteArray>

// std
#include <atomic>
#include <cerrno>
#include <chrono>
#include <thread>

// system
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

// The far end of a pseudo-terminal that stands in for COM1. The device vanishes when the master closes.
//
// The master is closed by the window's thread (vanish) or by a thread of its own (vanishAfter,
// streamThenVanish): the second serves waits that do not yield, and streams the window's thread must read.
class FarEnd : public qv::test::TestPty
{
public:
    FarEnd() : TestPty(NonBlockingMaster | CloseOnExec) {}
    ~FarEnd()
    {
        stopStream();
        join();
    }
    FarEnd(const FarEnd&) = delete;
    FarEnd& operator=(const FarEnd&) = delete;

    [[nodiscard]] bool vanished() const { return vanished_; }

    void drain()
    {
        if (!vanished_)
            TestPty::drain();
    }
    // The far end stops reading and the line is filled to the brim from the slave's side: the program's
    // writes wait from now on.
    qsizetype stopReadingAndFill()
    {
        stopDraining();
        return TestPty::stopReadingAndFill();
    }

    // The device goes away now.
    void vanish()
    {
        stopDraining();
        join();
        closeMaster();
    }
    // The device goes away after delayMs, closed by a thread: for a wait of the program that does not yield.
    void vanishAfter(int delayMs)
    {
        stopDraining();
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
        stopDraining();
        join();
        stop_ = false;
        thread_ = std::thread([this, chunk, chunksPerSecond] {
            const int flags = ::fcntl(master(), F_GETFL);
            ::fcntl(master(), F_SETFL, flags & ~O_NONBLOCK);
            while (!stop_) {
                if (::write(master(), chunk.constData(), static_cast<size_t>(chunk.size())) <= 0)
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
        stopDraining();
        join();
        stop_ = false;
        thread_ = std::thread([this, chunk, chunksPerSecond] {
            pollfd p{master(), POLLOUT, 0};
            while (!stop_) {
                const ssize_t n = ::write(master(), chunk.constData(), static_cast<size_t>(chunk.size()));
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
        stopDraining();
        join();
        thread_ = std::thread([this, bytes] {
            pollfd p{master(), POLLOUT, 0};
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::write(master(), bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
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

private:
    void closeMaster()
    {
        vanished_ = true;
        TestPty::closeMaster();
    }
    void join()
    {
        if (thread_.joinable())
            thread_.join();
    }

    std::thread thread_;
    std::atomic<bool> stop_ = false;
    std::atomic<bool> vanished_ = false;
};
