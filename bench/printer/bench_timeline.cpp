// How late the fault timeline's timed events come: the real program runs headless with events planned at
// 1, 2, ... QV_BENCH_TIMELINE_EVENTS (8) seconds, each set by the timeline and logged with its time; once
// they are all due it is stopped, and printer.log (where the changes after the last receipt go) gives
// their times:
//
// - timeline_late_ms_mean, timeline_late_ms_max: how much later than planned the changes came;
// - timeline_early_events: how many came before their time (0: a timer is never early).
//
// Run it beside a load (the machine's own, or `stress`) to see what load does to the figures.

// Qt
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

// std
#include <algorithm>
#include <cstdio>

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    const int events = qEnvironmentVariableIntValue("QV_BENCH_TIMELINE_EVENTS") > 0
                           ? qEnvironmentVariableIntValue("QV_BENCH_TIMELINE_EVENTS")
                           : 8;
    QTemporaryDir dir;
    QStringList arguments = {QStringLiteral("--headless"), QStringLiteral("--out"), dir.path(),
                             QStringLiteral("--tcp"), QStringLiteral("0")};
    // Alternately set and cleared: each event is a change, and each change a log line.
    for (int i = 1; i <= events; ++i)
        arguments << QStringLiteral("--fault")
                  << QStringLiteral("after %1 s %2 offline").arg(i).arg(i % 2 ? "set" : "clear");
    QProcess printer;
    printer.start(QStringLiteral(QV_PRINTER_BINARY), arguments);
    if (!printer.waitForStarted(10000) || !printer.waitForReadyRead(10000)) {
        std::fprintf(stderr, "the printer did not start\n");
        return 1;
    }
    QThread::msleep(static_cast<unsigned long>(events * 1000 + 500));
    printer.terminate();
    printer.waitForFinished(10000);

    QFile log(dir.filePath(QStringLiteral("printer.log")));
    if (!log.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "no printer.log\n");
        return 1;
    }
    static const QRegularExpression change(QStringLiteral(
        "^\\[fault offline (?:set|cleared) at (\\d+\\.\\d+) s by the timeline \\(after (\\d+) s"));
    double total = 0;
    double latest = 0;
    int early = 0;
    int seen = 0;
    for (const QByteArray& line : log.readAll().split('\n')) {
        const auto match = change.match(QString::fromUtf8(line));
        if (!match.hasMatch())
            continue;
        const double late = (match.captured(1).toDouble() - match.captured(2).toDouble()) * 1000.0;
        early += late < 0;
        total += late;
        latest = std::max(latest, late);
        ++seen;
    }
    if (seen != events) {
        std::fprintf(stderr, "%d of %d changes logged\n", seen, events);
        return 1;
    }
    std::printf("timeline_events=%d\n", events);
    std::printf("timeline_late_ms_mean=%.1f\n", total / seen);
    std::printf("timeline_late_ms_max=%.1f\n", latest);
    std::printf("timeline_early_events=%d\n", early);
    return 0;
}
