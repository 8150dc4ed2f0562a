// Sends a generated script of 1,000,000 characters through the window's "Printing" to a pseudo-terminal
// whose other end a thread drains, and prints how fast the walk went and whether every byte arrived.

// platform
#include "platform/codepage.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"

// send
#include "send/sender.h"

// program
#include "program/program.h"

// Qt
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

// std
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <thread>

// system
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <unistd.h>

namespace
{

// The exact length of the text: whole pieces are added while they fit, and blanks fill the rest.
constexpr qsizetype kScriptChars = 1'000'000;

// Both members grow in step, so bytes is at any point the expected output of text.
struct Script {
    QString text;
    QByteArray bytes; // what it stands for on the line
};

// Hex pairs separated by blanks and commas, line breaks now and then, and quoted texts of Korean and Latin.
Script generate()
{
    // The fixed seed gives each run the same script, so figures of different runs can be compared.
    QRandomGenerator rng(4711);
    static const char* const hexDigits = "0123456789abcdefABCDEF";
    static const QString latin = QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZ 0123456789");
    Script s;
    s.text.reserve(kScriptChars);
    while (true) {
        QString piece;
        QByteArray bytes;
        // One piece in four is a quoted text of 1 to 23 characters, as the upper bound is
        // exclusive. Neither alphabet holds a quote, so a text cannot end early.
        if (rng.bounded(4) == 0) {
            QString text;
            const int length = rng.bounded(1, 24);
            // The syllables run from 0xAC00 to 0xAC00 + 11171 = 0xD7A3, the whole Hangul block.
            for (int i = 0; i < length; ++i)
                text += rng.bounded(2) == 0 ? QChar(char16_t(0xAC00 + rng.bounded(11172)))
                                            : latin.at(rng.bounded(latin.size()));
            piece = QLatin1Char('"') + text + QLatin1Char('"');
            bytes = qv::codepage::toAnsi(text);
        } else {
            const int hi = rng.bounded(22);
            const int lo = rng.bounded(22);
            piece = QString(QLatin1Char(hexDigits[hi])) + QLatin1Char(hexDigits[lo]);
            // Places 16 to 21 of hexDigits are the capitals, which stand for 10 to 15 again. With
            // hi = 17 ('B') and lo = 3 the byte is 11 * 16 + 3 = 179, or 0xB3.
            const auto value = [](int i) { return i < 16 ? i : i - 6; };
            bytes = QByteArray(1, char(value(hi) * 16 + value(lo)));
        }
        const int gap = rng.bounded(10);
        piece += gap < 5 ? QStringLiteral(",") : gap < 9 ? QStringLiteral(" ") : QStringLiteral("\r\n");
        // Checked before either member is changed: a piece that does not fit is dropped from both,
        // never cut in half.
        if (s.text.size() + piece.size() > kScriptChars)
            break;
        s.text += piece;
        s.bytes += bytes;
    }
    // The longest piece has 27 characters (23, two quotes, CR LF), so at most 26 blanks are added;
    // they stand for no bytes.
    while (s.text.size() < kScriptChars)
        s.text += QLatin1Char(' ');
    return s;
}

// Drains the master side of the pty on a thread of its own, as a device on the line would.
class Drain
{
public:
    explicit Drain(int master) : master_(master), thread_([this] { run(); }) {}
    ~Drain() { stop(); }
    Drain(const Drain&) = delete;
    Drain& operator=(const Drain&) = delete;

    [[nodiscard]] qsizetype count() const { return count_.load(); }
    // The join comes before received_ is read, as the thread appends to it without a lock. Bytes
    // still in the pty are not fetched, so a caller waits for count() first. A second call, such
    // as the destructor's, finds nothing to join.
    QByteArray stop()
    {
        if (thread_.joinable()) {
            stop_ = true;
            thread_.join();
        }
        return received_;
    }

private:
    void run()
    {
        char buffer[65536];
        while (!stop_) {
            pollfd p{master_, POLLIN, 0};
            // The 20 ms limit lets the loop see stop_ on a silent line; a plain read would block
            // and stop() would hang in its join.
            if (::poll(&p, 1, 20) <= 0)
                continue;
            const ssize_t n = ::read(master_, buffer, sizeof buffer);
            if (n > 0) {
                received_.append(buffer, n);
                count_ += n;
            }
        }
    }

    int master_;
    std::atomic<bool> stop_{false};
    std::atomic<qsizetype> count_{0};
    QByteArray received_;
    // Declared last, so that it is constructed last: run() starts at once and uses the members
    // above.
    std::thread thread_;
};

} // namespace

int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);

    QTemporaryDir dir;
    // Serial.cfg is written under a relative name, so the change of folder must come first.
    if (!dir.isValid() || !QDir::setCurrent(dir.path()))
        return 2;
    // COM1 at 115200 baud, 8 data bits, no parity, one stop bit, keep-open off.
    {
        QFile cfg(QStringLiteral("Serial.cfg"));
        if (!cfg.open(QIODevice::WriteOnly) || cfg.write("0912000") != 7)
            return 2;
    }
    // Both ends stay open until the drain has stopped: on Linux, reading the master fails once no
    // slave descriptor is left.
    int master = -1;
    int slave = -1;
    char name[128] = {};
    if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
        return 2;
    // Set before the program is constructed, with the slave's device path as COM1.
    qputenv("QUORVANE_COM1", name);

    const Script script = generate();
    qv::ScriptedDialogs& dialogs = qv::ScriptedDialogs::installNew();

    qv::Program program;
    program.start(true);
    qv::FrmSerial& window = program.window();
    window.OutputTextBox->setText(script.text);

    // Draining starts before the send, because a pty holds little unread data and a full one would
    // stall the writer.
    Drain drain(master);
    QElapsedTimer clock;
    clock.start();
    program.sender().cmdPrinting_Click();
    // Taken as soon as the click returns; the wait for the last bytes below is not part of the
    // speed.
    const double seconds = clock.nsecsElapsed() / 1e9;

    QElapsedTimer grace;
    grace.start();
    // Ends when enough bytes are counted or after 10 s, so a lost byte shows as a mismatch and not
    // as a hang.
    while (drain.count() < script.bytes.size() && grace.elapsed() < 10000)
        QThread::msleep(10);
    const QByteArray received = drain.stop();
    ::close(master);
    ::close(slave);

    const bool inOrder = received == script.bytes;
    std::printf("send_seconds=%.3f\n", seconds);
    std::printf("send_chars_per_s=%.0f\n", double(script.text.size()) / seconds);
    std::printf("send_bytes=%lld\n", static_cast<long long>(received.size()));
    std::printf("send_bytes_expected=%lld\n", static_cast<long long>(script.bytes.size()));
    std::printf("send_bytes_in_order=%d\n", inOrder ? 1 : 0);
    if (!dialogs.records.isEmpty())
        std::fprintf(stderr, "unexpected message: %s\n", qPrintable(dialogs.records.first().text));
    // A recorded message fails the run even when the bytes match; 2 is kept for a failed set-up.
    return inOrder && dialogs.records.isEmpty() ? 0 : 1;
}
