// The hex dump at scale, on the offscreen platform and on an X server (Xvfb, xcb), each figure named with
// its platform (_offscreen, _xcb), and picocom draining the same MiB in hex mode inside tmux beside it:
//
// - 1 MiB of random bytes from the master side of a pseudo-terminal into the shown window in keep-open mode:
//   dump_bytes_per_s (the median of five such MiB; picocom's the median of three), max_stall_ms (the longest
//   a 10 ms timer of the window waited, over all five), max_stall_busy_ms (the processor time the window's
//   thread had in that gap), dump_roundtrip (1 when the pane's hex cells read back as the bytes sent);
// - the same MiB with the traffic log on (to a file), each run after one without: dump_bytes_per_s_with_log
//   (their median) and log_lines_per_mib (the lines the log holds afterwards, over the MiB);
// - yield_us (one yield of the shown, idle window), dump_bytes_per_yield, and dump_yield_limit_bytes_per_s
//   (the rate the yields alone would allow: bytes per yield over the cost of one);
// - pty_reader_bytes_per_s: a trivial reader draining the same MiB from a pseudo-terminal (the median of
//   three), the line's own ceiling beside picocom's rate;
// - literal_bytes_per_s: the byte-by-byte algorithm on the same pane over 16 KiB, for comparison;
// - QV_BENCH_MIB (256 by default; 0 skips it) MiB streamed the same way: dump_bytes_per_s_at_256mib,
//   dump_rss_bytes_per_byte (resident growth over the bytes received), dump_peak_rss_bytes_per_byte (the
//   highest resident size during the stream over the same), max_stall_ms_at_256mib, then at that
//   size scroll_ms, mark_ms (a click on a hex cell) and clear_ms, each until the pane has repainted, and
//   save_text_mb_per_s, save_rtf_mb_per_s (file megabytes a second) with save_text_roundtrip (the plain
//   file byte for byte as the dump) and save_rtf_roundtrip (our reader gives the dump's text and colours).
// platform
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/rtf.h"
#include "platform/yield.h"

// dump
#include "dump/dumpline.h"
#include "dump/dumpview.h"
#include "dump/literaldump.h"

// app
#include "app/frmserial.h"

// port
#include "port/trafficlog.h"

// link
#include "link/portlink.h"

// program
#include "program/program.h"

// bench
#include "bench/support/keepopencom1.h"
#include "bench/support/platformruns.h"

// Qt
#include <QAbstractEventDispatcher>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QPushButton>
#include <QScrollBar>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>
#include <QTimer>

// std
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

// system
#include <pty.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

namespace
{

constexpr qint64 kMiB = qint64(1) << 20;
constexpr qsizetype kLiteralBytes = 16 << 10;
constexpr int kMiBRuns = 5;
constexpr int kPeerRuns = 3;

double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? 0 : values[values.size() / 2];
}

// The same pseudo-random bytes again from the same seed, without holding them.
class ByteSource
{
public:
    explicit ByteSource(std::uint64_t seed) : state_(seed | 1) {}
    std::uint8_t next()
    {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return static_cast<std::uint8_t>(state_ >> 24);
    }
    void fill(char* out, qsizetype n)
    {
        for (qsizetype i = 0; i < n; ++i)
            out[i] = static_cast<char>(next());
    }

private:
    std::uint64_t state_;
};

qint64 dumpLength(qint64 bytes)
{
    const qint64 lines = (bytes + 15) / 16;
    const qint64 last = bytes - (lines - 1) * 16;
    return (lines - 1) * qv::DumpLine::kStride + qv::DumpLine::kTextColumn + last;
}

// Line k of a plain dump of the source's bytes, with the CR LF before it (k > 0).
QByteArray expectedLine(ByteSource& source, qint64 k, int bytes)
{
    QByteArray line = k > 0 ? QByteArrayLiteral("\r\n") : QByteArray();
    line += qv::DumpLine::lineNumber(k * qv::DumpLine::kStride).toLatin1();
    QByteArray hex(49, ' ');
    QByteArray text;
    for (int i = 0; i < bytes; ++i) {
        const std::uint8_t b = source.next();
        const QByteArray cell = qv::DumpLine::hexCell(b).toLatin1();
        hex[3 * i] = cell[0];
        hex[3 * i + 1] = cell[1];
        text += static_cast<char>(qv::DumpLine::textCell(b).unicode());
    }
    return line + hex + text;
}

// A figure of /proc/self/status in bytes: VmRSS (resident now) or VmHWM (the most resident so far).
double statusBytes(const QByteArray& field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field + ':'))
            return line.mid(field.size() + 1).trimmed().split(' ').value(0).toDouble() * 1024.0;
    }
    return -1;
}

double residentBytes()
{
    return statusBytes("VmRSS");
}

// Whether the pane's hex cells show the source's next bytes.
bool readsBack(const qv::DumpView& pane, ByteSource source, qint64 bytes)
{
    const qv::DumpText& text = pane.content();
    if (text.lineCount() != (bytes + 15) / 16)
        return false;
    QString line;
    for (qint64 k = 0; k < text.lineCount(); ++k) {
        line.clear();
        text.read(text.lineStart(k), text.lineEnd(k), &line, nullptr);
        const int n = static_cast<int>(std::min<qint64>(16, bytes - 16 * k));
        for (int i = 0; i < n; ++i) {
            if (qv::DumpLine::parseHexCell(line.at(10 + 3 * i), line.at(11 + 3 * i)) != source.next())
                return false;
        }
    }
    return true;
}

void print(const char* name, double value, const char* suffix = "")
{
    std::printf("%s%s=%.*f\n", name, suffix, value == static_cast<qint64>(value) ? 0 : 2, value);
}

struct Stream {
    double bytesPerSecond = 0;
    double longestStallMs = 0;
    // The window's own thread's processor time during that longest gap: far below the gap when the system
    // gave the processor to others (a shared machine), close to it when the window was busy.
    double longestStallBusyMs = 0;
    bool complete = false;
};

qint64 threadCpuNs()
{
    timespec t = {};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
}

// Streams bytes from the source through the master side while the window's event loop runs; returns when
// the pane holds all of them (or after the timeout).
Stream stream(int master, ByteSource source, qint64 bytes, qv::DumpView& pane, QObject* context,
              int timeoutMs)
{
    const qint64 target = dumpLength(bytes);
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 lastCpu = 0;
    qint64 longestGap = 0;
    qint64 longestGapCpu = 0;
    qint64 doneAt = -1;
    QEventLoop loop;
    QTimer probe(context);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, context, [&] {
        const qint64 now = clock.nsecsElapsed();
        const qint64 cpu = threadCpuNs();
        if (lastTick >= 0 && now - lastTick > longestGap) {
            longestGap = now - lastTick;
            longestGapCpu = cpu - lastCpu;
        }
        lastTick = now;
        lastCpu = cpu;
        if (doneAt < 0 && pane.textLength() >= target) {
            doneAt = now;
            loop.quit();
        }
    });
    // The end is seen at the next turn of the event loop after the last byte, not at the next tick of the
    // probe: a 10 ms tick would be a tenth of the time of a MiB.
    const QMetaObject::Connection awake = QObject::connect(
        QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, context, [&] {
            if (doneAt < 0 && pane.textLength() >= target) {
                doneAt = clock.nsecsElapsed();
                loop.quit();
            }
        });
    std::atomic<bool> stop = false;
    clock.start();
    probe.start(10);
    std::thread writer([&, source]() mutable {
        char chunk[4096];
        qint64 done = 0;
        while (done < bytes && !stop) {
            const qsizetype n = static_cast<qsizetype>(std::min<qint64>(sizeof chunk, bytes - done));
            source.fill(chunk, n);
            qsizetype written = 0;
            while (written < n && !stop) {
                const ssize_t w = ::write(master, chunk + written, static_cast<size_t>(n - written));
                if (w <= 0)
                    return;
                written += w;
            }
            done += n;
        }
    });
    QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    QObject::disconnect(awake);
    stop = true;
    writer.join();
    Stream s;
    s.complete = doneAt >= 0;
    s.bytesPerSecond = s.complete ? bytes / (doneAt / 1e9) : 0;
    s.longestStallMs = longestGap / 1e6;
    s.longestStallBusyMs = longestGapCpu / 1e6;
    return s;
}

// Bytes from memory into the byte-by-byte algorithm, yielding as the window would.
class MemoryHost : public qv::ReceiveBuffer, public qv::DumpHost
{
public:
    explicit MemoryHost(const QByteArray& bytes) : bytes_(bytes) {}
    int inBufferCount(int* count) override
    {
        *count = static_cast<int>(bytes_.size() - next_);
        return 0;
    }
    int input(std::uint8_t* b) override
    {
        *b = static_cast<std::uint8_t>(bytes_.at(next_++));
        return 0;
    }
    void yieldToEventLoop() override { qv::yieldToEventLoop(); }
    bool unloaded() const override { return false; }
    void abortOnTransferError(int) override {}
    void armBarTimer() override {}
    int barValue() const override { return bar_; }
    void setBarValue(int value) override { bar_ = value; }

private:
    const QByteArray& bytes_;
    qsizetype next_ = 0;
    int bar_ = 0;
};

double msOf(const std::function<void()>& action)
{
    QElapsedTimer clock;
    clock.start();
    action();
    return clock.nsecsElapsed() / 1e6;
}

// The plain file as the dump of the source's bytes, byte for byte.
bool plainReadsBack(const QString& path, ByteSource source, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    for (qint64 k = 0; k * 16 < bytes; ++k) {
        const QByteArray expected =
            expectedLine(source, k, static_cast<int>(std::min<qint64>(16, bytes - 16 * k)));
        if (file.read(expected.size()) != expected)
            return false;
    }
    return file.atEnd();
}

// The rich text file through our reader: the dump's text, line numbers blue, hex cells black, text green.
bool richReadsBack(const QString& path, ByteSource source, qint64 bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    qv::rtf::Document doc;
    QString reason;
    if (qv::rtf::read(file.readAll(), &doc, &reason) != 0)
        return false;
    qsizetype run = 0;
    qsizetype offset = 0;
    const auto colourAt = [&](qint64 column) {
        return column < 10 ? 0x000080 : column < qv::DumpLine::kTextColumn ? 0x000000 : 0x008000;
    };
    for (qint64 k = 0; k * 16 < bytes; ++k) {
        QByteArray expected = expectedLine(source, k, static_cast<int>(std::min<qint64>(16, bytes - 16 * k)));
        expected.replace("\r\n", "\n");
        const qsizetype lead = k > 0 ? 1 : 0;
        for (qsizetype i = 0; i < expected.size(); ++i) {
            while (run < doc.runs.size() && offset >= doc.runs[run].text.size()) {
                ++run;
                offset = 0;
            }
            if (run >= doc.runs.size() || doc.runs[run].text.at(offset) != QLatin1Char(expected.at(i)))
                return false;
            if (i >= lead && doc.runs[run].colour != colourAt(i - lead))
                return false;
            ++offset;
        }
    }
    return true;
}

// The measurements on the platform this process runs on.
int measure()
{
    const qv::bench::KeepOpenCom1 com1;
    if (!com1.ok())
        return 1;
    const int master = com1.master();
    qv::ScriptedDialogs& dialogs = qv::ScriptedDialogs::installNew();

    qv::Program program;
    program.start(true);
    qv::FrmSerial& window = program.window();
    if (!QTest::qWaitForWindowExposed(&window) || window.state().linkOpen != 1) {
        std::fprintf(stderr, "the port did not open in keep-open mode\n");
        return 1;
    }
    qv::DumpView& pane = *window.InputTextBox;
    // Active as a user's window is (no window manager runs on the private X server): focus and Clear work.
    QApplication::setActiveWindow(&window);

    // One yield of the shown window with nothing to do.
    QCoreApplication::processEvents();
    constexpr int kYields = 200000;
    QElapsedTimer yieldClock;
    yieldClock.start();
    for (int i = 0; i < kYields; ++i)
        qv::yieldToEventLoop();
    const double yieldUs = yieldClock.nsecsElapsed() / 1e3 / kYields;

    // A MiB takes about a tenth of a second: the rate is the median of a few, the stall the longest of all.
    // Each MiB is followed by one with the traffic log on (to a file), so that both see the same load.
    std::vector<double> rates;
    std::vector<double> loggedRates;
    Stream mib;
    bool roundtrip = true;
    const QString logPath = com1.filePath(QStringLiteral("traffic.log"));
    QString logError;
    std::unique_ptr<qv::TrafficLog> log = qv::TrafficLog::open(logPath, &logError);
    if (!log) {
        std::fprintf(stderr, "the traffic log cannot be opened: %s\n", qPrintable(logError));
        return 1;
    }
    for (int run = 0; run < 2 * kMiBRuns; ++run) {
        const bool logged = run % 2 == 1;
        program.link().setTrafficLog(logged ? log.get() : nullptr);
        pane.setText(QString());
        QCoreApplication::processEvents();
        const Stream one = stream(master, ByteSource(20240611), kMiB, pane, &window, 120000);
        roundtrip = roundtrip && one.complete && readsBack(pane, ByteSource(20240611), kMiB);
        (logged ? loggedRates : rates).push_back(one.bytesPerSecond);
        if (!logged && one.longestStallMs > mib.longestStallMs) {
            mib.longestStallMs = one.longestStallMs;
            mib.longestStallBusyMs = one.longestStallBusyMs;
        }
    }
    program.link().setTrafficLog(nullptr);
    log->flush();
    const bool logWritten = !log->stopped();
    log.reset();
    QFile logFile(logPath);
    qint64 logLines = 0;
    if (logFile.open(QIODevice::ReadOnly))
        logLines = logFile.readAll().count('\n');
    roundtrip = roundtrip && dialogs.records.isEmpty();
    mib.bytesPerSecond = median(rates);
    // The receive loop yields after each byte that leaves the caret on a multiple of 160: in a plain dump
    // from an empty pane, byte g's caret stands after its text cell, 60 + g % 16 into line g / 16.
    qint64 yields = 0;
    for (qint64 g = 0; g < kMiB; ++g)
        yields += (qv::DumpLine::kStride * (g / 16) + qv::DumpLine::kTextColumn + 1 + g % 16) % 160 == 0;
    print("dump_bytes_per_s", mib.bytesPerSecond);
    print("dump_bytes_per_s_with_log", logWritten ? median(loggedRates) : 0);
    print("log_lines_per_mib", double(logLines) / kMiBRuns);
    print("max_stall_ms", mib.longestStallMs);
    print("max_stall_busy_ms", mib.longestStallBusyMs);
    print("dump_roundtrip", roundtrip ? 1 : 0);
    print("yield_us", yieldUs);
    print("dump_bytes_per_yield", double(kMiB) / yields);
    print("dump_yield_limit_bytes_per_s", double(kMiB) / yields / (yieldUs / 1e6));

    pane.setText(QString());
    QCoreApplication::processEvents();
    QByteArray head(kLiteralBytes, Qt::Uninitialized);
    ByteSource(7).fill(head.data(), head.size());
    MemoryHost host(head);
    QElapsedTimer literalClock;
    literalClock.start();
    qv::LiteralDump::receive(pane, window.state().dumpColumn, host, host);
    print("literal_bytes_per_s", kLiteralBytes / (literalClock.nsecsElapsed() / 1e9));

    const qint64 bigMiB =
        qEnvironmentVariableIsSet("QV_BENCH_MIB") ? qEnvironmentVariableIntValue("QV_BENCH_MIB") : 256;
    if (bigMiB > 0) {
        const qint64 bytes = bigMiB * kMiB;
        pane.setText(QString());
        QCoreApplication::processEvents();
        const double rssBefore = residentBytes();
        const Stream big = stream(master, ByteSource(99), bytes, pane, &window, 1800000);
        const double rssAfter = residentBytes();
        const double rssPeak = statusBytes("VmHWM");
        const QByteArray size = QByteArray::number(bigMiB) + "mib";
        const auto named = [&size](const char* n) { return std::string(n) + "_at_" + size.constData(); };
        print(named("dump_bytes_per_s").c_str(), big.bytesPerSecond);
        print(named("max_stall_ms").c_str(), big.longestStallMs);
        print(named("max_stall_busy_ms").c_str(), big.longestStallBusyMs);
        print("dump_rss_bytes_per_byte", (rssAfter - rssBefore) / bytes);
        // What the window held at its fullest: bytes waiting in the serial component count here.
        print("dump_peak_rss_bytes_per_byte", (rssPeak - rssBefore) / bytes);
        print(named("dump_roundtrip").c_str(),
              big.complete && readsBack(pane, ByteSource(99), bytes) ? 1 : 0);

        QScrollBar* bar = pane.verticalScrollBar();
        print(named("scroll_ms").c_str(), msOf([&] {
                  bar->setValue(bar->maximum() / 2);
                  pane.viewport()->repaint();
              }));
        const qint64 line = bar->value() + 3;
        pane.setSelStart(pane.content().lineStart(line) + 10 + 3 * 5);
        const QPoint at = pane.cursorRect().center() + QPoint(1, 0);
        print(named("mark_ms").c_str(), msOf([&] {
                  QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, at);
                  pane.refresh();
                  pane.viewport()->repaint();
              }));
        const bool marked = window.state().markLine == pane.content().lineStart(line);

        const QString text = com1.filePath(QStringLiteral("dump.txt"));
        const QString rich = com1.filePath(QStringLiteral("dump.rtf"));
        int codes[2] = {};
        const double textMs = msOf([&] { codes[0] = pane.saveFile(text, 1); });
        const double textMb = QFile(text).size() / 1e6;
        print(named("save_text_mb_per_s").c_str(), codes[0] == 0 ? textMb / (textMs / 1e3) : 0);
        // The mark goes (a click on a line number) before the rich text's colours are compared.
        pane.setSelStart(0);
        QTest::mouseClick(pane.viewport(), Qt::LeftButton, {}, QPoint(2, 2));
        print(named("save_text_roundtrip").c_str(), plainReadsBack(text, ByteSource(99), bytes) ? 1 : 0);
        QFile::remove(text);
        const double richMs = msOf([&] { codes[1] = pane.saveFile(rich, 0); });
        const double richMb = QFile(rich).size() / 1e6;
        print(named("save_rtf_mb_per_s").c_str(), codes[1] == 0 ? richMb / (richMs / 1e3) : 0);
        print(named("save_rtf_roundtrip").c_str(), richReadsBack(rich, ByteSource(99), bytes) ? 1 : 0);
        QFile::remove(rich);

        // The window up to date first: after seconds of saving, Qt repaints it whole at the next turn (its
        // font cache rebuilt), whatever the Clear does.
        window.repaint();
        print(named("clear_ms").c_str(), msOf([&] {
                  window.cmdClear->click();
                  pane.refresh();
                  pane.viewport()->repaint();
              }));
        print(named("mark_found").c_str(), marked ? 1 : 0);
        print(named("cleared").c_str(), pane.textLength() == 0 ? 1 : 0);
    }
    return 0;
}

// Writes all of data to fd, blocking as the writer of a line does; the bytes written before a failure.
qsizetype writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t n = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (n <= 0)
            break;
        done += n;
    }
    return done;
}

// picocom draining 1 MiB in hex mode inside tmux, timed from the first write until its input is empty.
double picocomRate()
{
    if (QStandardPaths::findExecutable(QStringLiteral("picocom")).isEmpty() ||
        QStandardPaths::findExecutable(QStringLiteral("tmux")).isEmpty())
        return -1;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return -1;
    const QString session = QStringLiteral("qvbench%1").arg(::getpid());
    const QString command =
        QStringLiteral("picocom -q -b 115200 --imap spchex,tabhex,crhex,lfhex,8bithex,nrmhex %1")
            .arg(QString::fromLocal8Bit(name));
    QProcess::execute(QStringLiteral("tmux"),
                      {QStringLiteral("new-session"), QStringLiteral("-d"), QStringLiteral("-s"), session,
                       QStringLiteral("-x"), QStringLiteral("160"), QStringLiteral("-y"),
                       QStringLiteral("48"), command});
    // Wait until picocom has the line open and reads from it.
    QThread::msleep(1500);
    QByteArray data(kMiB, Qt::Uninitialized);
    ByteSource(20240611).fill(data.data(), data.size());
    QElapsedTimer clock;
    clock.start();
    const qsizetype done = writeAll(master, data);
    int waiting = 1;
    while (clock.elapsed() < 60000 && ::ioctl(slave, FIONREAD, &waiting) == 0 && waiting > 0)
        QThread::usleep(200);
    const double rate = done == data.size() && waiting == 0 ? kMiB / (clock.nsecsElapsed() / 1e9) : 0;
    QProcess::execute(QStringLiteral("tmux"),
                      {QStringLiteral("kill-session"), QStringLiteral("-t"), session});
    ::close(slave);
    ::close(master);
    return rate;
}

// A trivial reader draining the same MiB from the slave side of a pseudo-terminal in raw mode, timed as
// picocom is, from the first write until the last byte is read: what the pseudo-terminal itself allows.
double ptyReaderRate()
{
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return -1;
    termios raw = {};
    bool rawMode = ::tcgetattr(slave, &raw) == 0;
    if (rawMode) {
        ::cfmakeraw(&raw);
        rawMode = ::tcsetattr(slave, TCSANOW, &raw) == 0;
    }
    if (!rawMode) {
        ::close(slave);
        ::close(master);
        return -1;
    }
    QByteArray data(kMiB, Qt::Uninitialized);
    ByteSource(20240611).fill(data.data(), data.size());
    std::atomic<qint64> readAllAt = -1;
    QElapsedTimer clock;
    clock.start();
    std::thread reader([&] {
        std::vector<char> buffer(64 * 1024);
        qint64 got = 0;
        while (got < kMiB) {
            const ssize_t n = ::read(slave, buffer.data(), buffer.size());
            if (n <= 0)
                return;
            got += n;
        }
        readAllAt = clock.nsecsElapsed();
    });
    const qsizetype done = writeAll(master, data);
    // A write that failed leaves the reader waiting: the master's close ends its read.
    if (done < data.size())
        ::close(master);
    reader.join();
    if (done == data.size())
        ::close(master);
    ::close(slave);
    return readAllAt > 0 ? kMiB / (readAllAt / 1e9) : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (qv::bench::isPlatformRun()) {
        QApplication app(argc, argv);
        return measure();
    }
    QCoreApplication app(argc, argv);
    const bool ok = qv::bench::runOnBothPlatforms(3600000, true);

    std::vector<double> peerRates;
    for (int run = 0; run < kPeerRuns; ++run)
        peerRates.push_back(picocomRate());
    const double peer = *std::min_element(peerRates.begin(), peerRates.end()) < 0 ? -1 : median(peerRates);
    if (peer < 0) {
        std::fprintf(stderr, "picocom or tmux missing: make deps installs them\n");
        return 1;
    }
    print("peer_picocom_bytes_per_s", peer);
    std::vector<double> ptyRates;
    for (int run = 0; run < kPeerRuns; ++run)
        ptyRates.push_back(ptyReaderRate());
    print("pty_reader_bytes_per_s", median(ptyRates));
    return ok && peer > 0 ? 0 : 1;
}
