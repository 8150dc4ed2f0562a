// Soak: 16 MiB of random bytes streamed into the window in keep-open mode while a driver clicks random bytes
// of the dump, clears the lower pane now and then, and the progress timers tick. The last MiB is streamed
// after a Clear at a quiet moment: every one of its bytes must then stand in the dump, in order.
//
// Prints soak_bytes=, soak_lost=, soak_rss_start_mb=, soak_rss_after_clear_mb=, soak_seconds=.
// platform
#include "platform/controls/scripteddialogs.h"

// dump
#include "dump/dumpview.h"

// app
#include "app/frmserial.h"

// program
#include "program/program.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

// std
#include <atomic>
#include <cstdio>
#include <thread>

// system
#include <fcntl.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// QV_SOAK_MIB shortens the stream for a quick run.
const qint64 kTotal = qMax<qint64>(2, qEnvironmentVariableIntValue("QV_SOAK_MIB") > 0
                                          ? qEnvironmentVariableIntValue("QV_SOAK_MIB")
                                          : 16) *
                      1024 * 1024;
// Never the whole stream: kTotal is held to at least 2 MiB, so at least 1 MiB goes out before this
// compared part.
constexpr qint64 kFinal = 1024 * 1024;

double rssMb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n')) {
        // The kernel gives VmRSS in kB, so dividing by 1024 yields MiB; -1 stands for a figure
        // that could not be read.
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toDouble() / 1024.0;
    }
    return -1;
}

// The bytes a dump pane's text stands for: the hex cells of every line, in order.
QByteArray bytesOfDump(const QString& text)
{
    QByteArray bytes;
    for (const QString& line : text.split(QStringLiteral("\r\n"))) {
        for (int i = 0; i < 16; ++i) {
            // Cell i starts at column 10 + 3 * i: cell 0 at 10, cell 15 at 55, so a full line has
            // at least 57 characters. A blank or missing cell ends a shorter line.
            const int at = 10 + 3 * i;
            if (line.size() < at + 2 || line.at(at) == QLatin1Char(' '))
                break;
            bool ok = false;
            const int value = line.mid(at, 2).toInt(&ok, 16);
            if (!ok)
                break;
            bytes.append(static_cast<char>(value));
        }
    }
    return bytes;
}

// Continues after a partial write from the first unwritten byte and retries on EINTR and EAGAIN.
// Any other error ends it early without a result, so bytes of the final part left unsent show up
// in soak_lost.
void writeAll(int fd, const QByteArray& bytes)
{
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno != EINTR && errno != EAGAIN)
            return;
    }
}

} // namespace

int main(int argc, char* argv[])
{
    // Has to precede the QApplication, which picks its platform plugin when constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QTemporaryDir work;
    QDir::setCurrent(work.path());
    {
        // The enclosing block destroys cfg, and so flushes and closes it, before the program
        // starts.
        QFile cfg(QStringLiteral("Serial.cfg"));
        cfg.open(QIODevice::WriteOnly);
        cfg.write("0912001"); // COM1, 115200 baud, keep-open mode
    }
    int master = -1;
    int slave = -1;
    char name[256] = {};
    if (openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 2;
    termios tio{};
    // Raw mode keeps the terminal layer from echoing, translating or acting on control bytes,
    // which random data is full of.
    tcgetattr(master, &tio);
    cfmakeraw(&tio);
    tcsetattr(master, TCSANOW, &tio);
    ::close(slave);
    qputenv("QUORVANE_COM1", name);
    qv::ScriptedDialogs::installNew();

    qv::Program program;
    program.start(true);
    qv::FrmSerial& window = program.window();
    // With no reader on the port, the writer would block as soon as the pseudo-terminal's buffer
    // filled.
    if (window.state().linkOpen != 1) {
        std::fprintf(stderr, "keep-open mode did not open the port\n");
        return 2;
    }
    QApplication::processEvents();
    const double rssStart = rssMb();

    // The fixed seed gives the same bytes on every run of the same size; the driver's clicks draw
    // from this generator after the stream is built.
    QRandomGenerator random(20261222);
    QByteArray stream(kTotal, Qt::Uninitialized);
    for (qint64 i = 0; i < kTotal; ++i)
        stream[i] = static_cast<char>(random.bounded(256));
    const QByteArray finalPart = stream.right(kFinal);

    std::atomic<int> phase{1}; // 1 streaming with clears, 2 waiting for a quiet Clear, 3 final part, 4 done
    // The writer makes the steps 1 to 2 and 3 to 4, the driver the step 2 to 3, so each change of
    // phase has one owner.
    std::thread writer([&] {
        writeAll(master, stream.left(kTotal - kFinal));
        phase = 2;
        while (phase == 2)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        writeAll(master, finalPart);
        phase = 4;
    });

    qv::DumpView* input = window.InputTextBox;
    QElapsedTimer clock;
    clock.start();
    QElapsedTimer sinceClear;
    sinceClear.start();
    qint64 lastLength = -1;
    QElapsedTimer quiet;
    quiet.start();
    QElapsedTimer progress;
    progress.start();
    auto clearInput = [&] {
        input->setFocus(Qt::MouseFocusReason);
        window.cmdClear->click();
    };
    QTimer driver;
    driver.setInterval(7);
    QObject::connect(&driver, &QTimer::timeout, [&] {
        const int kind = random.bounded(100);
        if (kind < 10 && input->isEnabled()) {
            // bounded() needs a positive limit, hence at least 1 even for a viewport without size.
            const QPoint at(random.bounded(qMax(1, input->viewport()->width())),
                            random.bounded(qMax(1, input->viewport()->height())));
            QTest::mouseClick(input->viewport(), Qt::LeftButton, Qt::NoModifier, at);
        }
        // Only in phase 1: a Clear during the final part would remove bytes that are compared
        // later.
        if (phase == 1 && sinceClear.elapsed() > 400) {
            clearInput();
            sinceClear.restart();
        }
        // quiet measures how long the pane's length has stood still; the starting -1 makes the
        // first tick count as a change.
        const qint64 length = input->textLength();
        if (length != lastLength) {
            lastLength = length;
            quiet.restart();
        }
        // Written bytes may still be on their way to the pane in phase 2, so half a second without
        // growth is awaited. The Clear must come before phase 3, which releases the writer; the
        // other way round it could wipe the first final bytes.
        if (phase == 2 && quiet.elapsed() > 500) {
            clearInput();
            phase = 3;
            quiet.restart();
        }
        if (phase == 4 && quiet.elapsed() > 1000)
            QApplication::quit();
        if (progress.elapsed() > 5000) {
            progress.restart();
            std::fprintf(stderr, "soak: %.0f s, phase %d, pane length %lld\n", clock.elapsed() / 1000.0,
                         phase.load(), static_cast<long long>(length));
        }
    });
    driver.start();
    QApplication::exec();
    // The driver quits only in phase 4, after the last write, so the join does not wait for the
    // stream.
    writer.join();
    const double seconds = clock.elapsed() / 1000.0;

    const QByteArray shown = bytesOfDump(input->text());
    qint64 same = 0;
    while (same < shown.size() && same < finalPart.size() && shown.at(same) == finalPart.at(same))
        ++same;
    // Zero only if both are identical. Everything after the first difference counts, on both
    // sides: one byte dropped at index 1000 of 1048576, with a differing byte next, gives 1047576
    // + 1047575 = 2095151.
    const qint64 lost = finalPart.size() - same + (shown.size() - same);

    // The pane's text was copied into shown above, so it can be emptied now to measure the memory
    // left after a Clear.
    clearInput();
    QApplication::processEvents();
    const double rssAfterClear = rssMb();
    std::printf("soak_bytes=%lld\nsoak_lost=%lld\nsoak_rss_start_mb=%.1f\nsoak_rss_after_clear_mb=%.1f\n"
                "soak_seconds=%.1f\n",
                static_cast<long long>(kTotal), static_cast<long long>(lost), rssStart, rssAfterClear,
                seconds);
    std::fflush(stdout);
    ::close(master);
    return 0;
}
