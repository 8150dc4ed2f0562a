// The receive handler and the marker in the real window, bytes coming through a pseudo-terminal in
// keep-open mode.
// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/intervaltimer.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpline.h"
#include "dump/tests/panesnapshot.h"

// app
#include "app/frmserial.h"

// receive
#include "receive/receiver.h"

// program
#include "program/program.h"

// support
#include "support/programrig.h"
#include "support/testpty.h"

// Qt
#include <QCheckBox>
#include <QDir>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>
#include <QTimer>

// std
#include <atomic>
#include <memory>
#include <thread>

// system
#include <poll.h>
#include <unistd.h>

using namespace qv;
using namespace qv::test;

namespace
{

// The test holds the master side of a pseudo-terminal; the program opens the slave as COM1. Writes go
// through a thread of their own, since the window's thread has to read for a full buffer to drain.
class Pty : public TestPty
{
public:
    Pty() = default;
    ~Pty() { closeMaster(); }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;
    void write(const QByteArray& bytes)
    {
        join();
        writer_ = std::thread([fd = master(), bytes] {
            qsizetype done = 0;
            while (done < bytes.size()) {
                const ssize_t n =
                    ::write(fd, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
                if (n <= 0)
                    return;
                done += n;
            }
        });
    }
    // Writes chunks until told to stop, then the device goes away in the middle of the stream. The writes
    // wait for room with a timeout so that a stop gets through even when nobody reads any more.
    void streamUntilStopped(const QByteArray& chunk)
    {
        join();
        stop_ = false;
        writer_ = std::thread([this, chunk] {
            qsizetype done = 0;
            while (!stop_) {
                pollfd room{master(), POLLOUT, 0};
                if (::poll(&room, 1, 20) <= 0)
                    continue;
                const ssize_t n =
                    ::write(master(), chunk.constData() + done, static_cast<size_t>(chunk.size() - done));
                if (n <= 0)
                    break;
                done = (done + n) % chunk.size();
            }
            TestPty::closeMaster();
        });
    }
    // Asks the stream to end; safe from the window's thread while it drains.
    void requestStop() { stop_ = true; }
    // The device goes away once everything written has been taken by the line.
    void closeMaster()
    {
        join();
        TestPty::closeMaster();
    }

private:
    void join()
    {
        if (writer_.joinable())
            writer_.join();
    }
    std::thread writer_;
    std::atomic<bool> stop_ = false;
};

QByteArray bytesOf(std::initializer_list<int> values)
{
    QByteArray out;
    for (const int v : values)
        out.append(static_cast<char>(v));
    return out;
}

// The bytes shown by the hex cells of a dump laid out from position 0.
QByteArray readBack(const QString& text)
{
    QByteArray out;
    for (qsizetype line = 0; line < text.size(); line += DumpLine::kStride) {
        for (int i = 0; i < 16; ++i) {
            const qsizetype at = line + 10 + 3 * i;
            if (at + 1 >= text.size())
                return out;
            const int b = DumpLine::parseHexCell(text.at(at), text.at(at + 1));
            if (b < 0)
                return out;
            out.append(static_cast<char>(b));
        }
    }
    return out;
}

} // namespace

class TestReceiver : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void workedExample();
    void cells_data();
    void cells();
    void linesOf16Bytes();
    void clearStartsAgainAtLine1();
    void barCountsTo160AndClears();
    void clickMarksTheByte_data();
    void clickMarksTheByte();
    void otherButtonsDoNothing_data();
    void otherButtonsDoNothing();
    void lostFocusMarksAgain();
    void clickBeyond16Bits();
    void marksDuringAStreamLeaveTheDumpWhole();
    void clearDuringAStreamStartsAgainAtLine1();
    void untickingKeepOpenDuringAStreamEndsTheEventQuietly();
    void deviceFailureDuringABurstEndsTheProgram();

private:
    void send(const QByteArray& bytes, qint64 expectedLength);
    void click(qint64 position, Qt::MouseButton button = Qt::LeftButton);
    [[nodiscard]] DumpView& pane() { return *rig_->w().InputTextBox; }

    std::unique_ptr<Pty> pty_;
    std::unique_ptr<ProgramRig> rig_;
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestReceiver::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    pty_ = std::make_unique<Pty>();
    QVERIFY(!pty_->path().isEmpty());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty_->path()));
    // COM1, 115200 baud, 8 data bits, no parity, 1 stop bit, no flow control, keep-open.
    QVERIFY(rig_->writeSettings("0912001"));
    dialogs_ = &rig_->dialogs();
    rig_->start();
    QVERIFY(QTest::qWaitForWindowExposed(&rig_->w()));
    QCOMPARE(rig_->w().state().linkOpen, 1);
    QVERIFY(rig_->w().MSComm1->portOpen());
    QCOMPARE(dialogs_->records.size(), 0);
}

void TestReceiver::cleanup()
{
    // The program goes before its line.
    rig_.reset();
    pty_.reset();
}

void TestReceiver::send(const QByteArray& bytes, qint64 expectedLength)
{
    pty_->write(bytes);
    QTRY_COMPARE_WITH_TIMEOUT(pane().textLength(), expectedLength, 10000);
}

void TestReceiver::click(qint64 position, Qt::MouseButton button)
{
    DumpView& p = pane();
    p.setSelStart(position); // scrolled into view
    // A user clicks on what the pane has painted: the scroll settles with the next frame, which a loaded
    // machine (or an instrumented build) may take a while to reach.
    const auto caretPoint = [&p] {
        const QRect r = p.cursorRect();
        return QPoint(r.left() + 1, r.center().y());
    };
    QTRY_COMPARE_WITH_TIMEOUT(p.positionAt(caretPoint()), position, 5000);
    const QPoint at = caretPoint();
    QTest::mousePress(p.viewport(), button, {}, at);
    QTest::mouseRelease(p.viewport(), button, {}, at);
}

void TestReceiver::workedExample()
{
    send(bytesOf({0x41, 0x0D, 0x7F}), 62);
    FrmSerial& w = rig_->w();
    QCOMPARE(pane().text(), QStringLiteral("00000001  41 0D 7F") + QString(41, QLatin1Char(' ')) +
                                QStringLiteral("A.") + QChar(0x7F));
    const PlainPane seen = snapshot(pane());
    for (qint64 p = 0; p < 62; ++p) {
        const int colour = p < 10 ? 1 : p < 59 ? 0 : 2;
        QVERIFY2(seen.cells[static_cast<std::size_t>(p)].colour == colour, qPrintable(QString::number(p)));
        QVERIFY(!seen.cells[static_cast<std::size_t>(p)].underline);
    }
    QCOMPARE(pane().selStart(), qint64(62));
    QCOMPARE(w.state().dumpColumn, std::int16_t(43));
    QCOMPARE(w.InputProgressBar->value(), 3);
    QCOMPARE(w.InputProgressBarTimer->interval(), 1000);
}

void TestReceiver::cells_data()
{
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("hex");
    QTest::addColumn<QString>("text");
    QTest::newRow("below 16") << 0x0D << "0D"
                              << ".";
    QTest::newRow("zero") << 0x00 << "00"
                          << ".";
    QTest::newRow("31") << 0x1F << "1F"
                        << ".";
    QTest::newRow("blank") << 0x20 << "20"
                           << " ";
    QTest::newRow("letter") << 0x61 << "61"
                            << "a";
    QTest::newRow("126") << 0x7E << "7E"
                         << "~";
    QTest::newRow("127 is shown") << 0x7F << "7F" << QString(QChar(0x7F));
    QTest::newRow("128") << 0x80 << "80"
                         << ".";
    QTest::newRow("255") << 0xFF << "FF"
                         << ".";
}

void TestReceiver::cells()
{
    QFETCH(int, byte);
    QFETCH(QString, hex);
    QFETCH(QString, text);
    send(bytesOf({byte}), 60);
    QCOMPARE(pane().text(), QStringLiteral("00000001  ") + hex + QString(47, QLatin1Char(' ')) + text);
}

void TestReceiver::linesOf16Bytes()
{
    QByteArray bytes;
    for (int i = 0; i < 16; ++i)
        bytes.append(static_cast<char>('a' + i));
    send(bytes, 75);
    QVERIFY(!pane().text().contains(QLatin1Char('\r')));
    send(QByteArray("q"), 77 + 60);
    QCOMPARE(pane().text().mid(75, 12), QStringLiteral("\r\n00000002  "));
    send(QByteArray(16, 'r'), 154 + 60);
    QCOMPARE(pane().text().mid(152, 12), QStringLiteral("\r\n00000003  "));
    QCOMPARE(readBack(pane().text()), bytes + "q" + QByteArray(15, 'r') + "r");
}

void TestReceiver::clearStartsAgainAtLine1()
{
    FrmSerial& w = rig_->w();
    send(QByteArray(20, 'x'), 77 + 59 + 4);
    click(3); // the input pane takes the focus: Clear acts on it
    QCOMPARE(w.state().focusPane, 2);
    QTest::mouseClick(w.cmdClear, Qt::LeftButton);
    QCOMPARE(pane().textLength(), qint64(0));
    // dumpColumn is stale now; the next byte lays out line 1 again.
    send(QByteArray("y"), 60);
    QCOMPARE(pane().text(),
             QStringLiteral("00000001  79") + QString(47, QLatin1Char(' ')) + QStringLiteral("y"));
}

void TestReceiver::barCountsTo160AndClears()
{
    FrmSerial& w = rig_->w();
    // 160 bytes are 10 lines: the last ends at 9 * 77 + 75.
    send(QByteArray(160, 'b'), 9 * 77 + 75);
    QCOMPARE(w.InputProgressBar->value(), 160);
    send(QByteArray("c"), 10 * 77 + 60);
    QCOMPARE(w.InputProgressBar->value(), 0);
    send(QByteArray("d"), 10 * 77 + 61);
    QCOMPARE(w.InputProgressBar->value(), 1);
    // About a second after the last byte the timer clears the bar and disarms itself.
    QTRY_COMPARE_WITH_TIMEOUT(w.InputProgressBar->value(), 0, 5000);
    QCOMPARE(w.InputProgressBarTimer->interval(), 0);
}

void TestReceiver::clickMarksTheByte_data()
{
    QTest::addColumn<qint64>("position");
    QTest::newRow("first digit of hex cell 5, line 2") << qint64(102);
    QTest::newRow("second digit") << qint64(103);
    QTest::newRow("just after the second digit") << qint64(104);
}

void TestReceiver::clickMarksTheByte()
{
    QFETCH(qint64, position);
    FrmSerial& w = rig_->w();
    send(QByteArray(40, 'm'), 154 + 59 + 8);
    click(position);
    QCOMPARE(w.state().markLine, qint64(77));
    QCOMPARE(w.state().markHex, qint64(102));
    QCOMPARE(w.state().markText, qint64(141));
    QCOMPARE(pane().selStart(), qint64(102));
    QCOMPARE(pane().selLength(), qint64(2));
    const PlainPane seen = snapshot(pane());
    QCOMPARE(seen.cells[77].colour, DumpLine::kMarkColour);
    QCOMPARE(seen.cells[102].colour, DumpLine::kMarkColour);
    QCOMPARE(seen.cells[141].colour, DumpLine::kMarkColour);
    QVERIFY(seen.cells[100].underline);
    QVERIFY(!seen.cells[102].underline);
    // Bytes arriving afterwards are written at the end, not underlined, and leave the mark alone.
    send(QByteArray("z"), 154 + 59 + 9);
    const PlainPane after = snapshot(pane());
    QVERIFY(!after.cells[154 + 10 + 24].underline);
    QVERIFY(!after.cells[154 + 59 + 8].underline);
    QCOMPARE(after.cells[154 + 10 + 24].colour, DumpLine::kHexColour);
    QCOMPARE(after.cells[102].colour, DumpLine::kMarkColour);
    QVERIFY(after.cells[100].underline);
}

void TestReceiver::otherButtonsDoNothing_data()
{
    QTest::addColumn<int>("button");
    QTest::newRow("right") << int(Qt::RightButton);
    QTest::newRow("middle") << int(Qt::MiddleButton);
}

void TestReceiver::otherButtonsDoNothing()
{
    QFETCH(int, button);
    FrmSerial& w = rig_->w();
    send(QByteArray(40, 'm'), 154 + 59 + 8);
    const PlainPane before = snapshot(pane());
    click(102, static_cast<Qt::MouseButton>(button));
    QCOMPARE(w.state().markLine, qint64(0));
    QCOMPARE(w.state().markHex, qint64(0));
    QCOMPARE(w.state().markText, qint64(0));
    const PlainPane after = snapshot(pane());
    QVERIFY(before.cells == after.cells);
}

void TestReceiver::lostFocusMarksAgain()
{
    FrmSerial& w = rig_->w();
    send(QByteArray(40, 'm'), 154 + 59 + 8);
    click(77 + 58);
    QCOMPARE(w.state().markText, qint64(77 + 58));
    QCOMPARE(pane().selStart(), qint64(77 + 59));
    // The focus moves to the output pane: the marker runs again from text cell 0.
    w.OutputTextBox->setFocus(Qt::MouseFocusReason);
    QTRY_COMPARE(w.state().markText, qint64(77 + 59));
    QCOMPARE(snapshot(pane()).cells[77 + 59].colour, DumpLine::kMarkColour);
}

void TestReceiver::clickBeyond16Bits()
{
    FrmSerial& w = rig_->w();
    send(QByteArray(450 * 16, 'k'), 449 * 77 + 75);
    const qint64 line = 429 * 77;
    click(line + 10 + 3 * 2);
    QCOMPARE(w.state().markLine, line);
    QCOMPARE(w.state().markHex, line + 16);
    QCOMPARE(w.state().markText, line + 61);
    QCOMPARE(snapshot(pane()).cells[static_cast<std::size_t>(line + 61)].colour, DumpLine::kMarkColour);
    click(10);
    QCOMPARE(snapshot(pane()).cells[static_cast<std::size_t>(line + 61)].colour, DumpLine::kTextColour);
}

void TestReceiver::marksDuringAStreamLeaveTheDumpWhole()
{
    // Clicks run inside the yields of a long burst; the following bytes still go to the end.
    FrmSerial& w = rig_->w();
    QByteArray bytes;
    for (int i = 0; i < 20000; ++i)
        bytes.append(static_cast<char>((i * 7) & 0xFF));
    int marks = 0;
    QTimer clicker;
    clicker.setInterval(0);
    connect(&clicker, &QTimer::timeout, this, [&] {
        if (pane().textLength() < 200)
            return;
        pane().setSelStart(77 + 25 + (marks % 3));
        rig_->program().receiver().MarkDumpCaret();
        ++marks;
    });
    clicker.start();
    pty_->write(bytes);
    const qint64 lines = 20000 / 16;
    QTRY_COMPARE_WITH_TIMEOUT(pane().textLength(), (lines - 1) * 77 + 75, 30000);
    clicker.stop();
    QVERIFY(marks > 0);
    QCOMPARE(readBack(pane().text()), bytes);
    QCOMPARE(w.state().markHex, qint64(102));
    QCOMPARE(snapshot(pane()).cells[102].colour, DumpLine::kMarkColour);
}

void TestReceiver::clearDuringAStreamStartsAgainAtLine1()
{
    // Clear runs from a timer inside a yield of a long burst: the bytes after it make a dump of their own
    // from line 1, nothing of what came before survives or shifts it.
    FrmSerial& w = rig_->w();
    click(0);
    send(QByteArray("x"), 60);
    QCOMPARE(w.state().focusPane, 2);
    QByteArray bytes;
    // Long enough to outlast the Clears at the pane's speed.
    for (int i = 0; i < 2000000; ++i)
        bytes.append(static_cast<char>((i * 13 + i / 256) & 0xFF));
    // A few Clears at a period of their own, whatever the pane shows at the time.
    int clears = 0;
    QTimer clearer;
    connect(&clearer, &QTimer::timeout, this, [&] {
        if (clears < 12 && pane().textLength() > 0) {
            ++clears;
            w.cmdClear->click();
        }
    });
    clearer.start(2);
    pty_->write(bytes);
    QTRY_VERIFY_WITH_TIMEOUT(clears == 12, 30000);
    // Everything has arrived once the dump shows the stream's last bytes.
    const auto dumpLength = [](qsizetype n) {
        const qint64 lines = (n + 15) / 16;
        return (lines - 1) * 77 + 59 + (n - (lines - 1) * 16);
    };
    QTRY_VERIFY_WITH_TIMEOUT(pane().textLength() > 0 && bytes.endsWith(readBack(pane().text())) &&
                                 readBack(pane().text()).size() > 1000,
                             30000);
    const QByteArray shown = readBack(pane().text());
    QVERIFY(shown.size() < bytes.size());
    QVERIFY(pane().text().startsWith(QStringLiteral("00000001  ")));
    QCOMPARE(pane().textLength(), dumpLength(shown.size()));
}

void TestReceiver::untickingKeepOpenDuringAStreamEndsTheEventQuietly()
{
    // The port closes inside a yield of the receive event: the event ends, the program goes on.
    FrmSerial& w = rig_->w();
    QTimer untick;
    connect(&untick, &QTimer::timeout, this, [&] {
        if (pane().textLength() > 20000 && w.Check1->isChecked())
            w.Check1->click();
    });
    untick.start(5);
    pty_->streamUntilStopped(QByteArray(512, 'u'));
    QTRY_VERIFY_WITH_TIMEOUT(!w.Check1->isChecked(), 10000);
    pty_->requestStop();
    QTest::qWait(100);
    untick.stop();
    QCOMPARE(w.state().linkOpen, 0);
    QVERIFY(!w.unloaded());
    QCOMPARE(dialogs_->records.size(), 0);
    const QByteArray shown = readBack(pane().text());
    QVERIFY(shown.size() > 4000);
    QCOMPARE(shown, QByteArray(shown.size(), 'u'));
}

void TestReceiver::deviceFailureDuringABurstEndsTheProgram()
{
    FrmSerial& w = rig_->w();
    // The receive event lasts as long as the stream: the timer runs inside its yields.
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        if (pane().textLength() > 20000)
            pty_->requestStop();
    });
    watch.start(5);
    pty_->streamUntilStopped(QByteArray(512, 'f'));
    QTRY_VERIFY_WITH_TIMEOUT(w.unloaded(), 10000);
    watch.stop();
    QCOMPARE(dialogs_->records.size(), 1);
    const QString text = dialogs_->records.last().text;
    QVERIFY2(text.startsWith(QStringLiteral("오류코드 ")) &&
                 text.endsWith(QStringLiteral(" 번 에러로 프로그램을 종료합니다.")),
             qPrintable(text));
    // What arrived before the failure stays in the dump, in order.
    const QByteArray shown = readBack(pane().text());
    QVERIFY(shown.size() > 4000);
    QCOMPARE(shown, QByteArray(shown.size(), 'f'));
}

QTEST_MAIN(TestReceiver)
#include "tst_receiver.moc"
