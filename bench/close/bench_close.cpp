// The time PortOpen = false takes with 0, 512 and 4096 bytes queued at 115200 baud, and the longest a 10 ms
// timer of the window's thread waited meanwhile. On a pseudo-terminal whose far end reads at the line's
// pace (a pty has no kernel queue of its own: its buffer takes the bytes at once), and on a UART modelled
// over it whose kernel queue holds the bytes and drains at 11,520 bytes/s.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// support
#include "support/slowuart.h"
#include "support/testpty.h"

// Qt
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

// std
#include <atomic>
#include <cstdio>
#include <thread>

// system
#include <poll.h>
#include <unistd.h>

namespace
{

constexpr int kBytesPerSecond = 11520; // 115200 baud, 8N1

struct Figures {
    qint64 closeMs = -1;
    qint64 maxStallMs = 0;
    int code = 0;
};

Figures measure(int queued, bool modelledUart)
{
    qv::test::TestPty pty(qv::test::TestPty::NonBlockingMaster);
    pty.pointCom1Here();
    // The far end reads at the line's pace: 64 bytes every 5.6 ms.
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        char buffer[64];
        while (!stop) {
            pollfd p{pty.master(), POLLIN, 0};
            if (::poll(&p, 1, 5) > 0) [[maybe_unused]]
                const ssize_t drained = ::read(pty.master(), buffer, sizeof buffer);
            ::usleep(1000000 * sizeof buffer / kBytesPerSecond);
        }
    });

    Figures f;
    {
        qv::SerialComm comm;
        QStringList log;
        if (modelledUart)
            qv::test::useSlowUart(comm, {queued, kBytesPerSecond, 0, std::nullopt}, &log);
        (void)comm.setSettings(QStringLiteral("115200,N,8,1"));
        (void)comm.setOutBufferSize(4096);
        if (comm.setPortOpen(true) != 0)
            return f;
        (void)comm.output(QByteArray(queued, 'q'));

        QElapsedTimer sinceTick;
        QTimer timer;
        QObject::connect(&timer, &QTimer::timeout, [&] {
            f.maxStallMs = std::max(f.maxStallMs, sinceTick.elapsed() - 10);
            sinceTick.restart();
        });
        timer.start(10);
        sinceTick.start();
        QElapsedTimer clock;
        clock.start();
        f.code = comm.setPortOpen(false);
        f.closeMs = clock.elapsed();
        f.maxStallMs = std::max(f.maxStallMs, sinceTick.elapsed() - 10);
    }
    stop = true;
    reader.join();
    return f;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qint64 worstStall = 0;
    bool failed = false;
    for (const bool uart : {false, true}) {
        for (const int queued : {0, 512, 4096}) {
            const Figures f = measure(queued, uart);
            std::printf("close_ms_%s_%d=%lld\n", uart ? "uart" : "pty", queued,
                        static_cast<long long>(f.closeMs));
            worstStall = std::max(worstStall, f.maxStallMs);
            failed = failed || f.closeMs < 0 || f.code != qv::err::Ok;
        }
    }
    std::printf("close_max_stall_ms=%lld\n", static_cast<long long>(std::max<qint64>(worstStall, 0)));
    return failed ? 1 : 0;
}
