// The check command's pace: check_steps_per_s, 1,000 send/expect pairs (one byte each way) through the real
// port (serial component on a pseudo-terminal) against a far end that answers each byte at once, the median
// of five runs; check_ceiling_steps_per_s, the same 1,000 round trips on the same pseudo-terminal and far end
// by a plain blocking write and read loop, what the line itself allows, and check_steps_of_ceiling, the one
// over the other; check_start_ms, from starting the quorvane process to the first byte reaching the far end,
// the median of nine starts; and check_flood_peak_bytes_per_byte, what a quorvane check process holds at its
// peak beyond a run against a silent device, for each byte a device floods it with during a wait of 5 s;
// and tcp_roundtrip_ms, tcp_roundtrip_ms_window (tcproundtrip.h).

// check
#include "check/checkfile.h"
#include "check/checkrunner.h"
#include "check/portdevice.h"

// support
#include "support/testpty.h"

// the round trips over tcp://
#include "tcproundtrip.h"

// Qt
#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

// std
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

// system
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

extern char** environ;

namespace
{

constexpr int kPairs = 1000;

// Answers every byte with itself as soon as it arrives; notes when the first one came.
class EchoFarEnd
{
public:
    EchoFarEnd() : pty_(qv::test::TestPty::NonBlockingMaster | qv::test::TestPty::CloseOnExec)
    {
        thread_ = std::thread([this] {
            char buffer[4096];
            while (!stop_) {
                pollfd p{pty_.master(), POLLIN, 0};
                if (::poll(&p, 1, 5) <= 0)
                    continue;
                const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
                if (n <= 0)
                    continue;
                if (!seen_.exchange(true))
                    firstNs_ = clock_.nsecsElapsed();
                ssize_t done = 0;
                while (done < n) {
                    const ssize_t w = ::write(pty_.master(), buffer + done, size_t(n - done));
                    if (w > 0)
                        done += w;
                }
            }
        });
    }
    ~EchoFarEnd()
    {
        stop_ = true;
        thread_.join();
    }
    [[nodiscard]] QString path() const { return pty_.path(); }
    // Starts the clock the first byte is measured on.
    void arm()
    {
        seen_ = false;
        clock_.start();
    }
    // Nanoseconds from arm() to the first byte; -1 while none came.
    [[nodiscard]] qint64 firstNs() const { return seen_ ? firstNs_.load() : -1; }

private:
    qv::test::TestPty pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> seen_{false};
    std::atomic<qint64> firstNs_{0};
    QElapsedTimer clock_;
};

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

QByteArray pairsFile()
{
    QByteArray text;
    for (int i = 0; i < kPairs; ++i) {
        const QByteArray hex = QByteArray::number(0x20 + i % 0x5F, 16);
        text += "send " + hex + "\nexpect " + hex + " within 1s\n";
    }
    return text;
}

double stepsPerSecond(const EchoFarEnd& echo)
{
    qputenv("QUORVANE_COM1", echo.path().toLocal8Bit());
    QString error;
    const auto file = qv::check::CheckFile::read(QStringLiteral("pairs.check"), pairsFile(), &error);
    if (!file) {
        std::fprintf(stderr, "bench_check: %s\n", qPrintable(error));
        return -1;
    }
    std::vector<double> rates;
    for (int round = 0; round < 5; ++round) {
        qv::check::CheckRunner runner(
            [](const QString& port) { return std::make_unique<qv::check::PortDevice>(port, nullptr); },
            false);
        QElapsedTimer clock;
        clock.start();
        const qv::check::FileResult result = runner.run(*file);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        if (result.count(qv::check::StepResult::Outcome::Pass) != kPairs) {
            std::fprintf(stderr, "bench_check: only %d of %d pairs passed\n",
                         result.count(qv::check::StepResult::Outcome::Pass), kPairs);
            return -1;
        }
        rates.push_back(kPairs / seconds);
    }
    return median(rates);
}

// The same round trips without the check: the pseudo-terminal opened raw, a byte written, its echo read
// back blocking, a thousand times; the median of five runs.
double ceilingStepsPerSecond(const EchoFarEnd& echo)
{
    const int fd = ::open(echo.path().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    termios raw{};
    ::tcgetattr(fd, &raw);
    ::cfmakeraw(&raw);
    raw.c_cc[VMIN] = 1;
    raw.c_cc[VTIME] = 0;
    ::tcsetattr(fd, TCSANOW, &raw);
    std::vector<double> rates;
    for (int round = 0; round < 5; ++round) {
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < kPairs; ++i) {
            const char byte = char(0x20 + i % 0x5F);
            char back = 0;
            if (::write(fd, &byte, 1) != 1 || ::read(fd, &back, 1) != 1 || back != byte) {
                ::close(fd);
                return -1;
            }
        }
        rates.push_back(kPairs / (double(clock.nsecsElapsed()) / 1e9));
    }
    ::close(fd);
    return median(rates);
}

// Writes as fast as the line takes it until stopped; counts what went.
class FloodFarEnd
{
public:
    FloodFarEnd() : pty_(qv::test::TestPty::NonBlockingMaster | qv::test::TestPty::CloseOnExec) {}
    ~FloodFarEnd() { stop(); }
    void start()
    {
        thread_ = std::thread([this] {
            const QByteArray block(4096, 'F');
            char sink[4096];
            while (!stop_) {
                // What the check sends is read and dropped; the rest of the time the line is filled.
                while (::read(pty_.master(), sink, sizeof sink) > 0) {
                }
                pollfd p{pty_.master(), POLLOUT, 0};
                if (::poll(&p, 1, 5) <= 0)
                    continue;
                const ssize_t n = ::write(pty_.master(), block.constData(), size_t(block.size()));
                if (n > 0)
                    sent_ += n;
            }
        });
    }
    void stop()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
    }
    [[nodiscard]] QString path() const { return pty_.path(); }
    [[nodiscard]] qint64 sent() const { return sent_; }

private:
    qv::test::TestPty pty_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<qint64> sent_{0};
};

// The peak resident size of a quorvane check of the file against the target, in bytes; -1 when it did not
// run to its end as a check that passes (exit 0).
qint64 checkPeakBytes(const QString& target, const QString& file)
{
    const QByteArray program = QV_PROGRAM;
    const QByteArray targetBytes = target.toLocal8Bit();
    const QByteArray fileBytes = file.toLocal8Bit();
    char* const arguments[] = {const_cast<char*>(program.constData()),
                               const_cast<char*>("check"),
                               const_cast<char*>("--com1"),
                               const_cast<char*>(targetBytes.constData()),
                               const_cast<char*>(fileBytes.constData()),
                               nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int spawned = ::posix_spawn(&pid, program.constData(), &actions, nullptr, arguments, environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0)
        return -1;
    int status = 0;
    rusage usage{};
    if (::wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        return -1;
    return qint64(usage.ru_maxrss) * 1024;
}

double floodPeakBytesPerByte()
{
    QTemporaryDir dir;
    QFile check(dir.filePath(QStringLiteral("flood.check")));
    if (!check.open(QIODevice::WriteOnly) || check.write("send 41\nwait 5s\n") <= 0)
        return -1;
    check.close();
    FloodFarEnd silent;
    const qint64 quiet = checkPeakBytes(silent.path(), check.fileName());
    FloodFarEnd flood;
    flood.start();
    const qint64 flooded = checkPeakBytes(flood.path(), check.fileName());
    flood.stop();
    if (quiet < 0 || flooded < 0 || flood.sent() == 0) {
        std::fprintf(stderr, "bench_check: the flooded check did not run\n");
        return -1;
    }
    std::fprintf(stderr, "bench_check: flood of %lld bytes, peak %lld against %lld bytes\n",
                 static_cast<long long>(flood.sent()), static_cast<long long>(flooded),
                 static_cast<long long>(quiet));
    return double(std::max<qint64>(0, flooded - quiet)) / double(flood.sent());
}

double startMs(EchoFarEnd& echo)
{
    QTemporaryDir dir;
    QFile check(dir.filePath(QStringLiteral("one.check")));
    if (!check.open(QIODevice::WriteOnly) || check.write("send 41\nexpect 41\n") <= 0)
        return -1;
    check.close();
    std::vector<double> times;
    for (int round = 0; round < 9; ++round) {
        QProcess process;
        process.setWorkingDirectory(dir.path());
        echo.arm();
        process.start(QStringLiteral(QV_PROGRAM),
                      {QStringLiteral("check"), QStringLiteral("--com1"), echo.path(), check.fileName()});
        if (!process.waitForFinished(20000) || process.exitCode() != 0 || echo.firstNs() < 0) {
            std::fprintf(stderr, "bench_check: the check did not run: %s\n",
                         process.readAllStandardError().constData());
            return -1;
        }
        times.push_back(double(echo.firstNs()) / 1e6);
    }
    return median(times);
}

} // namespace

int main(int argc, char* argv[])
{
    // The window's round trip needs a window; offscreen unless a platform is asked for.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    EchoFarEnd echo;
    const double rate = stepsPerSecond(echo);
    const double ceiling = ceilingStepsPerSecond(echo);
    const double start = startMs(echo);
    const double flood = floodPeakBytesPerByte();
    const qv::bench::TcpPrinter printer;
    const double tcp = qv::bench::checkRoundTripMs(printer.url());
    const double tcpWindow = qv::bench::windowRoundTripMs(printer.url());
    std::printf("check_steps_per_s=%.0f\n", rate);
    std::printf("check_ceiling_steps_per_s=%.0f\n", ceiling);
    std::printf("check_steps_of_ceiling=%.2f\n", ceiling > 0 ? rate / ceiling : 0.0);
    std::printf("check_start_ms=%.1f\n", start);
    std::printf("check_flood_peak_bytes_per_byte=%.6f\n", flood);
    std::printf("tcp_roundtrip_ms=%.3f\n", tcp);
    std::printf("tcp_roundtrip_ms_window=%.3f\n", tcpWindow);
    return rate > 0 && ceiling > 0 && start > 0 && flood >= 0 && tcp > 0 && tcpWindow > 0 ? 0 : 1;
}
