#include "printerhost.h"
#include "printerline.h"
#include "printerwindow.h"

#include <QLabel>
#include <QPlainTextEdit>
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
    [[nodiscard]] QByteArray drain() override { return std::exchange(waiting, QByteArray()); }
    void deliver(const QByteArray& bytes) { emit received(bytes); }

    QByteArray written;
    QByteArray waiting;

private:
    bool answers_;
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
                          "DLE EOT 01 (printer status) [answered 12]", "truncated 1D"}));
    QCOMPARE(line.written, QByteArray("\x12"));
}

void TestPrinterWindow::windowShowsLogAndGrowingPaper()
{
    FakeLine line;
    PrinterHost host(line);
    PrinterWindow window(host, line.path());
    window.show();
    auto* log = window.findChild<QPlainTextEdit*>(QStringLiteral("log"));
    auto* paper = window.findChild<QLabel*>(QStringLiteral("paper"));
    QVERIFY(log && paper);
    const int blank = paper->pixmap().height();

    line.deliver("HELLO");
    // Text waits in the line buffer: no paper yet, but nothing is logged before the text ends either.
    QCOMPARE(paper->pixmap().height(), blank);
    line.deliver("\x0a");
    QCOMPARE(log->toPlainText(), QStringLiteral("TEXT \"HELLO\"\nLF"));
    const int oneLine = paper->pixmap().height();
    QVERIFY(oneLine > blank);
    QCOMPARE(paper->pixmap().width(), 576);

    line.deliver(QByteArray("\x1d\x56\x00"
                            "NEXT\x0a",
                            8));
    QVERIFY(log->toPlainText().contains(
        QLatin1String("GS V 00 (full cut)\n---- receipt 1 ended ----\nTEXT \"NEXT\"")));
    // The finished receipt stays above the one in progress.
    QVERIFY(paper->pixmap().height() > oneLine + 20);
}

QTEST_MAIN(TestPrinterWindow)
#include "tst_printerwindow.moc"
