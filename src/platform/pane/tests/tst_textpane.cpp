// platform
#include "platform/errorcodes.h"
#include "platform/pane/rtf.h"
#include "platform/pane/textpane.h"

// support
#include "support/filesizelimit.h"

// Qt
#include <QAbstractTextDocumentLayout>
#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFile>
#include <QMimeData>
#include <QRandomGenerator>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QUrl>
#include <QVBoxLayout>

// std
#include <limits>

// system
#include <sys/stat.h>
#include <unistd.h>

using qv::TextPane;

namespace
{

// A two-line dump-like text: 18 characters, CR LF, 7 characters.
const QString kTwoLines = QStringLiteral("00000001  41 42 43\r\nline2 x");

// On a failed open it returns a marker, not an empty array, so a missing file can't pass as an
// empty one. The "empty" row of savePlain expects zero bytes and would otherwise succeed with no
// file at all.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    return file.readAll();
}

// Opening write-only empties an existing file. The QFile closes on return, which flushes its
// buffer, so the pane under test finds the whole content on disk. Empty data succeeds too, because
// write() then returns 0, which equals the size.
bool writeFile(const QString& path, const QByteArray& data)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(data) == data.size();
}

// Colour of the pane character at a pane position.
QColor colourAt(TextPane& pane, qint64 position)
{
    // Start before length: setSelStart drops the selection, so the other order would leave nothing
    // selected and selColor would give the insertion format instead of the character's. The helper
    // leaves its one-character selection behind, so a test that goes on editing must set its caret
    // again.
    pane.setSelStart(position);
    pane.setSelLength(1);
    return pane.selColor();
}

// Moves the pane's selection just as colourAt does. With nothing selected, selUnderline would
// report the insertion format.
bool underlineAt(TextPane& pane, qint64 position)
{
    pane.setSelStart(position);
    pane.setSelLength(1);
    return pane.selUnderline();
}

// Line ends shown as \\r and \\n, for failure messages.
QString escaped(QString text)
{
    text.replace(QLatin1Char('\r'), QLatin1String("\\r"));
    text.replace(QLatin1Char('\n'), QLatin1String("\\n"));
    return text;
}

} // namespace

// Qt Test runs the private slots as test functions in the order declared here. A slot whose name
// ends in _data fills the rows for the slot with the same name before the suffix, which then runs
// once per row. Each test builds its own panes, so order matters only for the clipboard, which is
// shared by the process; the tests that fill it clear it at their end.
class TestTextPane : public QObject
{
    Q_OBJECT

private slots:
    void lineEndsBecomeCrLf_data();
    void lineEndsBecomeCrLf();
    void selectionCountsLineEndsAsTwo_data();
    void selectionCountsLineEndsAsTwo();
    void positionMappingBothWays_data();
    void positionMappingBothWays();
    void setSelTextReplacesSelection_data();
    void setSelTextReplacesSelection();
    void insertionFormatColoursNewText();
    void formattingSelectionKeepsInsertionFormat();
    void insertionFormatIgnoresTextAtCaret();
    void replacedSelectionTakesInsertionFormat();
    void moveToSet_data();
    void moveToSet();
    void selectRun_data();
    void selectRun();
    void backColorIsPaneBackground();
    void lockedRefusesTypingButNotCode();
    void loadPlain_data();
    void loadPlain();
    void savePlain_data();
    void savePlain();
    void loadFailures_data();
    void loadFailures();
    void saveFailures_data();
    void saveFailures();
    void failedWriteKeepsOldFile();
    void readOnlyTargetIsRefused();
    void richDocumentRuns();
    void richTextRoundTrip();
    void unreadableRichTextKeepsContent();
    void changedSinceFile_data();
    void changedSinceFile();
    void focusSignalsFollowControlChanges();
    void focusSetBeforeActivationRaisesGotFocus();
    void focusMovedWhileInactiveRaisesLostFocus();
    void widgetCatchesUpAtNextTurn();
    void userInputStartsFromCodeCaret();
    void paintingMidEditSettlesFirst();
    void shiftEnterTypesALineEnd_data();
    void shiftEnterTypesALineEnd();
    void pasteTakesPlainTextOnly_data();
    void pasteTakesPlainTextOnly();
    void dropTakesPlainTextOnly();
    void dumpPaneRefusesDrops();
    void otherButtonsLeaveTextAndCaret_data();
    void otherButtonsLeaveTextAndCaret();
    void mouseUpButtonCodes_data();
    void mouseUpButtonCodes();
    void positionOracle();
};

// A CR directly followed by LF is one line end; a lone CR, a lone LF and the two Unicode
// separators are one each. In "mixed", a CR LF b LF c CR d has three line ends, so four letters
// plus three pairs give 10 characters.
void TestTextPane::lineEndsBecomeCrLf_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("crlf") << QStringLiteral("ab\r\ncd") << QStringLiteral("ab\r\ncd");
    QTest::newRow("lone lf") << QStringLiteral("ab\ncd") << QStringLiteral("ab\r\ncd");
    QTest::newRow("lone cr") << QStringLiteral("ab\rcd") << QStringLiteral("ab\r\ncd");
    QTest::newRow("mixed") << QStringLiteral("a\r\nb\nc\rd") << QStringLiteral("a\r\nb\r\nc\r\nd");
    // The pairing works in one direction only: LF followed by CR is two line ends, since the LF is
    // complete by itself and the CR then has no LF after it.
    QTest::newRow("lf cr is two") << QStringLiteral("a\n\rb") << QStringLiteral("a\r\n\r\nb");
    QTest::newRow("trailing") << QStringLiteral("a\r\n") << QStringLiteral("a\r\n");
    QTest::newRow("only breaks") << QStringLiteral("\r\n\r\n") << QStringLiteral("\r\n\r\n");
    QTest::newRow("korean") << QStringLiteral("시리얼\n통신") << QStringLiteral("시리얼\r\n통신");
    QTest::newRow("line separator") << QStringLiteral("A\u2028B") << QStringLiteral("A\r\nB");
    QTest::newRow("paragraph separator") << QStringLiteral("A\u2029B") << QStringLiteral("A\r\nB");
    QTest::newRow("separator before lf is two")
        << QStringLiteral("A\u2028\nB") << QStringLiteral("A\r\n\r\nB");
}

void TestTextPane::lineEndsBecomeCrLf()
{
    QFETCH(QString, input);
    QFETCH(QString, expected);
    TextPane pane;
    pane.setText(input);
    QCOMPARE(pane.text(), expected);
    // The length is that of the normalised text, with CR and LF counted apart: "ab\ncd" goes in as
    // 5 characters and counts as 6.
    QCOMPARE(pane.textLength(), expected.size());
    // setSelText normalises the same way.
    TextPane other;
    // A new pane is empty with its caret at 0, so inserting must give the same text as setText.
    // The caret ends after the normalised text, not after the input's length: for "ab\ncd" that is
    // 6.
    other.setSelText(input);
    QCOMPARE(other.text(), expected);
    QCOMPARE(other.selStart(), expected.size());
}

// Positions are clamped to the text, and one that falls between CR and LF moves back before the
// CR. The rows take both ends of the selection through these rules, and the length reported
// afterwards is the one left after clamping.
void TestTextPane::selectionCountsLineEndsAsTwo_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<qint64>("expectedStart");
    QTest::addColumn<qint64>("expectedLength");
    QTest::addColumn<QString>("expectedText");
    // kTwoLines: line 0 is 0..17, CR 18, LF 19, line 1 is 20..26, end 27.
    QTest::newRow("first line") << qint64(0) << qint64(8) << qint64(0) << qint64(8)
                                << QStringLiteral("00000001");
    QTest::newRow("across line end") << qint64(16) << qint64(6) << qint64(16) << qint64(6)
                                     << QStringLiteral("43\r\nli");
    QTest::newRow("second line start")
        << qint64(20) << qint64(5) << qint64(20) << qint64(5) << QStringLiteral("line2");
    QTest::newRow("cut at the end") << qint64(24) << qint64(100) << qint64(24) << qint64(3)
                                    << QStringLiteral("2 x");
    QTest::newRow("caret past the end") << qint64(500) << qint64(3) << qint64(27) << qint64(0) << QString();
    // The length counts from the clamped start. From -4 with length 2 the selection is 0..2, not
    // the empty rest of -4..-2.
    QTest::newRow("negative caret") << qint64(-4) << qint64(2) << qint64(0) << qint64(2)
                                    << QStringLiteral("00");
    QTest::newRow("between cr and lf") << qint64(19) << qint64(0) << qint64(18) << qint64(0) << QString();
    // The end is 17 + 2 = 19, between CR and LF, so it moves back to 18 and one character remains.
    // A selection thus can't hold half a line end.
    QTest::newRow("ending between cr and lf")
        << qint64(17) << qint64(2) << qint64(17) << qint64(1) << QStringLiteral("3");
    QTest::newRow("line end alone") << qint64(18) << qint64(2) << qint64(18) << qint64(2)
                                    << QStringLiteral("\r\n");
    QTest::newRow("zero length") << qint64(5) << qint64(0) << qint64(5) << qint64(0) << QString();
    QTest::newRow("negative length") << qint64(5) << qint64(-3) << qint64(5) << qint64(0) << QString();
    // 26 plus the largest qint64 doesn't fit in a qint64, so the length has to be cut to what is
    // left of the text, 27 - 26 = 1, without forming that sum.
    QTest::newRow("largest length") << qint64(26) << std::numeric_limits<qint64>::max() << qint64(26)
                                    << qint64(1) << QStringLiteral("x");
}

void TestTextPane::selectionCountsLineEndsAsTwo()
{
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(qint64, expectedStart);
    QFETCH(qint64, expectedLength);
    QFETCH(QString, expectedText);
    TextPane pane;
    pane.setText(kTwoLines);
    pane.setSelStart(start);
    QCOMPARE(pane.selStart(), expectedStart);
    // Setting the start leaves an empty selection, so the length has to be set after it each time.
    QCOMPARE(pane.selLength(), 0);
    // The start is compared again after this call, because changing the length must leave it in
    // place.
    pane.setSelLength(length);
    QCOMPARE(pane.selStart(), expectedStart);
    QCOMPARE(pane.selLength(), expectedLength);
    QCOMPARE(pane.selText(), expectedText);
}

// The document has one position per line end where the pane has two, so a pane position is the
// document position plus the number of line ends before it. Document 4 lies after two line ends
// and is therefore pane 6. The "back" column differs from "pane" where the input was clamped or
// lay between CR and LF.
void TestTextPane::positionMappingBothWays_data()
{
    QTest::addColumn<qint64>("pane");
    QTest::addColumn<int>("document");
    QTest::addColumn<qint64>("back");
    // Text "ab\r\n\r\ncd": document "ab|" "|" "cd", block starts 0, 3, 4.
    QTest::newRow("start") << qint64(0) << 0 << qint64(0);
    QTest::newRow("line 0 end") << qint64(2) << 2 << qint64(2);
    // Two pane positions share one document position here: 2 and 3 both map to 2, so the way back
    // can give only the 2 before the CR.
    QTest::newRow("between cr and lf") << qint64(3) << 2 << qint64(2);
    QTest::newRow("empty line") << qint64(4) << 3 << qint64(4);
    QTest::newRow("empty line's lf") << qint64(5) << 3 << qint64(4);
    QTest::newRow("line 2") << qint64(6) << 4 << qint64(6);
    QTest::newRow("end") << qint64(8) << 6 << qint64(8);
    QTest::newRow("past the end") << qint64(1000000) << 6 << qint64(8);
    QTest::newRow("negative") << qint64(-1) << 0 << qint64(0);
}

void TestTextPane::positionMappingBothWays()
{
    QFETCH(qint64, pane);
    QFETCH(int, document);
    QFETCH(qint64, back);
    TextPane textPane;
    textPane.setText(QStringLiteral("ab\r\n\r\ncd"));
    QCOMPARE(textPane.toDocumentPosition(pane), document);
    QCOMPARE(textPane.toPanePosition(document), back);
    QCOMPARE(textPane.cursorAt(pane).position(), document);
}

// The edited text is "abc\r\ndef": CR at 3, LF at 4, d at 5, end at 8. The expected caret is the
// clamped start plus the length of the normalised insert, with nothing selected.
void TestTextPane::setSelTextReplacesSelection_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<qint64>("length");
    QTest::addColumn<QString>("insert");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("caret");
    QTest::newRow("insert at caret") << qint64(2) << qint64(0) << QStringLiteral("XY")
                                     << QStringLiteral("abXYc\r\ndef") << qint64(4);
    QTest::newRow("replace two") << qint64(0) << qint64(2) << QStringLiteral("Z")
                                 << QStringLiteral("Zc\r\ndef") << qint64(1);
    QTest::newRow("replace the line end")
        << qint64(3) << qint64(2) << QStringLiteral("-") << QStringLiteral("abc-def") << qint64(4);
    // The single LF goes in as CR LF, so the caret moves by two, from 1 to 3.
    QTest::newRow("insert a line end")
        << qint64(1) << qint64(0) << QStringLiteral("\n") << QStringLiteral("a\r\nbc\r\ndef") << qint64(3);
    QTest::newRow("insert cr lf pair") << qint64(5) << qint64(0) << QStringLiteral("x\r\ny")
                                       << QStringLiteral("abc\r\nx\r\nydef") << qint64(9);
    // The start 99 is clamped to the end, 8, and the one inserted character brings the caret to 9.
    QTest::newRow("append past the end")
        << qint64(99) << qint64(0) << QStringLiteral("!") << QStringLiteral("abc\r\ndef!") << qint64(9);
    // Five pane characters from 1 are b, c, CR, LF and d. Removing them joins the two lines to
    // "aef", and inserting an empty text leaves the caret at 1.
    QTest::newRow("delete selection")
        << qint64(1) << qint64(5) << QString() << QStringLiteral("aef") << qint64(1);
    QTest::newRow("korean") << qint64(8) << qint64(0) << QStringLiteral("한글")
                            << QStringLiteral("abc\r\ndef한글") << qint64(10);
}

void TestTextPane::setSelTextReplacesSelection()
{
    QFETCH(qint64, start);
    QFETCH(qint64, length);
    QFETCH(QString, insert);
    QFETCH(QString, expected);
    QFETCH(qint64, caret);
    TextPane pane;
    pane.setText(QStringLiteral("abc\r\ndef"));
    pane.setSelStart(start);
    pane.setSelLength(length);
    pane.setSelText(insert);
    QCOMPARE(pane.text(), expected);
    QCOMPARE(pane.selStart(), caret);
    QCOMPARE(pane.selLength(), 0);
}

// With nothing selected, setSelColor and setSelUnderline change the format that later setSelText
// calls use and leave existing text alone. In the finished text the digits of the first line are
// 0..7, CR and LF are 8 and 9, "41" is 10 and 11 and "A" is 12.
void TestTextPane::insertionFormatColoursNewText()
{
    TextPane pane;
    // Read before any colour is set and compared at the end: if the default were blue already, the
    // blue checks would prove nothing.
    const QColor defaultColour = pane.selColor();
    pane.setSelColor(Qt::blue);
    QCOMPARE(pane.selColor(), QColor(Qt::blue));
    pane.setSelText(QStringLiteral("00000001\r\n"));
    // Colour and underline are separate parts of the insertion format: each call changes its own
    // part and keeps the other, so "41" is both black and underlined.
    pane.setSelColor(Qt::black);
    pane.setSelUnderline(true);
    pane.setSelText(QStringLiteral("41"));
    pane.setSelUnderline(false);
    pane.setSelColor(Qt::green);
    pane.setSelText(QStringLiteral("A"));
    QCOMPARE(pane.text(), QStringLiteral("00000001\r\n41A"));
    QCOMPARE(colourAt(pane, 0), QColor(Qt::blue));
    QCOMPARE(colourAt(pane, 7), QColor(Qt::blue));
    QCOMPARE(colourAt(pane, 10), QColor(Qt::black));
    QCOMPARE(colourAt(pane, 11), QColor(Qt::black));
    QCOMPARE(colourAt(pane, 12), QColor(Qt::green));
    QVERIFY(!underlineAt(pane, 7));
    QVERIFY(underlineAt(pane, 10));
    QVERIFY(underlineAt(pane, 11));
    QVERIFY(!underlineAt(pane, 12));
    QVERIFY(defaultColour != QColor(Qt::blue));
}

// The same setters act on the selected text when there is a selection. This test checks that they
// then leave the insertion format alone, so text typed or inserted later doesn't pick up the
// colour of the last marked passage.
void TestTextPane::formattingSelectionKeepsInsertionFormat()
{
    TextPane pane;
    pane.setSelColor(Qt::green);
    // setText writes in the insertion format too, which is why the letters around the red pair are
    // expected to be green.
    pane.setText(QStringLiteral("abcdef"));
    pane.setSelStart(2);
    pane.setSelLength(2);
    pane.setSelColor(Qt::red);
    pane.setSelUnderline(true);
    // Formatting keeps the selection, so the getters still describe "cd" here and not the
    // insertion format.
    QCOMPARE(pane.selColor(), QColor(Qt::red));
    QVERIFY(pane.selUnderline());
    QCOMPARE(colourAt(pane, 1), QColor(Qt::green));
    QCOMPARE(colourAt(pane, 2), QColor(Qt::red));
    QCOMPARE(colourAt(pane, 3), QColor(Qt::red));
    QCOMPARE(colourAt(pane, 4), QColor(Qt::green));
    QVERIFY(!underlineAt(pane, 4));
    // Nothing selected: the insertion format is still the green set before.
    pane.setSelStart(6);
    QCOMPARE(pane.selColor(), QColor(Qt::green));
    QVERIFY(!pane.selUnderline());
    pane.setSelText(QStringLiteral("g"));
    QCOMPARE(colourAt(pane, 6), QColor(Qt::green));
    QVERIFY(!underlineAt(pane, 6));
}

// A plain Qt text cursor takes its format for new text from the characters around it. The pane
// must use its own insertion format wherever the caret stands.
void TestTextPane::insertionFormatIgnoresTextAtCaret()
{
    TextPane pane;
    pane.setSelColor(Qt::red);
    pane.setSelUnderline(true);
    pane.setSelText(QStringLiteral("red"));
    pane.setSelUnderline(false);
    pane.setSelColor(Qt::blue);
    // The caret goes back beside the red, underlined text; new text still takes the insertion format.
    pane.setSelStart(2);
    pane.setSelText(QStringLiteral("x"));
    QCOMPARE(pane.text(), QStringLiteral("rexd"));
    QCOMPARE(colourAt(pane, 2), QColor(Qt::blue));
    QVERIFY(!underlineAt(pane, 2));
    // In "rexd" the old "d" moved from 2 to 3 and keeps its red: the insertion colours the new
    // character only.
    QCOMPARE(colourAt(pane, 3), QColor(Qt::red));
}

void TestTextPane::replacedSelectionTakesInsertionFormat()
{
    // The dump writes digits over two blanks of another colour.
    TextPane pane;
    pane.setSelColor(Qt::blue);
    pane.setSelText(QStringLiteral("   "));
    // Set while nothing is selected, so it changes the insertion format. Done after the selection
    // below, it would recolour the two blanks instead, and the digits would come out blue.
    pane.setSelColor(Qt::black);
    pane.setSelStart(1);
    pane.setSelLength(2);
    pane.setSelText(QStringLiteral("4F"));
    QCOMPARE(pane.text(), QStringLiteral(" 4F"));
    QCOMPARE(colourAt(pane, 0), QColor(Qt::blue));
    QCOMPARE(colourAt(pane, 1), QColor(Qt::black));
    QCOMPARE(colourAt(pane, 2), QColor(Qt::black));
}

// Forward, the caret stops before the first qualifying character; backward, it stops after the
// nearest one. A character qualifies if it is in the set, or with negate if it isn't. If none is
// found the caret goes to the end or the start of the text. The character next to the caret is
// tested first, so a caret already in place stays.
void TestTextPane::moveToSet_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("negate");
    QTest::addColumn<qint64>("expected");
    QTest::newRow("forward to next blank") << kTwoLines << qint64(10) << " " << true << false << qint64(12);
    QTest::newRow("forward from between digits")
        << kTwoLines << qint64(11) << " " << true << false << qint64(12);
    QTest::newRow("forward stays on qualifying")
        << kTwoLines << qint64(12) << " " << true << false << qint64(12);
    QTest::newRow("forward to cr") << kTwoLines << qint64(16) << "\r\n" << true << false << qint64(18);
    // The LF is at 19, but a caret can't stand between CR and LF, so it ends at 18. Sets "\n" and
    // "\r\n" therefore lead to the same place here.
    QTest::newRow("forward to lf stands at line end") << kTwoLines << qint64(16) << "\n"
                                                      << true << false << qint64(18);
    QTest::newRow("forward across the line end")
        << kTwoLines << qint64(17) << "x" << true << false << qint64(26);
    QTest::newRow("forward none: the end") << kTwoLines << qint64(3) << "z" << true << false << qint64(27);
    // With negate the blanks at 8 and 9 are passed over and the caret stops before the "4" at 10.
    QTest::newRow("forward negate skips blanks")
        << kTwoLines << qint64(8) << " " << true << true << qint64(10);
    QTest::newRow("forward negate skips line end") << kTwoLines << qint64(18) << "\r\n"
                                                   << true << true << qint64(20);
    // Going back from 15 the characters at 14 and 13 are digits and the one at 12 is a blank. The
    // caret stops after that blank, at 13, the start of "42".
    QTest::newRow("backward to after blank")
        << kTwoLines << qint64(15) << " " << false << false << qint64(13);
    QTest::newRow("backward stays") << kTwoLines << qint64(13) << " " << false << false << qint64(13);
    QTest::newRow("backward to line start") << kTwoLines << qint64(24) << "\r\n"
                                            << false << false << qint64(20);
    QTest::newRow("backward none: the start")
        << kTwoLines << qint64(24) << "z" << false << false << qint64(0);
    QTest::newRow("backward negate") << kTwoLines << qint64(10) << " " << false << true << qint64(8);
    // CR and LF are both in the set, so negate passes all four characters of the two line ends and
    // stops after "b", at 2.
    QTest::newRow("backward negate over the line end") << QStringLiteral("ab\r\n\r\n") << qint64(6) << "\r\n"
                                                       << false << true << qint64(2);
    // The caret 99 becomes 27 first; the search then passes the "x" and stops after the blank at
    // 25.
    QTest::newRow("caret past the end") << kTwoLines << qint64(99) << " " << false << false << qint64(26);
    QTest::newRow("empty pane") << QString() << qint64(0) << " " << true << false << qint64(0);
    QTest::newRow("korean set") << QStringLiteral("abc한d") << qint64(0) << "한" << true << false
                                << qint64(3);
}

void TestTextPane::moveToSet()
{
    QFETCH(QString, text);
    QFETCH(qint64, caret);
    QFETCH(QString, set);
    QFETCH(bool, forward);
    QFETCH(bool, negate);
    QFETCH(qint64, expected);
    TextPane pane;
    pane.setText(text);
    pane.setSelStart(caret);
    pane.setSelLength(1); // moveToSet starts from the selection's start and selects nothing
    pane.moveToSet(set, forward, negate);
    QCOMPARE(pane.selStart(), expected);
    // The selection made above must be gone, even in rows where the caret itself doesn't move.
    QCOMPARE(pane.selLength(), 0);
}

// selectRun walks over characters as long as they qualify, where moveToSet walks until one does.
// Forward, the selection starts at the caret; backward, it ends there and selStart reports the
// lower end. An empty run selects nothing and leaves the caret in place.
void TestTextPane::selectRun_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("caret");
    QTest::addColumn<QString>("set");
    QTest::addColumn<bool>("forward");
    QTest::addColumn<bool>("negate");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("start");
    QTest::newRow("line text up to its line end")
        << kTwoLines << qint64(0) << "\r\n"
        << true << true << QStringLiteral("00000001  41 42 43") << qint64(0);
    QTest::newRow("last line to the end") << kTwoLines << qint64(20) << "\r\n"
                                          << true << true << QStringLiteral("line2 x") << qint64(20);
    // From 15 backward, "2" and "4" aren't blanks and the character at 12 is, so the run is
    // 13..15. This picks the digits of a dump cell when the caret stands behind them.
    QTest::newRow("hex cell digits backward")
        << kTwoLines << qint64(15) << " " << false << true << QStringLiteral("42") << qint64(13);
    QTest::newRow("backward run to the start")
        << kTwoLines << qint64(8) << " " << false << true << QStringLiteral("00000001") << qint64(0);
    QTest::newRow("blanks forward") << kTwoLines << qint64(8) << " " << true << false << QStringLiteral("  ")
                                    << qint64(8);
    QTest::newRow("no run forward") << kTwoLines << qint64(3) << " " << true << false << QString()
                                    << qint64(3);
    // The character before position 9 is itself a blank, so the run ends before it begins.
    QTest::newRow("no run backward") << kTwoLines << qint64(9) << " " << false << true << QString()
                                     << qint64(9);
    QTest::newRow("line ends in the run") << QStringLiteral("a\r\n\r\nb") << qint64(1) << "\r\n"
                                          << true << false << QStringLiteral("\r\n\r\n") << qint64(1);
    // The set names a blank only, so CR and LF count as part of the run and it reaches back over
    // the line end. A caller that wants to stay in one line has to put "\r\n" in the set.
    QTest::newRow("backward across lines") << QStringLiteral("ab\r\ncd") << qint64(6) << " " << false << true
                                           << QStringLiteral("ab\r\ncd") << qint64(0);
    QTest::newRow("from past the end")
        << kTwoLines << qint64(99) << " " << false << true << QStringLiteral("x") << qint64(26);
}

void TestTextPane::selectRun()
{
    QFETCH(QString, text);
    QFETCH(qint64, caret);
    QFETCH(QString, set);
    QFETCH(bool, forward);
    QFETCH(bool, negate);
    QFETCH(QString, expected);
    QFETCH(qint64, start);
    TextPane pane;
    pane.setText(text);
    pane.setSelStart(caret);
    pane.selectRun(set, forward, negate);
    QCOMPARE(pane.selText(), expected);
    QCOMPARE(pane.selStart(), start);
    // Measured in pane characters, so the row with two line ends expects a length of 4.
    QCOMPARE(pane.selLength(), expected.size());
}

// The getter alone could return a stored value, so the palette of the viewport, the widget the
// text is painted on, is checked as well.
void TestTextPane::backColorIsPaneBackground()
{
    TextPane pane;
    pane.setBackColor(QColor(0xE3, 0xE3, 0xE3));
    QCOMPARE(pane.backColor(), QColor(0xE3, 0xE3, 0xE3));
    QCOMPARE(pane.viewport()->palette().color(pane.viewport()->backgroundRole()), QColor(0xE3, 0xE3, 0xE3));
    pane.setBackColor(Qt::white);
    QCOMPARE(pane.backColor(), QColor(Qt::white));
}

// The lock concerns the user's edits only: keys can't change the text but still move the caret,
// while setSelText keeps working. A pane that shows running output depends on both halves.
void TestTextPane::lockedRefusesTypingButNotCode()
{
    QWidget window;
    auto* pane = new TextPane(&window);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->setText(QStringLiteral("ab"));
    pane->setLocked(true);
    QVERIFY(pane->locked());
    pane->setFocus();
    QTRY_VERIFY(pane->hasFocus());
    // The caret is put at the end so the Left key has room to move; from 2 it goes to 1, and the
    // "-" inserted by code lands between a and b.
    pane->setSelStart(2);
    QTest::keyClicks(pane, QStringLiteral("xy"));
    QCOMPARE(pane->text(), QStringLiteral("ab"));
    QTest::keyClick(pane, Qt::Key_Left);
    QCOMPARE(pane->selStart(), 1); // the keyboard still moves the caret
    pane->setSelText(QStringLiteral("-"));
    QCOMPARE(pane->text(), QStringLiteral("a-b"));
    pane->setLocked(false);
    QVERIFY(!pane->locked());
    // Sets the caret anew instead of relying on where the insertion left it; 3 is the end of
    // "a-b".
    pane->setSelStart(3);
    QTest::keyClicks(pane, QStringLiteral("z"));
    QCOMPARE(pane->text(), QStringLiteral("a-bz"));
}

// A leading UTF-8 byte order mark is dropped, valid UTF-8 is read with or without the mark, and
// the rows named cp949 hold bytes that aren't valid UTF-8 and are read in that code page. Line
// ends are normalised on loading just as in setText.
void TestTextPane::loadPlain_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << QByteArray("1b 40 \"AB\" 0a") << QStringLiteral("1b 40 \"AB\" 0a");
    QTest::newRow("utf-8") << QStringLiteral("시리얼\r\n통신").toUtf8() << QStringLiteral("시리얼\r\n통신");
    QTest::newRow("utf-8 with bom") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("시리얼 통신").toUtf8()
                                    << QStringLiteral("시리얼 통신");
    // A file with nothing but the mark is an empty text; the mark must not show up as a character.
    QTest::newRow("bom only") << QByteArray("\xEF\xBB\xBF") << QString();
    QTest::newRow("cp949") << QByteArray("\xBD\xC3\xB8\xAE\xBE\xF3\r\n\xC5\xEB\xBD\xC5")
                           << QStringLiteral("시리얼\r\n통신");
    QTest::newRow("cp949 extended") << QByteArray("\x8C\x63") << QStringLiteral("똠");
    QTest::newRow("lf and cr") << QByteArray("a\nb\rc\r\n") << QStringLiteral("a\r\nb\r\nc\r\n");
    QTest::newRow("empty") << QByteArray() << QString();
}

void TestTextPane::loadPlain()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("script.txt"));
    QVERIFY(writeFile(path, bytes));
    TextPane pane;
    // Old content and a caret away from 0 are set up on purpose, so that a load which only
    // appended, or left the caret where it was, would fail.
    pane.setText(QStringLiteral("old content"));
    pane.setSelStart(5);
    // The second argument is the kind of file: 1 is plain text here, and the rich text tests below
    // pass 0.
    QCOMPARE(pane.loadFile(path, 1), qv::err::Ok);
    QCOMPARE(pane.text(), expected);
    QCOMPARE(pane.selStart(), 0);
}

// Text goes out in CP949 as long as every character exists there. One that doesn't, such as the
// emoji, switches the whole file to UTF-8 with a byte order mark, including the Korean that CP949
// could have held. An empty text gives a file of zero bytes, without a mark.
void TestTextPane::savePlain_data()
{
    QTest::addColumn<QString>("content");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("ascii with line ends") << QStringLiteral("ab\ncd\r\n") << QByteArray("ab\r\ncd\r\n");
    QTest::newRow("korean as cp949") << QStringLiteral("시리얼 통신")
                                     << QByteArray("\xBD\xC3\xB8\xAE\xBE\xF3\x20\xC5\xEB\xBD\xC5");
    QTest::newRow("extended cp949") << QStringLiteral("똠\n") << QByteArray("\x8C\x63\r\n");
    QTest::newRow("emoji needs utf-8")
        << QStringLiteral("한😀\n") << QByteArray("\xEF\xBB\xBF") + QStringLiteral("한😀\r\n").toUtf8();
    QTest::newRow("empty") << QString() << QByteArray();
}

void TestTextPane::savePlain()
{
    QFETCH(QString, content);
    QFETCH(QByteArray, expected);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    // Longer than any row's output, so if the file were overwritten without being cut, the rest of
    // the old text would stand behind the new bytes.
    QVERIFY(writeFile(path, QByteArray("a longer old content that must go entirely")));
    TextPane pane;
    pane.setText(content);
    QCOMPARE(pane.saveFile(path, 1), qv::err::Ok);
    QCOMPARE(readFile(path), expected);
    // Whatever was written reads back as the same text.
    TextPane back;
    QCOMPARE(back.loadFile(path, 1), qv::err::Ok);
    QCOMPARE(back.text(), pane.text());
    // Hidden files are listed too: a helper file used while saving must not stay behind in the
    // folder.
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("out.txt")});
}

// Names are relative to the test's folder unless empty or starting with "/". A path whose parent
// is missing or isn't a folder gives PathNotFound, while a missing last part gives FileNotFound.
// The string literals are stored as QString by Qt Test, which matches the column's type.
void TestTextPane::loadFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing file") << "missing.txt" << 1 << qv::err::FileNotFound;
    QTest::newRow("missing folder") << "nofolder/missing.txt" << 1 << qv::err::PathNotFound;
    QTest::newRow("a folder") << "folder" << 1 << qv::err::PathFileAccess;
    QTest::newRow("through a file") << "file.txt/x" << 1 << qv::err::PathNotFound;
    QTest::newRow("empty name") << "" << 1 << qv::err::FileNotFound;
    // The file exists and could be read, so the error comes from the kind alone.
    QTest::newRow("unknown kind") << "file.txt" << 2 << qv::err::UnsupportedKind;
    QTest::newRow("negative kind") << "file.txt" << -1 << qv::err::UnsupportedKind;
    QTest::newRow("missing rich text") << "missing.rtf" << 0 << qv::err::FileNotFound;
    // Reading this device never reaches an end, so the load has to turn it down instead of reading
    // until the data stops.
    QTest::newRow("a device") << "/dev/zero" << 1 << qv::err::PathFileAccess;
    // Opening a pipe for reading normally waits for a writer. None exists here, so a load that
    // simply opened it would hang the test run.
    QTest::newRow("a pipe") << "fifo" << 1 << qv::err::PathFileAccess;
    QTest::newRow("too large") << "huge.txt" << 1 << qv::err::OutOfMemory;
}

void TestTextPane::loadFailures()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    QVERIFY(writeFile(dir.filePath(QStringLiteral("file.txt")), "file"));
    // The system call needs the path as bytes in the file system's encoding. The temporary
    // QByteArray lives until the whole expression ends, so its pointer is valid during the call.
    QCOMPARE(::mkfifo(QFile::encodeName(dir.filePath(QStringLiteral("fifo"))).constData(), 0600), 0);
    {
        // Sparse: takes no room on the disk.
        QFile huge(dir.filePath(QStringLiteral("huge.txt")));
        QVERIFY(huge.open(QIODevice::WriteOnly));
        // 600 MiB, or 629145600 bytes, which must be refused for its size before the content is
        // taken into memory. The inner block closes the file before the load begins.
        QVERIFY(huge.resize(qint64(600) * 1024 * 1024));
    }
    TextPane pane;
    pane.setText(QStringLiteral("kept\r\ntext"));
    // An empty name has to reach loadFile as it is: dir.filePath would turn it into the folder's
    // own path, which is a different case. It also doesn't accept absolute names, so "/dev/zero"
    // goes round it.
    const QString path = name.isEmpty() || name.startsWith(QLatin1Char('/')) ? name : dir.filePath(name);
    QCOMPARE(pane.loadFile(path, kind), code);
    // A failed load must leave the pane as it was, so the error has to be found before the old
    // text is replaced.
    QCOMPARE(pane.text(), QStringLiteral("kept\r\ntext"));
}

// One valid file, old.txt, exists in each row. Two rows name it, as the target with an unknown
// kind and as a parent folder, so a save that opened the file before checking its arguments would
// damage it.
void TestTextPane::saveFailures_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("kind");
    QTest::addColumn<int>("code");
    QTest::newRow("missing folder") << "nofolder/out.txt" << 1 << qv::err::PathNotFound;
    QTest::newRow("a folder") << "folder" << 1 << qv::err::PathFileAccess;
    QTest::newRow("through a file") << "old.txt/out.txt" << 1 << qv::err::PathNotFound;
    QTest::newRow("unknown kind") << "old.txt" << 3 << qv::err::UnsupportedKind;
}

void TestTextPane::saveFailures()
{
    QFETCH(QString, name);
    QFETCH(int, kind);
    QFETCH(int, code);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("folder")));
    const QString old = dir.filePath(QStringLiteral("old.txt"));
    QVERIFY(writeFile(old, "old"));
    TextPane pane;
    pane.setText(QStringLiteral("new"));
    QCOMPARE(pane.saveFile(dir.filePath(name), kind), code);
    QCOMPARE(readFile(old), QByteArray("old"));
    // entryList sorts by name, so the expected list has to be in that order too. Exactly the two
    // entries made above may exist: no target file and no helper file.
    QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("folder"), QStringLiteral("old.txt")}));
}

void TestTextPane::failedWriteKeepsOldFile()
{
    // A file size limit makes the write fail part way, as a full disk would.
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("keep.txt"));
    QVERIFY(writeFile(path, "old content"));
    TextPane pane;
    // The text is far longer than the limit of 4096 set below, so the write can't be completed.
    pane.setText(QString(200000, QLatin1Char('x')));
    int code = 0;
    {
        // The limit object lives only in this block. The result is carried out in a variable and
        // compared after the block, when the test's own reading and reporting no longer run under
        // the limit.
        const FileSizeLimit small(4096);
        QVERIFY(small.ok());
        code = pane.saveFile(path, 1);
    }
    QCOMPARE(code, qv::err::DiskFull);
    // The old content can survive only if the new text isn't written straight into the target
    // file.
    QCOMPARE(readFile(path), QByteArray("old content"));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("keep.txt")});
}

void TestTextPane::readOnlyTargetIsRefused()
{
    // Permission bits don't hold back root, so both refusals expected below would not happen. The
    // effective user id is the one the system checks.
    if (geteuid() == 0)
        QSKIP("root may write any file");
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("ro.txt"));
    QVERIFY(writeFile(path, "old"));
    // The folder stays writable, so a save that replaced the file through the folder could
    // succeed. The pane must honour the file's own read-only state instead.
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner));
    TextPane pane;
    pane.setText(QStringLiteral("new"));
    QCOMPARE(pane.saveFile(path, 1), qv::err::PermissionDenied);
    QCOMPARE(readFile(path), QByteArray("old"));
    QVERIFY(QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner));
    // Now the folder itself can't be written. Reading a file in it still works, as that needs only
    // access to the folder and to the file, while creating new.txt must be refused.
    QCOMPARE(QFile::setPermissions(dir.path(), QFileDevice::ReadOwner | QFileDevice::ExeOwner), true);
    QCOMPARE(pane.loadFile(path, 1), qv::err::Ok);
    QCOMPARE(pane.saveFile(dir.filePath(QStringLiteral("new.txt")), 1), qv::err::PermissionDenied);
    // Gives the write permission back, because QTemporaryDir can delete its content only from a
    // folder that may be written.
    QFile::setPermissions(dir.path(),
                          QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// A rich document is a list of runs: stretches of neighbouring characters with the same colour and
// underline. Colours are numbers in the form 0xRRGGBB, so QColor(0x00, 0x80, 0x00) becomes
// 0x008000, and -1 stands where no colour was set.
void TestTextPane::richDocumentRuns()
{
    TextPane pane;
    pane.setSelColor(QColor(0x00, 0x00, 0x80));
    pane.setSelText(QStringLiteral("00000001\n"));
    pane.setSelUnderline(true);
    pane.setSelText(QStringLiteral("4F"));
    pane.setSelUnderline(false);
    pane.setSelColor(QColor(0x00, 0x80, 0x00));
    pane.setSelText(QStringLiteral("O한"));
    // Line ends inside runs are a single "\n", not the pane's CR LF. "00000001" and "4F" share a
    // colour but differ in underline, which is enough to keep them in separate runs.
    const QList<qv::rtf::Run> expected{{QStringLiteral("00000001\n"), 0x000080, false},
                                       {QStringLiteral("4F"), 0x000080, true},
                                       {QStringLiteral("O한"), 0x008000, false}};
    QCOMPARE(pane.richDocument().runs, expected);

    TextPane plain;
    plain.setText(QStringLiteral("a\r\nb"));
    // Text without a format forms one run with colour -1, even across a line end.
    QCOMPARE(plain.richDocument().runs, (QList<qv::rtf::Run>{{QStringLiteral("a\nb"), -1, false}}));

    TextPane copy;
    // Copies through the document form alone. The text must come back with CR LF, so positions
    // count it as two: "4F" is at 10 and 11, "O" at 12 and the Korean letter at 13.
    copy.setRichDocument(pane.richDocument());
    QCOMPARE(copy.text(), QStringLiteral("00000001\r\n4FO한"));
    QCOMPARE(copy.richDocument().runs, expected);
    QCOMPARE(colourAt(copy, 10), QColor(0x00, 0x00, 0x80));
    QVERIFY(underlineAt(copy, 11));
    QCOMPARE(colourAt(copy, 13), QColor(0x00, 0x80, 0x00));
}

void TestTextPane::richTextRoundTrip()
{
    // Even a document without runs must give some output, since a rich text file needs its frame
    // around the content.
    QVERIFY(!qv::rtf::write(qv::rtf::Document{}, QStringLiteral("MS Gothic"), 18).isEmpty());
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("dump.rtf"));
    TextPane pane;
    pane.setSelColor(QColor(0x00, 0x00, 0x80));
    pane.setSelText(QStringLiteral("00000001  "));
    pane.setSelColor(QColor(0x80, 0x00, 0x00));
    pane.setSelUnderline(true);
    // The line end lies inside the coloured, underlined run, so the format must carry over it in
    // the file and the run must come back in one piece.
    pane.setSelText(QStringLiteral("시리얼\r\n통신"));
    QCOMPARE(pane.saveFile(path, 0), qv::err::Ok);
    QVERIFY(readFile(path).startsWith("{\\rtf1"));
    TextPane back;
    QCOMPARE(back.loadFile(path, 0), qv::err::Ok);
    QCOMPARE(back.text(), pane.text());
    // Comparing runs covers text, colour and underline together; comparing the text alone would
    // miss lost formatting.
    QCOMPARE(back.richDocument().runs, pane.richDocument().runs);
}

// The content must be recognised as unreadable before the pane gives up its old text, as with the
// other failed loads.
void TestTextPane::unreadableRichTextKeepsContent()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("bad.rtf"));
    QVERIFY(writeFile(path, "this is not rich text"));
    TextPane pane;
    pane.setText(QStringLiteral("kept"));
    QCOMPARE(pane.loadFile(path, 0), qv::err::RtfFormat);
    QCOMPARE(pane.text(), QStringLiteral("kept"));
}

// Whether the pane holds what no file holds: each step is done, then the flag is compared.
void TestTextPane::changedSinceFile_data()
{
    // Each row is a list of step names which the test looks up in its if chain. A name without a
    // branch there does nothing, so a new step needs a branch as well as a row.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<bool>("changed");

    QTest::newRow("a new pane") << QStringList() << false;
    QTest::newRow("text set by code") << QStringList{QStringLiteral("set")} << true;
    QTest::newRow("typed") << QStringList{QStringLiteral("type")} << true;
    QTest::newRow("loaded as plain text")
        << QStringList{QStringLiteral("set"), QStringLiteral("load plain")} << false;
    QTest::newRow("loaded as rich text")
        << QStringList{QStringLiteral("set"), QStringLiteral("load rich")} << false;
    QTest::newRow("loaded, then typed")
        << QStringList{QStringLiteral("load plain"), QStringLiteral("type")} << true;
    // Formatting counts as a change although the text is still equal to the file's.
    QTest::newRow("loaded, then a colour given")
        << QStringList{QStringLiteral("load plain"), QStringLiteral("colour")} << true;
    // Only a load that succeeds may clear the flag. Here the typed text is still in no file after
    // the failed load, and the same holds for the failed save below.
    QTest::newRow("a load that fails keeps the flag")
        << QStringList{QStringLiteral("load plain"), QStringLiteral("type"), QStringLiteral("load missing")}
        << true;
    QTest::newRow("saved as plain text")
        << QStringList{QStringLiteral("set"), QStringLiteral("save plain")} << false;
    QTest::newRow("saved as rich text")
        << QStringList{QStringLiteral("set"), QStringLiteral("save rich")} << false;
    QTest::newRow("a save that fails keeps the flag")
        << QStringList{QStringLiteral("set"), QStringLiteral("save nowhere")} << true;
    QTest::newRow("saved, then typed")
        << QStringList{QStringLiteral("set"), QStringLiteral("save plain"), QStringLiteral("type")} << true;
}

void TestTextPane::changedSinceFile()
{
    QFETCH(QStringList, steps);
    QFETCH(bool, changed);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString plain = dir.filePath(QStringLiteral("script.txt"));
    QVERIFY(writeFile(plain, "1b 40 \"AB\"\r\n0a"));
    const QString rich = dir.filePath(QStringLiteral("script.rtf"));
    {
        // A separate pane writes the rich file, so its saving can't touch the flag of the pane
        // under test. The inner block ends that pane's life before the test proper begins.
        TextPane source;
        source.setSelColor(QColor(0x80, 0, 0));
        source.setSelText(QStringLiteral("1b 40"));
        QCOMPARE(source.saveFile(rich, 0), qv::err::Ok);
    }
    TextPane pane;
    pane.show();
    for (const QString& step : std::as_const(steps)) {
        if (step == QLatin1String("set"))
            pane.setText(QStringLiteral("1b 40 \"시리얼\""));
        else if (step == QLatin1String("type"))
            QTest::keyClicks(&pane, QStringLiteral("0a"));
        else if (step == QLatin1String("colour")) {
            // The selection is needed: without one, setSelColor would only change the insertion
            // format and leave the loaded text as it is.
            pane.setSelStart(0);
            pane.setSelLength(2);
            pane.setSelColor(QColor(0, 0x80, 0));
        } else if (step == QLatin1String("load plain"))
            QCOMPARE(pane.loadFile(plain, 1), qv::err::Ok);
        else if (step == QLatin1String("load rich"))
            QCOMPARE(pane.loadFile(rich, 0), qv::err::Ok);
        else if (step == QLatin1String("load missing"))
            QVERIFY(pane.loadFile(dir.filePath(QStringLiteral("gone.txt")), 1) != qv::err::Ok);
        else if (step == QLatin1String("save plain"))
            QCOMPARE(pane.saveFile(dir.filePath(QStringLiteral("saved.txt")), 1), qv::err::Ok);
        else if (step == QLatin1String("save rich"))
            QCOMPARE(pane.saveFile(dir.filePath(QStringLiteral("saved.rtf")), 0), qv::err::Ok);
        else if (step == QLatin1String("save nowhere"))
            QVERIFY(pane.saveFile(dir.filePath(QStringLiteral("no/such/folder.txt")), 1) != qv::err::Ok);
    }
    QCOMPARE(pane.changedSinceFile(), changed);
}

// GotFocus and LostFocus report a change of control inside the window, not a change of the active
// window. The counts show it: after the trip to the other window they stand where they were, and
// they rise again only when the focus goes back to the upper pane.
void TestTextPane::focusSignalsFollowControlChanges()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* upper = new TextPane(&window);
    auto* lower = new TextPane(&window);
    layout->addWidget(upper);
    layout->addWidget(lower);
    // The spies are attached before the window is shown, so the focus given on opening is counted
    // as well.
    QSignalSpy upperGot(upper, &TextPane::GotFocus);
    QSignalSpy upperLost(upper, &TextPane::LostFocus);
    QSignalSpy lowerGot(lower, &TextPane::GotFocus);
    QSignalSpy lowerLost(lower, &TextPane::LostFocus);
    // The window's first control takes the focus when the window opens.
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(upper->hasFocus());
    QCOMPARE(upperGot.count(), 1);

    lower->setFocus();
    QTRY_VERIFY(lower->hasFocus());
    QCOMPARE(upperLost.count(), 1);
    QCOMPARE(lowerGot.count(), 1);
    QCOMPARE(lowerLost.count(), 0);

    // Another window (a message box, say) takes and gives back the activation: no events.
    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    // The pane really has lost Qt's focus at this point, so the unchanged counts below can't come
    // from a switch that didn't happen.
    QVERIFY(!lower->hasFocus());
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(lower->hasFocus());
    QCOMPARE(lowerLost.count(), 0);
    QCOMPARE(lowerGot.count(), 1);

    upper->setFocus();
    QTRY_VERIFY(upper->hasFocus());
    QCOMPARE(upperGot.count(), 2);
    QCOMPARE(lowerLost.count(), 1);
    // Setting the focus where it already is changes nothing.
    upper->setFocus();
    // The count is 2, one from the opening of the window and one from coming back from the lower
    // pane; a repeated setFocus must not make it 3.
    QCOMPARE(upperGot.count(), 2);
    QCOMPARE(upperLost.count(), 1);
    QCOMPARE(lowerGot.count(), 1);
}

void TestTextPane::focusSetBeforeActivationRaisesGotFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* upper = new TextPane(&window);
    layout->addWidget(upper);
    QSignalSpy got(upper, &TextPane::GotFocus);
    window.show();
    upper->setFocus(); // before the activation arrives: the focus-in comes as a window activation
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(upper->hasFocus());
    // Window activation as the reason for a focus-in is therefore not enough to stay silent: this
    // one is the pane's first focus and must be reported, exactly once.
    QCOMPARE(got.count(), 1);
}

// When the other window took over, the upper pane lost Qt's focus without a LostFocus signal. The
// signal is still owed if another control has the focus when the window comes back.
void TestTextPane::focusMovedWhileInactiveRaisesLostFocus()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* upper = new TextPane(&window);
    auto* lower = new TextPane(&window);
    layout->addWidget(upper);
    layout->addWidget(lower);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    upper->setFocus();
    QTRY_VERIFY(upper->hasFocus());
    // Attached only after the upper pane has its focus, so both counts start from 0.
    QSignalSpy upperLost(upper, &TextPane::LostFocus);
    QSignalSpy lowerGot(lower, &TextPane::GotFocus);

    QWidget other;
    other.show();
    other.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&other));
    lower->setFocus(); // the window is inactive: Qt only records the new focus widget
    // Nothing is raised while the window is inactive; both signals are due when it becomes active
    // again.
    QCOMPARE(upperLost.count(), 0);
    window.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    QTRY_VERIFY(lower->hasFocus());
    QCOMPARE(lowerGot.count(), 1);
    QCOMPARE(upperLost.count(), 1);
}

// Edits made by code show at once in the pane's own answers, while the visible widget may follow
// at the next turn of the event loop. The check before processEvents covers the first part, the
// checks after it the second.
void TestTextPane::widgetCatchesUpAtNextTurn()
{
    TextPane pane;
    pane.resize(300, 120);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    QString text;
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral("line %1\n").arg(i);
    pane.setText(text);
    pane.setSelStart(pane.textLength() - 10);
    pane.setSelLength(4);
    QCOMPARE(pane.selText(), QStringLiteral("line"));
    // Gives the postponed work its turn. Without it the widget's cursor and scroll position need
    // not match the code's edits yet.
    QCoreApplication::processEvents();
    // The widget's own cursor, its layout and its scroll position follow what the code did.
    QCOMPARE(pane.textCursor().selectedText(), QStringLiteral("line"));
    // The widget's cursor counts a line end as one and the pane counts it as two, so the pane
    // position has to be converted first.
    QCOMPARE(pane.textCursor().selectionStart(), pane.toDocumentPosition(pane.textLength() - 10));
    // This layout measures its height in lines, not pixels: 200 lines of text and the empty one
    // after the last line end.
    QCOMPARE(pane.document()->documentLayout()->documentSize().height(), 201.0);
    QVERIFY(pane.verticalScrollBar()->value() > 150); // scrolled down to the caret's line
    QVERIFY(pane.viewport()->rect().contains(pane.cursorRect().center()));
}

// Keys go to the widget's own cursor, so it has to take over the caret and selection set by code
// before the first key is handled. No event loop turn is given in between on purpose.
void TestTextPane::userInputStartsFromCodeCaret()
{
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextPane(&window);
    layout->addWidget(pane);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->setFocus();
    QTRY_VERIFY(pane->hasFocus());
    pane->setText(QStringLiteral("abc\r\ndef"));
    pane->setSelStart(6);
    pane->setSelLength(2);
    QTest::keyClick(pane, Qt::Key_X); // replaces the code's selection
    QCOMPARE(pane->text(), QStringLiteral("abc\r\ndx"));
    pane->setSelStart(1);
    QTest::keyClick(pane, Qt::Key_Y);
    QCOMPARE(pane->text(), QStringLiteral("aybc\r\ndx"));
    // The way back matters too: after the key the pane reports the caret where the typing left it,
    // 1 + 1 = 2.
    QCOMPARE(pane->selStart(), 2);
}

// A paint that comes between two edits must find the widget's cursor and the layout up to date,
// without waiting for the event loop as in widgetCatchesUpAtNextTurn.
void TestTextPane::paintingMidEditSettlesFirst()
{
    TextPane pane;
    pane.resize(300, 120);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    for (int round = 0; round < 20; ++round) {
        // Moving to the end also drops the last round's selection, so the colour set next becomes
        // the insertion format instead of recolouring old text.
        pane.setSelStart(pane.textLength());
        pane.setSelColor(round % 2 ? Qt::red : Qt::blue);
        pane.setSelText(QStringLiteral("%1 0A 0B\r\n").arg(round));
        // The text ends with "0A 0B" and CR LF, 5 + 2 = 7 characters, so this is the start of
        // "0A", which is replaced by "FF".
        pane.setSelStart(pane.textLength() - 7);
        pane.setSelLength(2);
        pane.setSelText(QStringLiteral("FF"));
        pane.viewport()->repaint(); // a synchronous paint in the middle of code's edits
        QCOMPARE(pane.textCursor().position(), pane.toDocumentPosition(pane.selStart()));
        // One unit of height per block means the layout has taken in each line added so far.
        QCOMPARE(pane.document()->documentLayout()->documentSize().height(),
                 static_cast<double>(pane.document()->blockCount()));
    }
    QVERIFY(pane.text().endsWith(QStringLiteral("19 FF 0B\r\n")));
    // The last line, "19 FF 0B" with CR LF, is 10 characters long, so this is its first digit.
    // Round 19 is odd and was written in red.
    QCOMPARE(colourAt(pane, pane.textLength() - 10), QColor(Qt::red));
}

// The codes are one bit per button: 1, 2 and 4, the same numbers Qt uses for these three. Note
// that the middle button is 4, not 3.
void TestTextPane::mouseUpButtonCodes_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 2;
    QTest::newRow("middle") << Qt::MiddleButton << 4;
}

void TestTextPane::mouseUpButtonCodes()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, code);
    QWidget window;
    auto* layout = new QVBoxLayout(&window);
    auto* pane = new TextPane(&window);
    layout->addWidget(pane);
    window.resize(400, 300);
    window.show();
    QVERIFY(QTest::qWaitForWindowActive(&window));
    pane->setText(QStringLiteral("abcdefgh\r\nijklmnop"));
    // Starts the caret far from the click, so finding it at 2 proves that the click moved it.
    pane->setSelStart(pane->textLength());
    QList<int> codes;
    // -1 can't be a caret position, so it shows if MouseUp was never raised.
    qint64 caretAtMouseUp = -1;
    connect(pane, &TextPane::MouseUp, pane, [&](int b) {
        codes.append(b);
        // Taken inside the handler, which runs during the click, because reading the caret
        // afterwards would not show whether it was in place when the signal was raised.
        caretAtMouseUp = pane->selStart();
    });
    QCoreApplication::processEvents(); // lays the new text out, as the event loop would before a click
    // A click on the first line, left of its middle.
    const QRect first = pane->cursorRect(pane->cursorAt(2));
    // cursorRect gives viewport coordinates, so the click has to go to the viewport and not to the
    // pane around it.
    QTest::mouseClick(pane->viewport(), button, {}, first.center());
    QCOMPARE(codes, QList<int>{code});
    if (button == Qt::LeftButton)
        QCOMPARE(caretAtMouseUp, 2); // the caret is placed before MouseUp is raised
    // The middle button may paste the selection clipboard; the pane's text is what the window says it is.
}

void TestTextPane::positionOracle()
{
    // Random edits through the position interface, checked after each step against a QString with CR LF.
    const quint32 seed = qEnvironmentVariableIsSet("QV_SEED") ? qEnvironmentVariableIntValue("QV_SEED")
                                                              : QRandomGenerator::global()->generate();
    QRandomGenerator random(seed);
    // Lone CR and lone LF are separate pieces, so joining them can build pairs: "\r" then "\n"
    // within one insert is one line end, "\n" then "\r" is two.
    const QStringList pieces{QStringLiteral("a"),    QStringLiteral("한"),  QStringLiteral(" "),
                             QStringLiteral("\r\n"), QStringLiteral("\n"),  QStringLiteral("\r"),
                             QStringLiteral("0A "),  QStringLiteral("글자")};
    const QStringList sets{QStringLiteral(" "), QStringLiteral("\r\n"), QStringLiteral("\n"),
                           QStringLiteral("\r"), QStringLiteral("a한")};
    auto flag = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    TextPane pane;
    // The expected state: the text with CR LF as its only line end, the start of the selection,
    // and its length. Each branch below carries out its step on the pane and repeats it here with
    // plain string work. The caret is kept snapped, and caret + length stays within the text.
    QString model;
    qint64 caret = 0;
    qint64 length = 0;
    // Where the pane puts a position: clamped, and off the LF of a line end.
    auto snap = [&model](qint64 p) {
        // Clamping comes first, because the test for CR and LF reads the characters on both sides
        // of p. In "a\r\nb" position 2 becomes 1, while 1 and 3 stay.
        p = std::clamp<qint64>(p, 0, model.size());
        if (p > 0 && p < model.size() && model.at(p - 1) == QLatin1Char('\r') &&
            model.at(p) == QLatin1Char('\n'))
            --p;
        return p;
    };
    auto normalised = [](const QString& s) {
        QString out;
        for (qsizetype i = 0; i < s.size(); ++i) {
            if (s.at(i) == QLatin1Char('\r') || s.at(i) == QLatin1Char('\n')) {
                out += QStringLiteral("\r\n");
                // The LF of a pair is skipped, so "\r\n" gives one line end. A CR at the end of
                // the text has no partner and is complete.
                if (s.at(i) == QLatin1Char('\r') && i + 1 < s.size() && s.at(i + 1) == QLatin1Char('\n'))
                    ++i;
            } else {
                out += s.at(i);
            }
        }
        return out;
    };
    for (int step = 0; step < 3000; ++step) {
        const int op = random.bounded(8);
        QString what;
        // Set and flags are drawn in each step, even for steps that don't use them. Adding,
        // removing or moving a draw changes which steps a given seed plays, so seeds noted earlier
        // no longer repeat their run.
        const QString set = sets.at(random.bounded(sets.size()));
        const bool forward = random.bounded(2) == 1;
        const bool negate = random.bounded(2) == 1;
        // Needs an i inside the text; the loops below test the bound before they call it. The
        // comparison with negate turns the result round when negate is true.
        auto qualifies = [&](qint64 i) { return set.contains(model.at(i)) != negate; };
        // Two of the eight values set the start, one sets the length, two insert, one moves to a
        // set and two select a run. Below 40 characters the last three insert as well, so there is
        // soon text to search in.
        if (op <= 1) {
            // The range is -3 to 4 past the end, so clamping is exercised at both ends.
            const qint64 p = static_cast<qint64>(random.bounded(static_cast<int>(model.size()) + 8)) - 3;
            what = QStringLiteral("setSelStart(%1)").arg(p);
            pane.setSelStart(p);
            caret = snap(p);
            length = 0;
        } else if (op == 2) {
            const qint64 n = static_cast<qint64>(random.bounded(24)) - 2;
            what = QStringLiteral("setSelLength(%1)").arg(n);
            pane.setSelLength(n);
            // The end is snapped, not the length: in "ab\r\nc" with caret 1, a length of 2 ends at
            // 3, between CR and LF, and shrinks to 1. Zero and negative lengths select nothing.
            length = n > 0 ? snap(caret + n) - caret : 0;
        } else if (op <= 4 || model.size() < 40) {
            QString insert;
            const int count = random.bounded(4);
            for (int i = 0; i < count; ++i)
                insert += pieces.at(random.bounded(pieces.size()));
            // Above this size the step inserts an empty text, which only deletes the selection.
            // This keeps the text, and so the time per step, from growing without end.
            if (model.size() > 3000)
                insert.clear();
            what = QStringLiteral("setSelText(\"%1\")").arg(escaped(insert));
            pane.setSelText(insert);
            // The insert is normalised by itself, before it joins the text. A CR or LF that meets
            // an older line end is thus not merged with it.
            const QString n = normalised(insert);
            model.replace(caret, length, n);
            caret += n.size();
            length = 0;
        } else if (op == 5) {
            what = QStringLiteral("moveToSet(\"%1\", %2, %3)").arg(escaped(set), flag(forward), flag(negate));
            pane.moveToSet(set, forward, negate);
            // Starts from the selection's start, as moveToSet does, whatever the length was.
            qint64 p = caret;
            if (forward) {
                while (p < model.size() && !qualifies(p))
                    ++p;
            } else {
                while (p > 0 && !qualifies(p - 1))
                    --p;
            }
            // The search may stop at an LF, as with the set "\n"; snapping puts the caret before
            // the CR.
            caret = snap(p);
            length = 0;
        } else {
            what = QStringLiteral("selectRun(\"%1\", %2, %3)").arg(escaped(set), flag(forward), flag(negate));
            pane.selectRun(set, forward, negate);
            qint64 p = caret;
            if (forward) {
                while (p < model.size() && qualifies(p))
                    ++p;
                // The caret stays and only the end is snapped. In "a\r\nb" from 1 with the set
                // "\r" the walk stops at 2, which snaps to 1, so nothing is selected.
                length = snap(p) - caret;
            } else {
                while (p > 0 && qualifies(p - 1))
                    --p;
                // Going back, snapping makes the run longer: in "a\r\nb" from 3 with the set "\n"
                // the walk stops at 2, which snaps to 1, so the whole line end is selected
                // although CR isn't in the set.
                const qint64 start = snap(p);
                length = caret - start;
                caret = start;
            }
        }
        const QString actual = pane.text();
        if (actual != model) {
            // Finds the first differing position, as a text of thousands of characters would be of
            // little use in the message.
            qsizetype at = 0;
            while (at < actual.size() && at < model.size() && actual.at(at) == model.at(at))
                ++at;
            QFAIL(qPrintable(
                QStringLiteral("seed %1, step %2, %3: text differs first at position %4")
                    .arg(QString::number(seed), QString::number(step), what, QString::number(at))));
        }
        // Built in each step so that every check below can name the seed, the step and both
        // states. Passing all values to one arg call fills the places in a single pass, so a "%"
        // in an inserted value isn't taken for a place.
        const QString state =
            QStringLiteral("seed %1, step %2, %3: caret %4 (model %5), length %6 (model %7), "
                           "text length %8 (model %9)")
                .arg(QString::number(seed), QString::number(step), what, QString::number(pane.selStart()),
                     QString::number(caret), QString::number(pane.selLength()), QString::number(length),
                     QString::number(pane.textLength()), QString::number(model.size()));
        QVERIFY2(pane.selStart() == caret && pane.selLength() == length && pane.textLength() == model.size(),
                 qPrintable(state));
        QVERIFY2(pane.selText() == model.mid(caret, length), qPrintable(state));
        // Any position from 0 to the end, including those between CR and LF, where the way there
        // and back must give the position before the CR.
        const qint64 probe = random.bounded(static_cast<int>(model.size()) + 1);
        QVERIFY2(pane.toPanePosition(pane.toDocumentPosition(probe)) == snap(probe),
                 qPrintable(state + QStringLiteral(", probe %1").arg(probe)));
    }
}

void TestTextPane::shiftEnterTypesALineEnd_data()
{
    QTest::addColumn<int>("modifiers");
    QTest::newRow("Enter") << int(Qt::NoModifier);
    QTest::newRow("Shift+Enter") << int(Qt::ShiftModifier);
}

// Qt's text widgets by default put a line separator, U+2028, into the text for Shift+Enter. Here
// both keys must give a real line end: 2 + 2 + 2 characters. A separator left in the text would
// also matter for the file, since a character outside CP949 makes the save switch to UTF-8.
void TestTextPane::shiftEnterTypesALineEnd()
{
    QFETCH(int, modifiers);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TextPane pane;
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setFocus();
    QTest::keyClicks(&pane, QStringLiteral("\"A"));
    QTest::keyClick(&pane, Qt::Key_Return, Qt::KeyboardModifiers(modifiers));
    QTest::keyClicks(&pane, QStringLiteral("B\""));
    QCOMPARE(escaped(pane.text()), escaped(QStringLiteral("\"A\r\nB\"")));
    QCOMPARE(pane.textLength(), 6);
    // Saved as plain text it stays in the code page, with no byte order mark.
    const QString path = dir.filePath(QStringLiteral("a.txt"));
    QCOMPARE(pane.saveFile(path, 1), 0);
    QCOMPARE(readFile(path), QByteArray("\"A\r\nB\""));
}

void TestTextPane::pasteTakesPlainTextOnly_data()
{
    QTest::addColumn<QString>("html");  // empty: none
    QTest::addColumn<QString>("plain"); // null: none
    QTest::addColumn<QString>("expected");

    // Bold text, an embedded picture and a table: each would leave its mark in the pane if the
    // HTML were inserted as such.
    const QString rich = QStringLiteral("<p><b>1b</b> 40<img src=\"data:image/png;base64,iVBORw0KGgo=\"></p>"
                                        "<table><tr><td>0a</td><td>0d</td></tr></table>");
    // The U+FFFC, which stands for the picture, is dropped, the LF becomes CR LF and the tab
    // stays. The pasted text lands between the x and the y.
    QTest::newRow("browser: html and text")
        << rich << QStringLiteral("1b 40\uFFFC\n0a\t0d") << QStringLiteral("x1b 40\r\n0a\t0dy");
    // No exact result is given, because the test checks only parts of the text when there is no
    // plain text.
    QTest::newRow("html alone") << rich << QString() << QString();
    QTest::newRow("paragraphs") << QString() << QStringLiteral("A\u2029B\u2028C\rD")
                                << QStringLiteral("xA\r\nB\r\nC\r\nDy");
}

void TestTextPane::pasteTakesPlainTextOnly()
{
    QFETCH(QString, html);
    QFETCH(QString, plain);
    QFETCH(QString, expected);
    auto* data = new QMimeData;
    if (!html.isEmpty())
        data->setHtml(html);
    if (!plain.isNull())
        data->setText(plain);
    // The clipboard takes over the object, so it's made with new and not deleted here.
    QGuiApplication::clipboard()->setMimeData(data);

    TextPane pane;
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setFocus();
    pane.setText(QStringLiteral("xy"));
    // setText comes first and the caret after it, so the paste goes between the two letters and
    // both must survive it.
    pane.setSelStart(1);
    QTest::keyClick(&pane, Qt::Key_V, Qt::ControlModifier);
    const QString got = pane.text();
    QVERIFY2(!got.contains(QChar(0xFFFC)) && !got.contains(QChar::LineSeparator) &&
                 !got.contains(QChar::ParagraphSeparator),
             qPrintable(escaped(got)));
    if (plain.isNull()) {
        // The HTML's text: what the table looks like as text is the document's business, its cells stay.
        QVERIFY2(got.startsWith(QStringLiteral("x1b 40")) && got.contains(QStringLiteral("0a")) &&
                     got.contains(QStringLiteral("0d")) && got.endsWith(QLatin1Char('y')),
                 qPrintable(escaped(got)));
    } else {
        QCOMPARE(escaped(got), escaped(expected));
    }
    // No format came with it: every character has the pane's own colour and no underline.
    const qv::rtf::Document runs = pane.richDocument();
    // One run over the whole text means the pasted part has the same format as the x and y around
    // it.
    QCOMPARE(runs.runs.size(), 1);
    QCOMPARE(runs.runs.first().colour, -1);
    QVERIFY(!runs.runs.first().underline);
    // The clipboard outlives the pane and is seen by the tests that follow, so nothing is left on
    // it.
    QGuiApplication::clipboard()->clear();
}

namespace
{

// Drags data over the pane's viewport and drops it at the point; returns whether the pane took it.
bool dropOnto(TextPane& pane, QMimeData& data, QPoint at)
{
    // In a scroll area the viewport is the widget that receives drag and mouse events, and the
    // point is given in its coordinates.
    QWidget* target = pane.viewport();
    QDragEnterEvent enter(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &enter);
    // Qt sends moves and the drop only to a widget that has accepted the drag, so the helper stops
    // at the first refusal. The data stays the caller's and must live until the call returns.
    if (!enter.isAccepted())
        return false;
    QDragMoveEvent move(at, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &move);
    if (!move.isAccepted())
        return false;
    QDropEvent drop(QPointF(at), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(target, &drop);
    return drop.isAccepted();
}

// The caller owns the result. It offers HTML, plain text and a file address at once, so taking
// anything but the plain text would show in the pane.
QMimeData* richDrag()
{
    auto* data = new QMimeData;
    data->setHtml(QStringLiteral("<b>1b</b><img src=\"x.png\"> 40"));
    // The picture's character has to vanish and the paragraph separator has to become CR LF, which
    // gives "1b 40", a line end and " 0a" in the pane.
    data->setText(QStringLiteral("1b\uFFFC 40\u2029 0a"));
    data->setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/script.txt"))});
    return data;
}

} // namespace

void TestTextPane::dropTakesPlainTextOnly()
{
    TextPane pane;
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setText(QStringLiteral("AB"));
    const std::unique_ptr<QMimeData> data(richDrag());
    // Dropped between A and B. The caret set by code is elsewhere or at 0, so the text can get
    // there only by the drop's own point.
    QVERIFY(dropOnto(pane, *data, pane.cursorRect(pane.cursorAt(1)).center()));
    QCOMPARE(escaped(pane.text()), escaped(QStringLiteral("A1b 40\r\n 0aB")));
    const qv::rtf::Document runs = pane.richDocument();
    QCOMPARE(runs.runs.size(), 1);
    QCOMPARE(runs.runs.first().colour, -1);
}

void TestTextPane::dumpPaneRefusesDrops()
{
    // With this setting the pane must refuse the drag as a whole, even though it offers plain text
    // that another pane would take.
    TextPane pane(nullptr, qv::PaneInput::Drops::None);
    pane.resize(300, 100);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    const QString dump = QStringLiteral("00000001  41 42");
    pane.setText(dump);
    pane.setSelStart(3);
    const std::unique_ptr<QMimeData> data(richDrag());
    // Dragged over position 11 while the caret is at 3, so a drag that moved the caret on its way
    // would be noticed.
    QVERIFY(!dropOnto(pane, *data, pane.cursorRect(pane.cursorAt(11)).center()));
    QCOMPARE(pane.text(), dump);
    QCOMPARE(pane.selStart(), 3);
}

void TestTextPane::otherButtonsLeaveTextAndCaret_data()
{
    QTest::addColumn<int>("button");
    QTest::addColumn<int>("code");
    QTest::newRow("right") << int(Qt::RightButton) << 2;
    QTest::newRow("middle") << int(Qt::MiddleButton) << 4;
}

void TestTextPane::otherButtonsLeaveTextAndCaret()
{
    QFETCH(int, button);
    QFETCH(int, code);
    // Known text on the clipboard, so that a button which pasted it would change the pane's
    // content.
    QGuiApplication::clipboard()->setText(QStringLiteral("HELLO"), QClipboard::Clipboard);
    TextPane pane;
    pane.resize(400, 120);
    pane.show();
    QVERIFY(QTest::qWaitForWindowExposed(&pane));
    pane.setText(kTwoLines);
    pane.setSelStart(2);
    pane.setSelLength(3);
    QSignalSpy ups(&pane, &TextPane::MouseUp);
    // On the second line, far from the selection 2..5, so a press, a drag or a double click that
    // moved the caret or selected anything would change the values compared below.
    const QPoint far = pane.cursorRect(pane.cursorAt(24)).center();
    const auto b = Qt::MouseButton(button);
    QTest::mousePress(pane.viewport(), b, {}, far);
    QTest::mouseMove(pane.viewport(), far + QPoint(-30, -10));
    QTest::mouseRelease(pane.viewport(), b, {}, far + QPoint(-30, -10));
    QTest::mouseDClick(pane.viewport(), b, {}, far);
    QCOMPARE(pane.text(), kTwoLines);
    QCOMPARE(pane.selStart(), 2);
    QCOMPARE(pane.selLength(), 3);
    // Each release still reports its button: the window's right-button handling depends on it.
    QVERIFY(ups.size() >= 1);
    // The double click brings releases of its own, so the number isn't fixed; what counts is that
    // each one carries the right code.
    for (const QList<QVariant>& up : std::as_const(ups))
        QCOMPARE(up.at(0).toInt(), code);
    QGuiApplication::clipboard()->clear();
}

// Creates the application object the widgets need and runs the slots. The moc output is included
// below because the Q_OBJECT class is declared in this source file and not in a header, so its
// meta-object code has to be compiled here.
QTEST_MAIN(TestTextPane)
#include "tst_textpane.moc"
