// check
#include "check/resultline.h"

// Qt
#include <QtTest>

using qv::check::ResultLine;
using qv::check::StepResult;
using Outcome = StepResult::Outcome;

// Tests the text of a check's results: hex() prints received bytes with an optional mark and a
// cut, and format() turns a finished step into its report lines. Both run from tables that hold
// the complete expected text, so a change in blanks, brackets or line ends fails a row. The
// metatype declaration lets the outcome be a table column.
Q_DECLARE_METATYPE(Outcome)

class TestResultLine : public QObject
{
    Q_OBJECT
private slots:
    void hex_data();
    void hex();
    void format_data();
    void format();
};

// A mark of -1 means that no byte is bracketed; otherwise it is a zero-based index.
void TestResultLine::hex_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("mark");
    QTest::addColumn<int>("limit");
    QTest::addColumn<QString>("text");
    QTest::newRow("nothing") << QByteArray() << -1 << 64 << "";
    // The length is given because the last byte is NUL, at which a plain C string would end.
    QTest::newRow("upper case, a blank apart") << QByteArray("\x1b\xab\x00", 3) << -1 << 64 << "1B AB 00";
    QTest::newRow("the first differing byte") << QByteArray("\x12\x34\x56") << 1 << 64 << "12 [34] 56";
    // The count in brackets is that of the whole input, not of the bytes shown.
    QTest::newRow("cut after the limit") << QByteArray(5, 'A') << -1 << 3 << "41 41 41 ... (5 bytes)";
    // The mark wins over the limit: four bytes before it, the marked one and eight after it make
    // 13 shown, although the limit is 2.
    QTest::newRow("a mark past the limit still shows")
        << QByteArray(20, 'A') << 4 << 2 << "41 41 41 41 [41] 41 41 41 41 41 41 41 41 ... (20 bytes)";
}

void TestResultLine::hex()
{
    QFETCH(QByteArray, bytes);
    QFETCH(int, mark);
    QFETCH(int, limit);
    QFETCH(QString, text);
    QCOMPARE(ResultLine::hex(bytes, mark, limit), text);
}

void TestResultLine::format_data()
{
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("colour");
    QTest::addColumn<QString>("lines");
    // A pass puts its message in brackets at the end; the other outcomes put theirs after a colon.
    QTest::newRow("pass") << Outcome::Pass << "1 byte, first after 2.3 ms" << false
                          << "PASS check.txt:7 expect 12 within 500 (1 byte, first after 2.3 ms)\n";
    QTest::newRow("pass without a message")
        << Outcome::Pass << "" << false << "PASS check.txt:7 expect 12 within 500\n";
    QTest::newRow("fail") << Outcome::Fail << "got 1E after 2.1 ms" << false
                          << "FAIL check.txt:7 expect 12 within 500: got 1E after 2.1 ms\n"
                             "     expected: 12\n"
                             "     received: [1E]\n";
    QTest::newRow("skip") << Outcome::Skip << "" << false << "SKIP check.txt:7 expect 12 within 500\n";
    QTest::newRow("error") << Outcome::Error << "COM1 (/dev/ttyS0): no such device" << false
                           << "ERROR check.txt:7 expect 12 within 500: COM1 (/dev/ttyS0): no such device\n";
    // The explicit size 9 keeps the text from ending at the NUL. Escaping keeps the reason on a
    // single report line.
    QTest::newRow("a NUL and a line break in a reason are escaped")
        << Outcome::Error << QString::fromUtf8("gone\0\nnow", 9) << false
        << "ERROR check.txt:7 expect 12 within 500: gone\\x00\\nnow\n";
    // Only the outcome word is coloured, 32 being green and 31 red, and the reset follows it
    // directly.
    QTest::newRow("colour on a terminal")
        << Outcome::Pass << "" << true << "\x1b[32mPASS\x1b[0m check.txt:7 expect 12 within 500\n";
    QTest::newRow("a failure in colour") << Outcome::Fail << "x" << true
                                         << "\x1b[31mFAIL\x1b[0m check.txt:7 expect 12 within 500: x\n"
                                            "     expected: 12\n"
                                            "     received: [1E]\n";
}

void TestResultLine::format()
{
    QFETCH(Outcome, outcome);
    QFETCH(QString, message);
    QFETCH(bool, colour);
    QFETCH(QString, lines);
    // Expected and received are filled in for each outcome, so the pass, skip and error rows also
    // prove that these lines are printed for a failure only.
    StepResult step;
    step.outcome = outcome;
    step.line = 7;
    step.source = QStringLiteral("expect 12 within 500");
    step.message = message;
    step.expected = QStringLiteral("12");
    step.received = QStringLiteral("[1E]");
    QCOMPARE(ResultLine::format(QStringLiteral("check.txt"), step, colour), lines);
}

QTEST_GUILESS_MAIN(TestResultLine)
#include "tst_resultline.moc"
