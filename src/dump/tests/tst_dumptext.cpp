// dump
#include "dump/dumptext.h"

// Qt
#include <QTest>

using namespace qv;

class TestDumpText : public QObject
{
    Q_OBJECT

private slots:
    void widestCells_data();
    void widestCells();
    void widestCellsFollowEdits();
    void stepsOverPairsAndLineEnds_data();
    void stepsOverPairsAndLineEnds();
};

void TestDumpText::widestCells_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("cells");
    QTest::addColumn<bool>("wide");
    QTest::newRow("empty") << QString() << qint64(0) << false;
    QTest::newRow("ascii") << QStringLiteral("abc") << qint64(3) << false;
    // Two syllables of two cells each, a blank and two letters: 4 + 1 + 2 = 7.
    QTest::newRow("hangul, two cells a syllable") << QStringLiteral("한글 ok") << qint64(7) << true;
    // The lines measure 6, 8 and 1 cells. The second has fewer characters than the first but is
    // wider; the line ends add nothing.
    QTest::newRow("the widest line counts") << QStringLiteral("abcdef\r\n가나다라\r\nx") << qint64(8) << true;
    QTest::newRow("hanja and full-width") << QStringLiteral("漢Ａ") << qint64(4) << true;
    QTest::newRow("jamo") << QStringLiteral("ㅎㅏ") << qint64(4) << true;
    // The pair is two UTF-16 units and is expected to take two cells, yet it does not set the wide
    // flag.
    QTest::newRow("a pair beyond the plane") << QStringLiteral("😀") << qint64(2) << false;
    QTest::newRow("latin and cyrillic narrow") << QStringLiteral("éж") << qint64(2) << false;
}

void TestDumpText::widestCells()
{
    QFETCH(QString, text);
    QFETCH(qint64, cells);
    QFETCH(bool, wide);
    DumpText t;
    t.setText(text);
    QCOMPARE(t.widestCells(), cells);
    QCOMPARE(t.hasWide(), wide);
}

void TestDumpText::widestCellsFollowEdits()
{
    // Typed text joins the line it lands in; a line end typed splits it; the count stays an upper bound.
    DumpText t;
    t.setText(QStringLiteral("ab\r\ncd"));
    QCOMPARE(t.widestCells(), qint64(2));
    // Position 2 is the end of "ab", before the CR, so the four syllables join the first line: 2 +
    // 8 = 10 cells.
    t.setSelStart(2);
    t.typeText(QStringLiteral("한글한글"), {});
    QCOMPARE(t.widestCells(), qint64(10));
    // The end of the text lies on the line "cd", which grows by six syllables to 2 + 12 = 14 cells
    // and becomes the widest.
    t.setSelStart(t.textLength());
    t.typeText(QStringLiteral("가나다라마바"), {});
    QCOMPARE(t.widestCells(), qint64(14));
    t.setSelStart(0);
    t.typeText(QStringLiteral("가\r\n"), {});
    // The new first line is only two cells wide and the line of 14 is untouched, so a smaller
    // result would be wrong. A larger one is allowed, as the count is an upper bound.
    QVERIFY(t.widestCells() >= 14);
    // Received dump lines are 77 characters, all of them ASCII.
    DumpText dump;
    std::int16_t column = 0;
    // Forty bytes make two full lines of 16 and a third of 8. The values 0xB0 to 0xBF lie outside
    // ASCII and show as dots in the text area, so no wide character may turn up.
    for (int i = 0; i < 40; ++i) {
        if (dump.takesByte(column))
            (void)dump.takeByte(std::uint8_t(0xB0 + i % 16), column);
    }
    // A full line is 77 characters, and its CR and LF take no cells.
    QCOMPARE(dump.widestCells(), qint64(75));
    QVERIFY(!dump.hasWide());
}

void TestDumpText::stepsOverPairsAndLineEnds_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("previous");
    QTest::addColumn<qint64>("next");
    QTest::addColumn<qint64>("start");
    const QString pair = QStringLiteral("😀");
    QTest::newRow("before a pair") << "a" + pair << qint64(1) << qint64(0) << qint64(3) << qint64(1);
    // From inside the pair, the previous position is 0, before the "a", and not 1, where the pair
    // itself starts. Inside gives the same three answers as the pair's first position.
    QTest::newRow("inside a pair") << "a" + pair << qint64(2) << qint64(0) << qint64(3) << qint64(1);
    // Position 3 is the end of the text, so next stays there.
    QTest::newRow("after a pair") << "a" + pair << qint64(3) << qint64(1) << qint64(3) << qint64(3);
    QTest::newRow("at a line end") << "a\r\nb" << qint64(1) << qint64(0) << qint64(3) << qint64(1);
    // CR and LF step as one character, like a pair: from between them, start goes back to the CR
    // at 1 and next goes on to 3.
    QTest::newRow("between CR and LF") << "a\r\nb" << qint64(2) << qint64(0) << qint64(3) << qint64(1);
    QTest::newRow("after a line end") << "a\r\nb" << qint64(3) << qint64(1) << qint64(4) << qint64(3);
    // A surrogate without its partner counts as one character, so the step before the "b" goes
    // back by one, to 0.
    QTest::newRow("lone high surrogate")
        << QString(QChar(0xD83D) + QStringLiteral("b")) << qint64(1) << qint64(0) << qint64(2) << qint64(1);
    // The mirrored case: the low surrogate follows a letter, so going back from the end moves by
    // one unit and does not swallow the "a".
    QTest::newRow("lone low surrogate")
        << QString(QStringLiteral("a") + QChar(0xDE00)) << qint64(2) << qint64(1) << qint64(2) << qint64(2);
    // At position 0, previous stays at 0 instead of going negative.
    QTest::newRow("the ends") << pair << qint64(0) << qint64(0) << qint64(2) << qint64(0);
}

void TestDumpText::stepsOverPairsAndLineEnds()
{
    QFETCH(QString, text);
    QFETCH(qint64, position);
    QFETCH(qint64, previous);
    QFETCH(qint64, next);
    QFETCH(qint64, start);
    DumpText t;
    t.setText(text);
    QCOMPARE(t.previousPosition(position), previous);
    QCOMPARE(t.nextPosition(position), next);
    QCOMPARE(t.characterStart(position), start);
}

QTEST_GUILESS_MAIN(TestDumpText)
#include "tst_dumptext.moc"
