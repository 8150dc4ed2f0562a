// printer
#include "printer/commands/printerstatus.h"
#include "printer/lines/printerline.h"
#include "printer/paperview.h"
#include "printer/printerwindow.h"
#include "printer/station/printerhost.h"

// Qt
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPaintEvent>
#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScrollArea>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>

using namespace qv::printer;

namespace
{

// A line driven by the test: bytes "arrive" with deliver(), answers are collected, drain() hands out
// what the test left waiting.
class FakeLine : public PrinterLine
{
public:
    explicit FakeLine(bool answers = true) : answers_(answers) {}
    [[nodiscard]] QString path() const override { return QStringLiteral("/dev/fake"); }
    [[nodiscard]] bool canAnswer() const override { return answers_; }
    void write(const QByteArray& bytes) override { written += bytes; }
    [[nodiscard]] QByteArray drain(qint64) override { return std::exchange(waiting, QByteArray()); }
    void setReading(bool on) override { reading = on; }
    void deliver(const QByteArray& bytes) { emit received(bytes); }

    QByteArray written;
    QByteArray waiting;
    bool reading = true;

private:
    bool answers_;
};

// The resident size of this process in kB.
long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

// A receipt close to the limit of one picture: a line, 117300 dots of feed (ESC J 255), a line and a cut.
QByteArray longReceipt(int number)
{
    QByteArray job = "LONG " + QByteArray::number(number) + "\x0a";
    for (int i = 0; i < 460; ++i)
        job += "\x1b\x4a\xff";
    return job + "END\x0a" + QByteArray("\x1d\x56\x00", 3);
}

// What a widget is asked to paint, from the moment it is made.
class PaintRecorder : public QObject
{
public:
    explicit PaintRecorder(QWidget* widget) : QObject(widget) { widget->installEventFilter(this); }
    QRegion painted;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent*>(event)->region();
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

class TestPrinterWindow : public QObject
{
    Q_OBJECT
private slots:
    void answersGoBackOnTheLine();
    void pauseEndsTheReceipt();
    void shutDownReadsWhatIsWaiting();
    void windowShowsLogAndGrowingPaper();
    void faultPanelPutsThePrinterIntoFaults();
    void faultsAloneEndNoReceipt();
    void switchingOffEndsAHeldReceipt();
    void screenshotOfAReceiptWithQrCodeImageAndFaults();
    void manyLongReceiptsKeepTheWindowWithinItsBudget();
    void aLineRepaintsOnlyTheReceiptInProgress();
    void longLogLinesAreCutToTheirBound_data();
    void longLogLinesAreCutToTheirBound();
};

void TestPrinterWindow::answersGoBackOnTheLine()
{
    FakeLine line;
    PrinterHost host(line);
    line.deliver("\x10\x04");
    QVERIFY(line.written.isEmpty());
    line.deliver("\x01"
                 "AB\x10\x04\x04");
    QCOMPARE(line.written, QByteArray("\x12\x12"));
    FakeLine parallel(false);
    PrinterHost silent(parallel);
    parallel.deliver("\x10\x04\x01");
    QVERIFY(parallel.written.isEmpty());
}

void TestPrinterWindow::pauseEndsTheReceipt()
{
    FakeLine line;
    PrinterHost host(line);
    QSignalSpy finished(&host, &PrinterHost::receiptFinished);
    line.deliver("ONE\x0a");
    QTest::qWait(PrinterHost::IdleMs / 2);
    line.deliver("TWO");
    // Each arrival restarts the pause: nothing ends until IdleMs after the last byte.
    QTest::qWait(PrinterHost::IdleMs * 3 / 4);
    QCOMPARE(finished.count(), 0);
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, PrinterHost::IdleMs * 2);
    const auto receipt = finished.first().first().value<Receipt>();
    QCOMPARE(receipt.log, QStringList({"TEXT \"ONE\"", "LF", "TEXT \"TWO\""}));
    // A pause with nothing new ends nothing.
    QTest::qWait(PrinterHost::IdleMs + 200);
    QCOMPARE(finished.count(), 1);
}

void TestPrinterWindow::shutDownReadsWhatIsWaiting()
{
    FakeLine line;
    PrinterHost host(line);
    QSignalSpy finished(&host, &PrinterHost::receiptFinished);
    line.deliver("FIRST\x0a");
    line.waiting = QByteArray("LAST\x0a\x10\x04\x01\x1d", 9);
    host.shutDown();
    QCOMPARE(finished.count(), 1);
    QCOMPARE(finished.first().first().value<Receipt>().log,
             QStringList({"TEXT \"FIRST\"", "LF", "TEXT \"LAST\"", "LF",
                          "DLE EOT 01 (printer status) [answered 12: online]", "truncated 1D"}));
    QCOMPARE(line.written, QByteArray("\x12"));
}

void TestPrinterWindow::windowShowsLogAndGrowingPaper()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.show();
    auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log"));
    auto* paper = window.findChild<PaperView*>(QStringLiteral("paper"));
    QVERIFY(log && paper);
    const int blank = paper->height();

    line.deliver("HELLO");
    // Text waits in the line buffer: no paper yet, but nothing is logged before the text ends either.
    QCOMPARE(paper->height(), blank);
    line.deliver("\x0a");
    QCOMPARE(log->toPlainText(), QStringLiteral("TEXT \"HELLO\"\nLF"));
    const int oneLine = paper->height();
    QVERIFY(oneLine > blank);
    QCOMPARE(paper->width(), 640);

    line.deliver(QByteArray("\x1d\x56\x00"
                            "NEXT\x0a",
                            8));
    QVERIFY(log->toPlainText().contains(
        QLatin1String("GS V 00 (full cut)\n---- receipt 1 ended ----\nTEXT \"NEXT\"")));
    // The finished receipt stays above the one in progress.
    QVERIFY(paper->height() > oneLine + 20);
    QCOMPARE(paper->roll().size(), 1);
}

void TestPrinterWindow::faultPanelPutsThePrinterIntoFaults()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.show();
    auto* paperEnd = window.findChild<QCheckBox*>(QStringLiteral("paper-end"));
    auto* cutter = window.findChild<QCheckBox*>(QStringLiteral("cutter-error"));
    auto* held = window.findChild<QLabel*>(QStringLiteral("held"));
    QVERIFY(paperEnd && cutter && held);
    QCOMPARE(held->text(), QStringLiteral("Printing"));

    // GS a enables automatic status: ticking the box sends the new status on the line.
    line.deliver("\x1d\x61\x08");
    line.written.clear();
    paperEnd->click();
    QVERIFY(host.printer().status().has(PrinterStatus::Fault::PaperEnd));
    QCOMPARE(line.written, QByteArray("\x18\x00\x0c\x00", 4));
    line.deliver("\x10\x04\x04WAITING\x0a");
    QCOMPARE(line.written.right(1), QByteArray("\x72"));
    QCOMPARE(held->text(), QStringLiteral("Printing stopped: 2 commands held"));
    paperEnd->click();
    QCOMPARE(held->text(), QStringLiteral("Printing"));
    QVERIFY(host.printer().currentLog().contains(QStringLiteral("TEXT \"WAITING\"")));
    // Each change is in the log with its time and its cause, as the timeline's and the control channel's.
    const QRegularExpression stamped(
        QStringLiteral(R"(^\[fault paper-end (set|cleared) at \d+\.\d{3} s by the fault panel\]$)"));
    QCOMPARE(host.printer().currentLog().filter(stamped).size(), 2);

    // A DLE ENQ recovery from the line clears the box.
    cutter->click();
    QVERIFY(cutter->isChecked());
    line.deliver("\x10\x05\x01");
    QVERIFY(!cutter->isChecked());
    QVERIFY(host.printer().status().printing());
}

void TestPrinterWindow::faultsAloneEndNoReceipt()
{
    FakeLine line;
    PrinterHost host(line);
    QSignalSpy finished(&host, &PrinterHost::receiptFinished);
    host.setFault(PrinterStatus::Fault::PaperNearEnd, true);
    host.setFault(PrinterStatus::Fault::PaperNearEnd, false);
    QTest::qWait(PrinterHost::IdleMs + 300);
    QCOMPARE(finished.count(), 0);
    // The next receipt keeps the lines, in front of what arrives.
    line.deliver("X\x0a");
    QTRY_COMPARE_WITH_TIMEOUT(finished.count(), 1, PrinterHost::IdleMs * 2);
    QCOMPARE(
        finished.first().first().value<Receipt>().log,
        QStringList({"[fault paper-near-end set]", "[fault paper-near-end cleared]", "TEXT \"X\"", "LF"}));
}

void TestPrinterWindow::switchingOffEndsAHeldReceipt()
{
    FakeLine line;
    PrinterHost host(line);
    QSignalSpy finished(&host, &PrinterHost::receiptFinished);
    QSignalSpy unprinted(&host, &PrinterHost::unprinted);
    host.setFault(PrinterStatus::Fault::CoverOpen, true);
    line.deliver("NEVER\x0a\x1d");
    host.shutDown();
    // Nothing reached the paper: its log is the printer's, no receipt.
    QCOMPARE(finished.count(), 0);
    QCOMPARE(unprinted.count(), 1);
    QCOMPARE(unprinted.first().first().toStringList(),
             QStringList({"[fault cover-open set]", "[printing stopped by cover-open: holding what arrives]",
                          "[3 held commands not printed: printing stopped by cover-open]"}));
}

void TestPrinterWindow::screenshotOfAReceiptWithQrCodeImageAndFaults()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.resize(1280, 900);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // A logo as a raster image: a ring 96 dots across.
    QByteArray logo("\x1d\x76\x30\x00\x0c\x00\x60\x00", 8);
    for (int y = 0; y < 96; ++y)
        for (int xb = 0; xb < 12; ++xb) {
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int dx = xb * 8 + bit - 48, dy = y - 48;
                const int r2 = dx * dx + dy * dy;
                if (r2 < 46 * 46 && r2 > 30 * 30)
                    bits |= 0x80 >> bit;
            }
            logo += static_cast<char>(bits);
        }
    const QByteArray qr = QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x05", 8) +
                          QByteArray("\x1d\x28\x6b\x1f\x00\x31\x50\x30", 8) + "https://example.com/r/000123" +
                          QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8);
    // Parameters that switch a mode off are given as '0' or an even byte, so that no NUL ends a literal.
    line.deliver("\x1b\x61\x01" + logo + "\x0a\x1b\x21\x30QUORVANE\x0a\x1b\x21\x40Receipt 000123\x0a" +
                 "\x1b\x61\x30\x1b\x44\x1e" + QByteArray(1, '\0') +
                 "Coffee\x09"
                 "3,500\x0a" +
                 "Bagel\x09"
                 "4,000\x0a\x1b\x45\x01TOTAL\x09"
                 "7,500\x0a\x1b\x45\x02\x1b\x61\x31" +
                 qr + "\x0a\x1b\x7b\x01upside down\x0a\x1b\x7b\x02\x1b\x56\x31R90\x0a\x1b\x56\x30\x0a");
    window.findChild<QCheckBox*>(QStringLiteral("paper-near-end"))->click();
    window.findChild<QCheckBox*>(QStringLiteral("cover-open"))->click();
    line.deliver("held until the cover closes\x0a");
    QTest::qWait(50);
    const QImage shot = window.grab().toImage();
    QVERIFY(QDir().mkpath(QStringLiteral(QV_SHOT_DIR)));
    const QString file = QStringLiteral(QV_SHOT_DIR "/printer-receipt-qr-image-faults.png");
    QVERIFY(shot.save(file));
    QVERIFY(shot.width() >= 1000);
    // The paper on it holds the QR code: zbarimg reads it from the screenshot.
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), QStringLiteral("--raw"), file});
    QVERIFY2(zbar.waitForFinished(30000), "zbarimg (Debian package zbar-tools) is needed");
    QCOMPARE(QString::fromUtf8(zbar.readAllStandardOutput()).trimmed(),
             QStringLiteral("https://example.com/r/000123"));
}

void TestPrinterWindow::manyLongReceiptsKeepTheWindowWithinItsBudget()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* paper = window.findChild<PaperView*>(QStringLiteral("paper"));
    QVERIFY(paper);
    const PaperRoll& roll = paper->roll();
    // Each receipt is 9 MiB of paper: the budget holds three, forty would be 360 MiB.
    constexpr int Receipts = 40;
    constexpr int Warm = 8;
    const long startKb = residentKb();
    long warmKb = -1;
    for (int i = 1; i <= Receipts; ++i) {
        line.deliver(longReceipt(i));
        // Painted as it goes, as a window on the screen is.
        QCoreApplication::processEvents();
        QVERIFY2(roll.keptBytes() <= roll.budget(), qPrintable(QString::number(roll.keptBytes())));
        if (i == Warm)
            warmKb = residentKb();
    }
    QCOMPARE(host.printer().receiptCount(), Receipts);
    QVERIFY2(roll.size() >= 3, qPrintable(QString::number(roll.size())));
    QCOMPARE(roll.dropped() + roll.size(), Receipts);
    QVERIFY(roll.receipt(roll.size() - 1).height() > 117300);
    // The top of the roll says what is no longer there.
    auto* area = window.findChild<QScrollArea*>();
    QVERIFY(area);
    area->verticalScrollBar()->setValue(0);
    const QImage top = paper->grab(QRect(0, 0, paper->width(), PaperRoll::NoticeHeight)).toImage();
    QCOMPARE(top.pixelColor(2, 2).rgb(), paper->palette().color(QPalette::Dark).rgb());
#ifndef QV_SANITIZED
    // Once the budget is full the window grows no more, whatever follows: not by a receipt's 9 MiB for
    // each (besides what the allocator keeps of the last ones freed). In all, the budget and what the
    // printer holds of the receipt in progress (its paper, the copy handed on, the allocator's keep).
    const long grownKb = residentKb() - warmKb;
    QVERIFY2(warmKb > 0 && grownKb < 24 * 1024, qPrintable(QStringLiteral("%1 kB grown").arg(grownKb)));
    const long allKb = residentKb() - startKb;
    QVERIFY2(startKb > 0 && allKb < roll.budget() / 1024 + 64 * 1024,
             qPrintable(QStringLiteral("%1 kB grown in all").arg(allKb)));
#else
    Q_UNUSED(startKb)
    Q_UNUSED(warmKb)
#endif
}

void TestPrinterWindow::aLineRepaintsOnlyTheReceiptInProgress()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.resize(1000, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto* paper = window.findChild<PaperView*>(QStringLiteral("paper"));
    QVERIFY(paper);
    for (int r = 0; r < 3; ++r) {
        QByteArray receipt;
        for (int i = 0; i < 20; ++i)
            receipt += "RECEIPT " + QByteArray::number(r) + " LINE " + QByteArray::number(i) + "\x0a";
        line.deliver(receipt + QByteArray("\x1d\x56\x00", 3));
    }
    line.deliver("FIRST LINE\x0a");
    QTest::qWait(100);
    // The screen shows the end of the last finished receipt above the one in progress.
    const int currentTop = paper->roll().currentTop();
    QVERIFY(paper->visibleRegion().boundingRect().top() < currentTop - PaperRoll::CutGap);
    const auto* recorder = new PaintRecorder(paper);
    line.deliver("SECOND LINE\x0a");
    QTRY_VERIFY(!recorder->painted.isEmpty());
    QTest::qWait(100);
    // The roll moved up by a line; the finished receipts on the screen were moved, not painted again.
    QVERIFY2(recorder->painted.boundingRect().top() >= currentTop,
             qPrintable(QStringLiteral("painted from row %1, the receipt in progress begins at %2")
                            .arg(recorder->painted.boundingRect().top())
                            .arg(currentTop)));
    QCOMPARE(paper->roll().currentTop(), currentTop);
}

void TestPrinterWindow::longLogLinesAreCutToTheirBound_data()
{
    QTest::addColumn<int>("length");
    // The log line of a text run is TEXT "...": seven characters besides the text.
    constexpr int Frame = 7;
    QTest::newRow("a short run") << 10;
    QTest::newRow("a line that just fits") << static_cast<int>(PrinterWindow::MaxLogLineChars) - Frame;
    QTest::newRow("one character more") << static_cast<int>(PrinterWindow::MaxLogLineChars) - Frame + 1;
    QTest::newRow("the longest run the decoder makes") << 4096;
}

void TestPrinterWindow::longLogLinesAreCutToTheirBound()
{
    QFETCH(int, length);
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log"));
    QVERIFY(log);
    QCOMPARE(log->maximumBlockCount(), PrinterWindow::MaxLogLines);
    const QString text(length, QLatin1Char('A'));
    line.deliver(text.toLatin1() + "\x0a");
    const QStringList lines = log->toPlainText().split(QLatin1Char('\n'));
    QCOMPARE(lines.value(1), QStringLiteral("LF"));
    const QString full = QStringLiteral("TEXT \"%1\"").arg(text);
    QCOMPARE(host.printer().currentLog().value(0), full);
    const QString shown = lines.value(0);
    if (full.size() <= PrinterWindow::MaxLogLineChars) {
        QCOMPARE(shown, full);
    } else {
        const QString tail =
            QStringLiteral("… (%1 of %2 characters)").arg(PrinterWindow::MaxLogLineChars).arg(full.size());
        QCOMPARE(shown, full.left(PrinterWindow::MaxLogLineChars) + tail);
    }
}

QTEST_MAIN(TestPrinterWindow)
#include "tst_printerwindow.moc"
