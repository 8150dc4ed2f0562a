// The caret marker on the dump pane holding a dump laid out by the receive path.
// dump
#include "dump/dumpdrain.h"
#include "dump/dumpline.h"
#include "dump/dumpmarker.h"
#include "dump/dumpview.h"
#include "dump/tests/burst.h"
#include "dump/tests/panesnapshot.h"

// app
#include "app/formstate.h"

// Qt
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace
{

// A pane with n bytes 0x30, 0x31, ... dumped into it.
struct Dump {
    DumpView pane;
    FormState state;
    explicit Dump(int bytes)
    {
        QByteArray data;
        for (int i = 0; i < bytes; ++i)
            data.append(static_cast<char>(0x30 + i % 64));
        Burst host(data);
        DumpDrain::receive(pane, state.dumpColumn, host, host);
    }
    void click(qint64 position)
    {
        pane.setSelStart(position);
        DumpMarker::MarkDumpCaret(pane, state.markLine, state.markHex, state.markText);
    }
};

// The normal look of a dump line: number blue, hex area black, text green, nothing underlined.
int normalColour(qint64 column)
{
    if (column < 10)
        return DumpLine::kNumberColour;
    return column < DumpLine::kTextColumn ? DumpLine::kHexColour : DumpLine::kTextColour;
}

// Checks every position of the line at lineStart: red at the given positions, underlined everywhere but
// the excluded positions when underlined is set, normal otherwise.
void checkLine(const PlainPane& seen, qint64 lineStart, const QList<qint64>& red, bool underlined,
               const QList<qint64>& notUnderlined = {})
{
    const qint64 end = std::min<qint64>(lineStart + DumpLine::kWidth, seen.textLength());
    for (qint64 p = lineStart; p < end; ++p) {
        const PlainPane::Cell& cell = seen.cells[static_cast<std::size_t>(p)];
        const int colour = red.contains(p) ? DumpLine::kMarkColour : normalColour(p - lineStart);
        const bool underline = underlined && !notUnderlined.contains(p);
        if (cell.colour != colour || cell.underline != underline)
            QFAIL(qPrintable(QStringLiteral("position %1 (column %2): colour %3 underline %4, expected %5 %6")
                                 .arg(p)
                                 .arg(p - lineStart)
                                 .arg(cell.colour)
                                 .arg(cell.underline)
                                 .arg(colour)
                                 .arg(underline)));
    }
}

QList<qint64> range(qint64 from, qint64 count)
{
    QList<qint64> out;
    for (qint64 i = 0; i < count; ++i)
        out.append(from + i);
    return out;
}

} // namespace

class TestDumpMarker : public QObject
{
    Q_OBJECT
private slots:
    void markByColumn_data();
    void markByColumn();
    void lineNumberSelectsTheLine();
    void lineEndOnlyRemovesTheMark();
    void previousMarkReturnsToNormal();
    void lostFocusAfterColumn58MarksTextCell0();
    void emptyPaneChangesNothingVisible();
    void blankHexAreaOfPartlyFilledLine();
    void markBeyond16Bits();
};

void TestDumpMarker::markByColumn_data()
{
    QTest::addColumn<int>("column");
    QTest::addColumn<qint64>("markHex");
    QTest::addColumn<qint64>("markText");
    QTest::addColumn<qint64>("selStart");
    QTest::addColumn<qint64>("selLength");
    // Line 2 of a dump of 40 bytes: markLine is 77 in every row.
    QTest::newRow("column 9 belongs to cell 0") << 9 << qint64(87) << qint64(136) << qint64(87) << qint64(2);
    QTest::newRow("cell 0 first digit") << 10 << qint64(87) << qint64(136) << qint64(87) << qint64(2);
    QTest::newRow("cell 5 first digit") << 25 << qint64(102) << qint64(141) << qint64(102) << qint64(2);
    QTest::newRow("cell 5 second digit") << 26 << qint64(102) << qint64(141) << qint64(102) << qint64(2);
    QTest::newRow("just after cell 5") << 27 << qint64(102) << qint64(141) << qint64(102) << qint64(2);
    QTest::newRow("cell 15 second digit") << 56 << qint64(132) << qint64(151) << qint64(132) << qint64(2);
    QTest::newRow("column 57 belongs to cell 15")
        << 57 << qint64(132) << qint64(151) << qint64(132) << qint64(2);
    QTest::newRow("text cell 0") << 59 << qint64(87) << qint64(136) << qint64(136) << qint64(1);
    QTest::newRow("text cell 5") << 64 << qint64(102) << qint64(141) << qint64(141) << qint64(1);
    QTest::newRow("text cell 15") << 74 << qint64(132) << qint64(151) << qint64(151) << qint64(1);
}

void TestDumpMarker::markByColumn()
{
    QFETCH(int, column);
    QFETCH(qint64, markHex);
    QFETCH(qint64, markText);
    QFETCH(qint64, selStart);
    QFETCH(qint64, selLength);
    Dump d(40);
    const QString before = d.pane.text();
    d.click(77 + column);
    QCOMPARE(d.state.markLine, qint64(77));
    QCOMPARE(d.state.markHex, markHex);
    QCOMPARE(d.state.markText, markText);
    QCOMPARE(d.pane.selStart(), selStart);
    QCOMPARE(d.pane.selLength(), selLength);
    QCOMPARE(d.pane.text(), before);
    const PlainPane seen = snapshot(d.pane);
    checkLine(seen, 77, range(77, 8) + range(markHex, 2) + QList<qint64>{markText}, true,
              range(selStart, selLength));
    checkLine(seen, 0, {}, false);
    checkLine(seen, 154, {}, false);
}

void TestDumpMarker::lineNumberSelectsTheLine()
{
    for (const int column : {0, 4, 8}) {
        Dump d(40);
        d.click(30); // a mark on line 1 first
        d.click(77 + column);
        QCOMPARE(d.pane.selStart(), qint64(77));
        QCOMPARE(d.pane.selLength(), qint64(75));
        // The fields keep the previous mark, which is gone from the screen.
        QCOMPARE(d.state.markLine, qint64(0));
        const PlainPane seen = snapshot(d.pane);
        checkLine(seen, 0, {}, false);
        checkLine(seen, 77, {}, false);
    }
    // On the last line the run ends at the end of the text.
    Dump d(40);
    d.click(154 + 3);
    QCOMPARE(d.pane.selStart(), qint64(154));
    QCOMPARE(d.pane.selLength(), qint64(59 + 8));
}

void TestDumpMarker::lineEndOnlyRemovesTheMark()
{
    for (const int column : {75, 76}) {
        Dump d(40);
        d.click(77 + 30);
        d.click(column);
        QCOMPARE(d.pane.selStart(), qint64(75)); // between CR and LF stands for the CR
        QCOMPARE(d.pane.selLength(), qint64(0));
        QCOMPARE(d.state.markLine, qint64(77));
        const PlainPane seen = snapshot(d.pane);
        checkLine(seen, 0, {}, false);
        checkLine(seen, 77, {}, false);
    }
}

void TestDumpMarker::previousMarkReturnsToNormal()
{
    Dump d(40);
    d.click(77 + 25);    // hex cell 5 of line 2
    d.click(10 + 3 * 7); // hex cell 7 of line 1
    QCOMPARE(d.state.markLine, qint64(0));
    QCOMPARE(d.state.markHex, qint64(31));
    QCOMPARE(d.state.markText, qint64(66));
    const PlainPane seen = snapshot(d.pane);
    checkLine(seen, 77, {}, false);
    checkLine(seen, 0, range(0, 8) + range(31, 2) + QList<qint64>{66}, true, range(31, 2));
}

void TestDumpMarker::lostFocusAfterColumn58MarksTextCell0()
{
    Dump d(40);
    d.click(77 + 58);
    QCOMPARE(d.state.markHex, qint64(87));
    QCOMPARE(d.state.markText, qint64(135));
    QCOMPARE(d.pane.selStart(), qint64(136));
    QCOMPARE(d.pane.selLength(), qint64(1));
    // Hex cell 0 red, text cell 0 selected in its own green and not underlined.
    checkLine(snapshot(d.pane), 77, range(77, 8) + range(87, 2), true, {136});
    // Losing the focus marks again from the selection's start: text cell 0, case of a text cell.
    DumpMarker::MarkDumpCaret(d.pane, d.state.markLine, d.state.markHex, d.state.markText);
    QCOMPARE(d.state.markText, qint64(136));
    // The repaint of the first mark gave its text cell, the blank at column 58, the text colour.
    PlainPane seen = snapshot(d.pane);
    QCOMPARE(seen.cells[135].colour, DumpLine::kTextColour);
    seen.cells[135].colour = DumpLine::kHexColour;
    checkLine(seen, 77, range(77, 8) + range(87, 2) + QList<qint64>{136}, true, {136});
}

void TestDumpMarker::emptyPaneChangesNothingVisible()
{
    DumpView pane;
    FormState state;
    state.markLine = 77;
    state.markHex = 102;
    state.markText = 141;
    DumpMarker::MarkDumpCaret(pane, state.markLine, state.markHex, state.markText);
    QCOMPARE(pane.textLength(), qint64(0));
    QCOMPARE(state.markLine, qint64(77));
    QCOMPARE(state.markHex, qint64(102));
    QCOMPARE(state.markText, qint64(141));
}

void TestDumpMarker::blankHexAreaOfPartlyFilledLine()
{
    // Line 3 holds 8 bytes; a click at column 40 (hex cell 10, never written) works on blanks.
    Dump d(40);
    d.click(154 + 40);
    QCOMPARE(d.state.markLine, qint64(154));
    QCOMPARE(d.state.markHex, qint64(154 + 38));
    QCOMPARE(d.state.markText, qint64(154 + 69)); // past the end of the text
    const PlainPane seen = snapshot(d.pane);
    QCOMPARE(seen.textLength(), qint64(154 + 59 + 8));
    // The line underlined and its number red; the red of the "cell" falls on two blanks.
    checkLine(seen, 154, range(154, 8) + range(154 + 38, 2), true);
    checkLine(seen, 77, {}, false);
}

void TestDumpMarker::markBeyond16Bits()
{
    // 450 lines: line 430 starts at 33,033.
    Dump d(450 * 16);
    const qint64 line = 429 * 77;
    QVERIFY(line > 32767);
    d.click(line + 10 + 3 * 2 + 1);
    QCOMPARE(d.state.markLine, line);
    QCOMPARE(d.state.markHex, line + 16);
    QCOMPARE(d.state.markText, line + 61);
    checkLine(snapshot(d.pane), line, range(line, 8) + range(line + 16, 2) + QList<qint64>{line + 61}, true,
              range(line + 16, 2));
    // The repaint finds the mark again.
    d.click(5);
    const PlainPane seen = snapshot(d.pane);
    checkLine(seen, line, {}, false);
}

QTEST_MAIN(TestDumpMarker)
#include "tst_dumpmarker.moc"
