// The check command's pace: check_steps_per_s, 1,000 send/expect pairs (one byte each way) through the real
// port (serial component on a pseudo-terminal) against a far end that answers each byte at once, the median
// of five runs; check_start_ms, from starting the quorvane process to the first byte reaching the far
// end, the median of nine starts; and tcp_roundtrip_ms, tcp_roundtrip_ms_window (tcproundtrip.h).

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
#include <poll.h>
#include <unistd.h>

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
    const double start = startMs(echo);
    const qv::bench::TcpPrinter printer;
    const double tcp = qv::bench::checkRoundTripMs(printer.url());
    const double tcpWindow = qv::bench::windowRoundTripMs(printer.url());
    std::printf("check_steps_per_s=%.0f\n", rate);
    std::printf("check_start_ms=%.1f\n", start);
    std::printf("tcp_roundtrip_ms=%.3f\n", tcp);
    std::printf("tcp_roundtrip_ms_window=%.3f\n", tcpWindow);
    return rate > 0 && start > 0 && tcp > 0 && tcpWindow > 0 ? 0 : 1;
}
