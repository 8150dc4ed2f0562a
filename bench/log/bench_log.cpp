// The traffic log under a fast stream, and what it costs the window:
//
// - log_stream_*: 64 MiB handed to a log on a file in 64 KiB reads, as fast as the caller can, then
//   flushed: log_stream_mb_per_s (MiB a second until the file holds everything), log_stream_lines (the lines
//   the file holds), log_stream_stopped (1 when the log gave up), log_stream_peak_rss_growth_mb (the
//   process's highest resident size during it over the size before);
// - window_stream_*: 64 MiB from the master side of a pseudo-terminal into the shown window in keep-open
//   mode, each run in a process of its own, once without the traffic log and once with it (to a file,
//   the figures named _with_log), on the offscreen platform and on a private X server:
//   window_stream_mb_per_s (until the dump holds every byte), window_stream_peak_rss_mb (the process's
//   highest resident size), window_stream_log_stopped_with_log and window_stream_log_lines_with_log.

// platform
#include "platform/controls/scripteddialogs.h"

// dump
#include "dump/dumptext.h"
#include "dump/dumpview.h"

// port
#include "port/trafficlog.h"

// app
#include "app/frmserial.h"

// link
#include "link/portlink.h"

// program
#include "program/program.h"

// both platforms' runs, the line into the window
#include "bench/support/keepopencom1.h"
#include "bench/support/platformruns.h"

// Qt
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

// std
#include <atomic>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

// system
#include <unistd.h>

namespace
{

constexpr qint64 kStreamBytes = qint64(64) << 20;
constexpr double kMiB = 1024.0 * 1024.0;

// A field of /proc/self/status in bytes ("VmRSS", "VmHWM").
double statusBytes(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(QByteArray(field) + ':'))
            return line.mid(qstrlen(field) + 1).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return -1;
}

qint64 linesOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return -1;
    qint64 lines = 0;
    for (QByteArray chunk = file.read(1 << 20); !chunk.isEmpty(); chunk = file.read(1 << 20))
        lines += chunk.count('\n');
    return lines;
}

// Random-looking bytes, the same every run.
QByteArray piece(qsizetype size, quint32 seed)
{
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        seed = seed * 1664525u + 1013904223u;
        bytes[i] = char(seed >> 24);
    }
    return bytes;
}

int logAlone()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("stream.log"));
    QString error;
    std::unique_ptr<qv::TrafficLog> log = qv::TrafficLog::open(path, &error);
    if (!log) {
        std::fprintf(stderr, "bench_log: %s\n", qPrintable(error));
        return 1;
    }
    std::atomic<bool> stopped{false};
    log->setStopReport([&](const QString& line) {
        stopped = true;
        std::fprintf(stderr, "%s\n", qPrintable(line));
    });
    constexpr qsizetype kRead = 64 * 1024;
    const QByteArray data = piece(kStreamBytes, 20270105);
    const double before = statusBytes("VmRSS");
    QElapsedTimer clock;
    clock.start();
    for (qint64 at = 0; at < kStreamBytes; at += kRead)
        log->received(QStringLiteral("COM1"), data.mid(at, kRead));
    log->flush();
    const double seconds = clock.nsecsElapsed() / 1e9;
    const double peak = statusBytes("VmHWM");
    log.reset();
    std::printf("log_stream_mb_per_s=%.1f\n", kStreamBytes / kMiB / seconds);
    std::printf("log_stream_lines=%lld\n", static_cast<long long>(linesOf(path)));
    std::printf("log_stream_stopped=%d\n", stopped ? 1 : 0);
    std::printf("log_stream_peak_rss_growth_mb=%.1f\n", (peak - before) / kMiB);
    return 0;
}

// The child: streams into the window, with the log when asked, and prints its figures.
int windowStream(bool withLog)
{
    const qv::bench::KeepOpenCom1 com1;
    if (!com1.ok())
        return 1;
    const int master = com1.master();
    qv::ScriptedDialogs::installNew();
    const QString logPath = com1.filePath(QStringLiteral("traffic.log"));
    std::unique_ptr<qv::TrafficLog> log;
    std::atomic<bool> stopped{false};
    if (withLog) {
        QString error;
        log = qv::TrafficLog::open(logPath, &error);
        if (!log)
            return 1;
        log->setStopReport([&](const QString& line) {
            stopped = true;
            std::fprintf(stderr, "%s\n", qPrintable(line));
        });
    }
    double seconds = -1;
    {
        qv::Program program;
        program.link().setTrafficLog(log.get());
        program.start(true);
        qv::FrmSerial& window = program.window();
        if (window.state().linkOpen != 1) {
            std::fprintf(stderr, "bench_log: the port did not open in keep-open mode\n");
            return 1;
        }
        const qv::DumpText& dump = window.InputTextBox->content();
        const qint64 lines = kStreamBytes / 16;
        std::atomic<bool> stop{false};
        QElapsedTimer clock;
        clock.start();
        std::thread writer([&] {
            const QByteArray data = piece(1 << 20, 7);
            for (qint64 done = 0; done < kStreamBytes && !stop;) {
                const ssize_t w = ::write(master, data.constData() + done % data.size(),
                                          size_t(std::min<qint64>(4096, kStreamBytes - done)));
                if (w <= 0)
                    return;
                done += w;
            }
        });
        QEventLoop loop;
        const QMetaObject::Connection awake = QObject::connect(
            QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &loop, [&] {
                if (seconds < 0 && dump.lineCount() >= lines) {
                    seconds = clock.nsecsElapsed() / 1e9;
                    loop.quit();
                }
            });
        QTimer::singleShot(300000, &loop, &QEventLoop::quit);
        loop.exec();
        QObject::disconnect(awake);
        stop = true;
        writer.join();
        program.link().setTrafficLog(nullptr);
    }
    if (log)
        log->flush();
    const double peak = statusBytes("VmHWM");
    log.reset();
    if (seconds < 0) {
        std::fprintf(stderr, "bench_log: the dump did not take the stream\n");
        return 1;
    }
    const char* suffix = withLog ? "_with_log" : "";
    std::printf("window_stream_mb_per_s%s=%.1f\n", suffix, kStreamBytes / kMiB / seconds);
    std::printf("window_stream_peak_rss_mb%s=%.1f\n", suffix, peak / kMiB);
    if (withLog) {
        std::printf("window_stream_log_stopped_with_log=%d\n", stopped ? 1 : 0);
        std::printf("window_stream_log_lines_with_log=%lld\n", static_cast<long long>(linesOf(logPath)));
    }
    return 0;
}

} // namespace

// Set in the window's runs: 1 with the log, 0 without.
constexpr char kWithLog[] = "QV_BENCH_WINDOW_LOG";

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (qv::bench::isPlatformRun()) {
        QApplication app(argc, argv);
        return windowStream(qEnvironmentVariableIntValue(kWithLog) == 1);
    }
    QCoreApplication app(argc, argv);
    int failed = logAlone();
    std::fflush(stdout);
    for (const char* withLog : {"0", "1"}) {
        qputenv(kWithLog, withLog);
        failed |= qv::bench::runOnBothPlatforms(600000) ? 0 : 1;
    }
    return failed;
}
