// Streams 1 MiB of random bytes from the master side of a pseudo-terminal into the real window in keep-open
// mode and measures the hex dump: its rate, the byte-by-byte algorithm's rate on the same pane, the longest
// wait of a 10 ms timer of the window, memory, and whether the dump reads back as the bytes sent.
#include "dumphost.h"
#include "dumpline.h"
#include "dumpview.h"
#include "frmserial.h"
#include "literaldump.h"
#include "program.h"
#include "scripteddialogs.h"
#include "yield.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cstdio>
#include <pty.h>
#include <thread>
#include <unistd.h>

namespace
{

constexpr qsizetype kBytes = 1 << 20;
constexpr qsizetype kLiteralBytes = 64 << 10;

qint64 dumpLength(qsizetype bytes)
{
    const qint64 lines = (bytes + 15) / 16;
    const qint64 last = bytes - (lines - 1) * 16;
    return (lines - 1) * qv::DumpLine::kStride + qv::DumpLine::kTextColumn + last;
}

double residentMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toDouble() / 1024.0;
    }
    return -1;
}

QByteArray readBack(const QString& text)
{
    QByteArray out;
    out.reserve(text.size() / 4);
    for (qsizetype line = 0; line < text.size(); line += qv::DumpLine::kStride) {
        for (int i = 0; i < 16; ++i) {
            const qsizetype at = line + 10 + 3 * i;
            if (at + 1 >= text.size())
                return out;
            const int b = qv::DumpLine::parseHexCell(text.at(at), text.at(at + 1));
            if (b < 0)
                return out;
            out.append(static_cast<char>(b));
        }
    }
    return out;
}

// Bytes from memory into the byte-by-byte algorithm, yielding as the window would.
class MemoryHost : public qv::DumpHost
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

} // namespace

int main(int argc, char** argv)
{
    QApplication app(argc, argv);
    QTemporaryDir dir;
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 1;
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 1;
    qputenv("QUORVANE_COM1", name);
    // COM1, 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control, keep-open.
    QFile cfg(QStringLiteral("Serial.cfg"));
    if (!cfg.open(QIODevice::WriteOnly) || cfg.write("0912001") != 7)
        return 1;
    cfg.close();
    qv::ScriptedDialogs& dialogs = qv::ScriptedDialogs::installNew();

    qv::Program program;
    program.start(true);
    qv::FrmSerial& window = program.window();
    if (!QTest::qWaitForWindowExposed(&window) || window.state().linkOpen != 1) {
        std::fprintf(stderr, "the port did not open in keep-open mode\n");
        return 1;
    }
    qv::DumpView& pane = *window.InputTextBox;

    QByteArray data(kBytes, Qt::Uninitialized);
    QRandomGenerator rng(20240611);
    for (char& c : data)
        c = static_cast<char>(rng.bounded(256));
    const qint64 target = dumpLength(kBytes);

    // The stall probe: a 10 ms timer of the window; its longest gap between two ticks during the stream.
    QElapsedTimer clock;
    qint64 lastTick = -1;
    qint64 longestGap = 0;
    qint64 doneAt = -1;
    QEventLoop loop;
    QTimer probe(&window);
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, &window, [&] {
        const qint64 now = clock.nsecsElapsed();
        if (lastTick >= 0)
            longestGap = std::max(longestGap, now - lastTick);
        lastTick = now;
        if (doneAt < 0 && pane.textLength() >= target) {
            doneAt = now;
            loop.quit();
        }
    });

    clock.start();
    probe.start(10);
    std::thread writer([&] {
        qsizetype done = 0;
        while (done < data.size()) {
            const ssize_t n = ::write(master, data.constData() + done,
                                      static_cast<size_t>(std::min<qsizetype>(4096, data.size() - done)));
            if (n <= 0)
                break;
            done += n;
        }
    });
    QTimer::singleShot(120000, &loop, &QEventLoop::quit);
    loop.exec();
    probe.stop();
    writer.join();
    const qint64 elapsed = doneAt >= 0 ? doneAt : clock.nsecsElapsed();
    const double dumpRate = doneAt >= 0 ? kBytes / (elapsed / 1e9) : 0;
    const double rss = residentMb();
    const bool roundtrip = readBack(pane.text()) == data && dialogs.records.isEmpty();

    // The byte-by-byte algorithm on the same pane, emptied, over the first 64 KiB.
    pane.setText(QString());
    QCoreApplication::processEvents();
    const QByteArray head = data.left(kLiteralBytes);
    MemoryHost host(head);
    QElapsedTimer literalClock;
    literalClock.start();
    qv::LiteralDump::receive(pane, window.state().dumpColumn, host);
    const double literalRate = kLiteralBytes / (literalClock.nsecsElapsed() / 1e9);
    const bool literalSame = readBack(pane.text()) == head;

    std::printf("dump_bytes_per_s=%.0f\n", dumpRate);
    std::printf("literal_bytes_per_s=%.0f\n", literalSame ? literalRate : 0.0);
    std::printf("max_stall_ms=%.1f\n", longestGap / 1e6);
    std::printf("rss_mb=%.1f\n", rss);
    std::printf("dump_roundtrip=%d\n", roundtrip ? 1 : 0);
    ::close(slave);
    ::close(master);
    return 0;
}
