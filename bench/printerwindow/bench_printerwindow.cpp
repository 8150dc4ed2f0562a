// The simulated printer's window at scale, on the offscreen platform and on an X server (Xvfb, xcb), each
// figure named with its platform (_offscreen, _xcb). The window is shown and paints as it goes (the events
// are processed after each delivery, as the event loop would):
//
// - printer_window_long_receipts_per_s: QV_BENCH_LONG_RECEIPTS (40) receipts close to the limit of one
//   picture (117300 dots of feed between two lines), each delivered in one piece;
// - printer_window_rss_mib: the resident size after them, printer_window_kept_mib what the roll keeps of
//   them (its budget is 32 MiB);
// - printer_window_lines_per_s: then a receipt of QV_BENCH_LINES (3000) lines, one line a delivery, below
//   the long ones still kept; printer_window_paper_rows_per_line the rows of paper painted for each (a line
//   of text is 30 dots: the window paints the new line and no other row of the roll).
// printer
#include "printer/lines/printerline.h"
#include "printer/paperview.h"
#include "printer/printerwindow.h"
#include "printer/station/printerhost.h"

// bench
#include "bench/support/platformruns.h"

// Qt
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPaintEvent>
#include <QProcess>
#include <QProcessEnvironment>

// std
#include <cstdio>

using namespace qv::printer;

namespace
{

// The area a widget is asked to paint.
class PaintedArea : public QObject
{
public:
    explicit PaintedArea(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    qint64 pixels = 0;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            for (const QRect& r : static_cast<QPaintEvent*>(event)->region())
                pixels += qint64(r.width()) * r.height();
        return QObject::eventFilter(watched, event);
    }
};

// The printer's line, fed by the benchmark.
class BenchLine : public PrinterLine
{
public:
    [[nodiscard]] QString path() const override { return QStringLiteral("/dev/bench"); }
    [[nodiscard]] bool canAnswer() const override { return true; }
    void write(const QByteArray&) override {}
    [[nodiscard]] QByteArray drain(qint64) override { return {}; }
    void setReading(bool) override {}
    void deliver(const QByteArray& bytes) { emit received(bytes); }
};

int fromEnvironment(const char* name, int fallback)
{
    bool ok = false;
    const int value = qEnvironmentVariableIntValue(name, &ok);
    return ok && value > 0 ? value : fallback;
}

double residentMib()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    return -1;
}

void print(const char* name, double value)
{
    std::printf("%s=%.1f\n", name, value);
}

int measure()
{
    BenchLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.resize(1100, 700);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window))
        return 1;
    auto* paper = window.findChild<PaperView*>(QStringLiteral("paper"));
    if (!paper)
        return 1;

    const int longReceipts = fromEnvironment("QV_BENCH_LONG_RECEIPTS", 40);
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < longReceipts; ++i) {
        QByteArray job = "LONG " + QByteArray::number(i) + "\x0a";
        for (int feed = 0; feed < 460; ++feed)
            job += "\x1b\x4a\xff";
        line.deliver(job + "END\x0a" + QByteArray("\x1d\x56\x00", 3));
        QCoreApplication::processEvents();
    }
    print("printer_window_long_receipts_per_s", longReceipts / (clock.nsecsElapsed() / 1e9));
    print("printer_window_rss_mib", residentMib());
    print("printer_window_kept_mib", paper->roll().keptBytes() / (1024.0 * 1024.0));

    const int lines = fromEnvironment("QV_BENCH_LINES", 3000);
    const auto* painted = new PaintedArea(paper);
    clock.restart();
    for (int i = 0; i < lines; ++i) {
        line.deliver("Item " + QByteArray::number(i) + "\t3,500\x0a");
        QCoreApplication::processEvents();
    }
    print("printer_window_lines_per_s", lines / (clock.nsecsElapsed() / 1e9));
    print("printer_window_paper_rows_per_line",
          static_cast<double>(painted->pixels) / paper->width() / lines);
    std::fflush(stdout);
    return host.printer().receiptCount() == longReceipts ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    if (qv::bench::isPlatformRun()) {
        QApplication app(argc, argv);
        return measure();
    }
    QCoreApplication app(argc, argv);
    return qv::bench::runOnBothPlatforms(600000) ? 0 : 1;
}
