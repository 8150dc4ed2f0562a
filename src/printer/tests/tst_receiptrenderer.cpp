/*
 * Feeds printer command bytes into a ReceiptPrinter and checks the paper images, log lines and
 * answers that come out. Most tests go through print() or printAll(), which run one job from first
 * byte to finished receipt; tests that need the state between two deliveries, or the answers,
 * drive a printer of their own. The images are judged by their black dots, through inkBounds() and
 * blackShare(), so expected positions are worked out in dots from cell and module widths. Barcodes
 * are judged by saving the paper and reading it with the external program zbarimg, and those tests
 * skip when it is not installed.
 */
#include "codepage.h"
#include "receiptprinter.h"
#include "receiptrenderer.h"

#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <climits>

using qv::printer::ReceiptPrinter;
using qv::printer::ReceiptRenderer;

namespace
{

// Korean text has to reach the printer as code page bytes, not as the UTF-8 of the source
// literals, so it is converted by way of QString.
QByteArray ansi(const char* utf8)
{
    return qv::codepage::toAnsi(QString::fromUtf8(utf8));
}

// Runs a whole job on a fresh printer, so no mode or margin leaks from one call into the next. The
// answers to status requests are dropped here.
std::vector<qv::printer::Receipt> printAll(const QByteArray& bytes)
{
    ReceiptPrinter printer;
    (void)printer.receive(bytes);
    // Without a cut at the end of the bytes the last receipt is still open; finish() ends it, so
    // that takeReceipts() hands it over too.
    printer.finish();
    return printer.takeReceipts();
}

// Gives the paper of the first receipt only; a job with a cut in the middle needs printAll(). No
// receipt at all gives a null image, in which inkBounds() finds nothing.
QImage print(const QByteArray& bytes)
{
    auto receipts = printAll(bytes);
    return receipts.empty() ? QImage() : receipts.front().paper;
}

// Glyphs may have grey edges, so a dot counts as black from the darker half of the grey scale on.
// The point must lie inside the image.
bool black(const QImage& image, int x, int y)
{
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle holding every black dot inside `within`.
QRect inkBounds(const QImage& image, QRect within = QRect())
{
    // A null rectangle, the default, stands for the whole image.
    if (within.isNull())
        within = image.rect();
    // Start values beyond every possible dot: the first black dot replaces all four, and `right`
    // still at -1 afterwards means there was none.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (black(image, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // Both corners belong to the rectangle: ink in columns 0 to 15 gives a width of 16. Paper
    // without ink gives a null rectangle, which the tests check with isNull().
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The part of the rectangle that is black, from 0 to 1. The rectangle must not be empty, since its
// area is the divisor, and must lie within the image.
double blackShare(const QImage& image, const QRect& r)
{
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += black(image, x, y);
    // The cast comes before the division; two integers would give 0 for everything but a fully
    // black rectangle.
    return double(count) / (r.width() * r.height());
}

// Builds a page with Hangul, print modes, reverse text and a barcode, so that the barcode is read
// among other ink and after many mode changes. `portWord` appears in the first and the last line
// of text.
QByteArray testPage(const char* portWord)
{
    QByteArray b = ansi(portWord) + ansi("중입니다") + "\x0a";
    // ESC ! switches the mode between the digit pairs: small font, double height, double width,
    // underline. The literals are split after each parameter because a hex escape takes in every
    // hex digit that follows: \x01 directly before 34 would be one escape.
    b += "12\x1b\x21\x01"
         "34\x1b\x21\x10"
         "56\x1b\x21\x20"
         "78\x1b\x21\x80"
         "90\x0a";
    // ESC @ ends the underline left on above. The length is given because the 00 that switches
    // reverse off would otherwise end the array early: 7 + 3 + 4 + 3 + 6 = 23 bytes.
    b += QByteArray("\x1b@12345\x1d\x42\x01"
                    "ABCD\x1d\x42\x00"
                    "67890\x0a",
                    23);
    b += "\x1b@CODE 39 Test\x0a\x0a";
    // GS H 2 puts the readable text under the bars, then GS k 4 takes its data up to the first
    // NUL. 6 command bytes, 9 digits and 3 NULs make 18.
    b += QByteArray("\x1d\x48\x02\x1d\x6b\x04"
                    "123456789\x00\x00\x00",
                    18);
    b += ansi(portWord) + ansi(" 테스트 OK") + "\x0a\x0a";
    return b;
}

} // namespace

// Qt Test runs the private slots in this order, initTestCase() first, and calls a slot ending in
// _data to fill the table for the slot of the same name.
class TestReceiptRenderer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void paperIsOneLineOf576Dots();
    void testPageBarcodeReads();
    void barcodesRead_data();
    void barcodesRead();
    void barcodeErrorsAreLoggedAndNothingPrinted_data();
    void barcodeErrorsAreLoggedAndNothingPrinted();
    void moduleWidthScalesTheSymbol();
    void hriGoesWhereGsHPutsIt();
    void justificationPlacesTheLine_data();
    void justificationPlacesTheLine();
    void hangulIsTwiceAsWideAsAscii();
    void printModesScaleTheCell();
    void reverseAndUnderline();
    void lineWrapsAtTheEndOfThePaper();
    void initializeClearsTheLineBuffer();
    void linesAreOnlyPrintedByAPrintCommand();
    void feedsMoveThePaper();
    void rasterImageDotsLandWhereTheBitsSay();
    void cutEndsTheReceipt();
    void statusRequestsAreAnswered();
    void longPaperIsSplit();
    void randomStreamsNeverBreakThePaper();

private:
    // What zbarimg reads in the image, one symbol a line ("CODE-39:123"); skips without zbarimg.
    QStringList readBarcodes(const QImage& image);

    // Empty when the program was not found; the tests that read barcodes look at this before they
    // print.
    QString zbarimg_;
    // Holds the image handed to zbarimg; the directory is removed with the test object.
    QTemporaryDir dir_;
};

void TestReceiptRenderer::initTestCase()
{
    zbarimg_ = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // A failure here stops the whole run, as no test function is executed after a failed
    // initTestCase().
    QVERIFY(dir_.isValid());
}

// Each failure comes back as a list with one telling string, so the caller's comparison fails and
// shows the reason. The callers skip beforehand when the program is missing.
QStringList TestReceiptRenderer::readBarcodes(const QImage& image)
{
    if (zbarimg_.isEmpty())
        return {QStringLiteral("zbarimg missing")};
    // Every call overwrites the same file, so an image must be read before the next one is saved.
    const QString file = dir_.filePath(QStringLiteral("symbol.png"));
    if (!image.save(file))
        return {QStringLiteral("cannot save")};
    QProcess zbar;
    // CODE39, UPC-A and interleaved 2 of 5 are switched on by name because the tables expect
    // results with their prefixes.
    zbar.start(zbarimg_, {QStringLiteral("-q"), QStringLiteral("-Scode39.enable"),
                          QStringLiteral("-Supca.enable"), QStringLiteral("-Si25.enable"), file});
    // Waits up to 30 seconds. The result is also false when the program could not be started, so
    // the text covers that case too.
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("zbarimg hangs")};
    // The output ends with a newline; without SkipEmptyParts one symbol would give a list of two,
    // the second empty.
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestReceiptRenderer::paperIsOneLineOf576Dots()
{
    const QImage paper = print("A\x0a");
    QCOMPARE(paper.width(), 576);
    // Pins the constant to the number, since other tests write 576 directly.
    QCOMPARE(ReceiptRenderer::PaperWidth, 576);
}

void TestReceiptRenderer::testPageBarcodeReads()
{
    if (zbarimg_.isEmpty())
        QSKIP("zbarimg (Debian package zbar-tools) is not installed");
    for (const char* word : {"시리얼 통신", "패러렐 통신"}) {
        const QImage paper = print(testPage(word));
        // Comparing the whole list also proves that nothing else on the page is taken for a
        // barcode.
        QCOMPARE(readBarcodes(paper), QStringList({"CODE-39:123456789"}));
    }
}

void TestReceiptRenderer::barcodesRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The counted form of GS k: the type, the number of data bytes, then the data, with no NUL at
    // the end. codeB(69, "0123456789") starts 1D 6B 45 0A. The count is one byte, so the data may
    // have at most 255.
    const auto codeB = [](int m, const QByteArray& data) {
        return QByteArray("\x1d\x6b") + char(m) + char(data.size()) + data;
    };
    // Every CODE39 character, a piece at a time (the whole alphabet is wider than the paper).
    QTest::newRow("code39 digits") << codeB(69, "0123456789") << "CODE-39:0123456789";
    QTest::newRow("code39 A-M") << codeB(69, "ABCDEFGHIJKLM") << "CODE-39:ABCDEFGHIJKLM";
    QTest::newRow("code39 N-Z") << codeB(69, "NOPQRSTUVWXYZ") << "CODE-39:NOPQRSTUVWXYZ";
    QTest::newRow("code39 symbols") << codeB(69, "-. $/+%") << "CODE-39:-. $/+%";
    // Stars around the data are taken as the start and stop characters and do not show up in what
    // is read.
    QTest::newRow("code39 with its own stars")
        << QByteArray("\x1d\x6b\x04*AB12*", 9) + '\0' << "CODE-39:AB12";
    // Twelve digits are given and the printer adds the thirteenth: 24 from the odd places plus 3
    // times 34 from the even ones is 126, and 4 more reach 130.
    QTest::newRow("ean13 check digit added") << QByteArray("\x1d\x6b\x02"
                                                           "490123456789",
                                                           15) +
                                                    '\0'
                                             << "EAN-13:4901234567894";
    QTest::newRow("ean13 given check digit") << codeB(67, "9780201379624") << "EAN-13:9780201379624";
    // The type byte is 00, so the length has to be given. Eleven digits get their check digit: 3
    // times 14 plus 16 is 58, and 2 more reach 60.
    QTest::newRow("upc-a") << QByteArray("\x1d\x6b\x00"
                                         "03600029145",
                                         14) +
                                  '\0'
                           << "UPC-A:036000291452";
    QTest::newRow("ean8") << codeB(68, "9638507") << "EAN-8:96385074";
    QTest::newRow("itf") << codeB(70, "1234567890") << "I2/5:1234567890";
    QTest::newRow("code128 set B") << codeB(73, "{BQuorvane-1.33") << "CODE-128:Quorvane-1.33";
    // In code set C a data byte is a pair of digits: 0C, 22, 38 and 4E hex are 12, 34, 56 and 78.
    QTest::newRow("code128 set C") << codeB(73, QByteArray("{C\x0c\x22\x38\x4e", 6)) << "CODE-128:12345678";
    // Changes the set within one symbol: "No." in set B, then the bytes 01 and 17 hex as the pairs
    // 01 and 23 in set C.
    QTest::newRow("code128 switching") << codeB(73, QByteArray("{BNo.{C\x01\x17", 9)) << "CODE-128:No.0123";
}

void TestReceiptRenderer::barcodesRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    if (zbarimg_.isEmpty())
        QSKIP("zbarimg (Debian package zbar-tools) is not installed");
    // The readable text is switched on for every row, so each symbol must also read with text
    // printed below it.
    const QImage paper = print(QByteArray("\x1d\x48\x02", 3) + bytes + "\x0a");
    QCOMPARE(readBarcodes(paper), QStringList({expected}));
}

void TestReceiptRenderer::barcodeErrorsAreLoggedAndNothingPrinted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");
    QTest::newRow("lower case in code39") << QByteArray("\x1d\x6b\x04"
                                                        "abc",
                                                        6) +
                                                 '\0'
                                          << "GS k 04 CODE39 \"abc\" [not printed: character not in CODE39]";
    // The same twelve digits as in the reading test, but with 0 where the check digit has to be 4.
    QTest::newRow("wrong ean13 check digit")
        << QByteArray("\x1d\x6b\x43\x0d"
                      "4901234567890",
                      17)
        << "GS k 43 0D EAN13 \"4901234567890\" [not printed: wrong check digit]";
    // Ten digits and two stars are 12 characters of 16 modules less the last gap, 191 modules; at
    // 6 dots each that is 1146.
    QTest::newRow("too wide")
        << QByteArray("\x1d\x77\x06\x1d\x6b\x04"
                      "0123456789",
                      16) +
               '\0'
        << "GS k 04 CODE39 \"0123456789\" [not printed: 1146 dots wide, the print area has 576]";
    QTest::newRow("code128 without a code set")
        << QByteArray("\x1d\x6b\x49\x03"
                      "123",
                      7)
        << "GS k 49 03 CODE128 \"123\" [not printed: must start with {A, {B or {C]";
    QTest::newRow("codabar") << QByteArray("\x1d\x6b\x06"
                                           "A123A",
                                           8) +
                                    '\0'
                             << "GS k 06 CODABAR \"A123A\" [not printed: CODABAR is not simulated]";
}

void TestReceiptRenderer::barcodeErrorsAreLoggedAndNothingPrinted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);
    const auto receipts = printAll(bytes);
    // A refused barcode still leaves a receipt: its log tells why, its paper stays white.
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    QVERIFY(inkBounds(receipts[0].paper).isNull());
}

void TestReceiptRenderer::moduleWidthScalesTheSymbol()
{
    // The NUL that ends the data is appended separately, because the length of 7 covers only the
    // command and the digits.
    const QByteArray code = QByteArray("\x1d\x6b\x04"
                                       "1234",
                                       7) +
                            '\0';
    const QRect narrow = inkBounds(print(code));
    // GS w 3 makes a module 3 dots wide; without it `narrow` has the default of 2. The widths are
    // 95 modules each, 190 and 285 dots.
    const QRect wide = inkBounds(print("\x1d\x77\x03" + code));
    // *1234*: six characters of 16 modules less the last gap.
    QCOMPARE(narrow.width(), (6 * 16 - 1) * 2);
    QCOMPARE(wide.width(), (6 * 16 - 1) * 3);
    QCOMPARE(narrow.height(), ReceiptRenderer::DefaultBarcodeHeight);
    // The quiet zone: no ink within ten modules left of the first bar.
    QCOMPARE(narrow.left(), 10 * 2);
    // GS h sets the height of the bars in dots: 28 hex is 40.
    const QRect low = inkBounds(print("\x1d\x68\x28" + code));
    QCOMPARE(low.height(), 40);
}

void TestReceiptRenderer::hriGoesWhereGsHPutsIt()
{
    const QByteArray code = QByteArray("\x1d\x68\x40\x1d\x6b\x04"
                                       "12",
                                       8) +
                            '\0';
    const QImage none = print(code);
    const QRect bars = inkBounds(none);
    QCOMPARE(bars.height(), 64);
    const QImage below = print("\x1d\x48\x02" + code);
    const QImage above = print("\x1d\x48\x01" + code);
    const QImage both = print("\x1d\x48\x03" + code);
    // Below: the bars start where they did without text, and text follows under them.
    QCOMPARE(inkBounds(below).top(), bars.top());
    QVERIFY(inkBounds(below).bottom() > bars.bottom() + 10);
    // Above: text first, the bars lower down.
    QVERIFY(inkBounds(above).top() < bars.top() + 5);
    QVERIFY(!inkBounds(above, QRect(0, bars.top() + 40, 576, 64)).isNull());
    QVERIFY(inkBounds(both).height() > inkBounds(below).height() + 10);
    // The text is centred under the bars.
    const QRect text = inkBounds(below, QRect(0, bars.bottom() + 1, 576, below.height() - bars.bottom() - 1));
    QVERIFY(qAbs(text.center().x() - bars.center().x()) <= 6);
}

void TestReceiptRenderer::justificationPlacesTheLine_data()
{
    QTest::addColumn<QByteArray>("select");
    QTest::addColumn<int>("expectedLeftCell");
    // "ABCD" is 48 dots wide: left at 0, centre at 264, right at 528.
    QTest::newRow("left") << QByteArray("\x1b\x61\x00", 3) << 0;
    QTest::newRow("centre") << QByteArray("\x1b\x61\x01", 3) << 264;
    QTest::newRow("right") << QByteArray("\x1b\x61\x02", 3) << 528;
    QTest::newRow("right ascii") << QByteArray("\x1b\x61\x32", 3) << 528;
    // GS L takes the margin low byte first: 40 00 is 64 dots.
    QTest::newRow("left margin") << QByteArray("\x1d\x4c\x40\x00", 4) << 64;
    // Centring uses what the margin leaves: 576 - 64 = 512 dots, and (512 - 48) / 2 = 232 from the
    // margin.
    QTest::newRow("margin and centre") << QByteArray("\x1d\x4c\x40\x00\x1b\x61\x01", 7) << 64 + 232;
}

void TestReceiptRenderer::justificationPlacesTheLine()
{
    QFETCH(QByteArray, select);
    QFETCH(int, expectedLeftCell);
    const QRect ink = inkBounds(print(select + "ABCD\x0a"));
    // Letters do not fill their cells, so the ink may begin up to 3 dots inside the first cell,
    // and below it has to end within the last 4 dots of the fourth.
    QVERIFY2(ink.left() >= expectedLeftCell && ink.left() < expectedLeftCell + 4,
             qPrintable(QString::number(ink.left())));
    QVERIFY(ink.right() < expectedLeftCell + 48 && ink.right() >= expectedLeftCell + 44);
}

void TestReceiptRenderer::hangulIsTwiceAsWideAsAscii()
{
    // The X after one character starts in the next cell: 12 dots after A, 24 after a Hangul syllable.
    const QImage ascii = print("\x1b\x61\x02"
                               "AX\x0a");
    const QImage hangul = print("\x1b\x61\x02" + ansi("가") + "X\x0a");
    // Right-aligned: the first character starts 24 (A X) or 36 (가 X) dots from the right edge.
    QVERIFY(inkBounds(ascii).left() >= 576 - 24);
    QVERIFY(inkBounds(hangul).left() >= 576 - 36 && inkBounds(hangul).left() < 576 - 24);
    // The syllable's ink spans most of its double-width cell.
    const QRect syllable = inkBounds(hangul, QRect(576 - 36, 0, 24, hangul.height()));
    QVERIFY2(syllable.width() >= 16, qPrintable(QString::number(syllable.width())));
}

void TestReceiptRenderer::printModesScaleTheCell()
{
    const QRect normal = inkBounds(print("HH\x0a"));
    const QRect tall = inkBounds(print("\x1b\x21\x10"
                                       "HH\x0a"));
    const QRect wide = inkBounds(print("\x1b\x21\x20"
                                       "HH\x0a"));
    // GS ! holds the width in the upper half of the byte and the height in the lower, each as the
    // factor less one: 22 hex is triple in both.
    const QRect big = inkBounds(print("\x1d\x21\x22"
                                      "HH\x0a"));
    const QRect small = inkBounds(print("\x1b\x21\x01"
                                        "HH\x0a"));
    QVERIFY(qAbs(tall.height() - 2 * normal.height()) <= 2);
    QVERIFY(qAbs(tall.width() - normal.width()) <= 1);
    QVERIFY(qAbs(wide.width() - 2 * normal.width()) <= 3);
    QVERIFY(qAbs(wide.height() - normal.height()) <= 1);
    QVERIFY(qAbs(big.height() - 3 * normal.height()) <= 3);
    QVERIFY(small.height() < normal.height() && small.width() < normal.width());
    // Cells of different heights stand on one line: the tall H reaches up, not down (its bottom differs
    // only by the doubled space under the letter).
    const QImage mixed = print("H\x1b\x21\x10"
                               "H\x0a");
    // Double height leaves the width at 12 dots, so the two letters can be looked at in columns 0
    // to 11 and 12 to 23.
    const QRect first = inkBounds(mixed, QRect(0, 0, 12, mixed.height()));
    const QRect second = inkBounds(mixed, QRect(12, 0, 12, mixed.height()));
    QVERIFY(qAbs(first.bottom() - second.bottom()) <= 6);
    QVERIFY(second.top() < first.top() - first.height() / 2);
    // Emphasized strokes are heavier.
    const QImage plain = print("HHHH\x0a");
    const QImage bold = print("\x1b\x45\x01"
                              "HHHH\x0a");
    // Both shares are taken over the ink of the plain line; with a rectangle of its own, wider
    // bold ink would be measured against a larger area.
    QVERIFY(blackShare(bold, inkBounds(plain)) > blackShare(plain, inkBounds(plain)) * 1.2);
}

void TestReceiptRenderer::reverseAndUnderline()
{
    const QImage reversed = print(QByteArray("\x1d\x42\x01"
                                             "ABCD\x1d\x42\x00"
                                             "EF\x0a",
                                             13));
    const QRect cells = inkBounds(reversed);
    // The reversed cells are black with white letters; the line's other cells are white.
    QVERIFY(blackShare(reversed, QRect(0, cells.top(), 48, 24)) > 0.6);
    QVERIFY(blackShare(reversed, QRect(48, cells.top(), 24, 24)) < 0.3);
    // The black background reaches the edge of the cell, where a letter alone would leave a white
    // margin.
    QCOMPARE(cells.left(), 0);

    const QImage underlined = print(QByteArray("\x1b\x2d\x02"
                                               "AB\x1b\x2d\x00"
                                               "CD\x0a",
                                               11));
    const QRect ink = inkBounds(underlined);
    // Two full rows of dots under AB and none under CD.
    for (int row : {ink.bottom(), ink.bottom() - 1}) {
        for (int x = 0; x < 24; ++x)
            QVERIFY(black(underlined, x, row));
        for (int x = 24; x < 48; ++x)
            QVERIFY(!black(underlined, x, row));
    }
    // Shows that the underline is no more than two dots thick: a third row would blacken both
    // columns, which lie in the middle of the A between its legs.
    QVERIFY(!black(underlined, 5, ink.bottom() - 2) || !black(underlined, 6, ink.bottom() - 2));
}

void TestReceiptRenderer::lineWrapsAtTheEndOfThePaper()
{
    // 48 characters of 12 dots fill a line exactly; the 49th starts a new one.
    const QRect one = inkBounds(print(QByteArray(48, 'H') + "\x0a"));
    const QRect two = inkBounds(print(QByteArray(49, 'H') + "\x0a"));
    // The last of the 48 cells starts at dot 564, so ink at 570 or beyond proves that the 48th
    // letter is still on the first line.
    QVERIFY(one.right() >= 570);
    QVERIFY(two.height() > one.height() + 20);
}

void TestReceiptRenderer::initializeClearsTheLineBuffer()
{
    // The LF after ESC @ prints whatever the buffer still holds, so AB would show up if the reset
    // had left it there.
    const QImage paper = print("AB\x1b\x40\x0a");
    QVERIFY(inkBounds(paper).isNull());
}

void TestReceiptRenderer::linesAreOnlyPrintedByAPrintCommand()
{
    // Needs its own printer: the paper is looked at between two deliveries, with the receipt still
    // open.
    ReceiptPrinter printer;
    (void)printer.receive("ABC");
    QVERIFY(inkBounds(printer.currentPaper()).isNull());
    (void)printer.receive("\x0a");
    QVERIFY(!inkBounds(printer.currentPaper()).isNull());
}

// Each height runs from the top of A to the bottom of B, so the letters cancel out in the
// differences and only the feed between them remains.
void TestReceiptRenderer::feedsMoveThePaper()
{
    const int one = inkBounds(print("A\x0a"
                                    "B\x0a"))
                        .height();
    const int three = inkBounds(print("A\x1b\x64\x03"
                                      "B\x0a"))
                          .height();
    // ESC d 3 feeds three lines where `one` has a single LF, hence two spacings more.
    QCOMPARE(three - one, 2 * ReceiptRenderer::DefaultLineSpacing);
    const int spaced = inkBounds(print("\x1b\x33\x50"
                                       "A\x0a"
                                       "B\x0a"))
                           .height();
    QCOMPARE(spaced - one, 0x50 - ReceiptRenderer::DefaultLineSpacing);
    const int dots = inkBounds(print("A\x1b\x4a\x64"
                                     "B\x0a"))
                         .height();
    // ESC J feeds an exact number of dots, 64 hex being 100, in place of the line spacing.
    QCOMPARE(dots - one, 100 - ReceiptRenderer::DefaultLineSpacing);
}

void TestReceiptRenderer::rasterImageDotsLandWhereTheBitsSay()
{
    // Two bytes wide, two rows: row 0 has its first and last dot, row 1 only dot 8.
    const QImage paper = print(QByteArray("\x1d\x76\x30\x00\x02\x00\x02\x00\x80\x01\x00\x80", 12));
    const QRect ink = inkBounds(paper);
    QCOMPARE(ink.left(), 0);
    QCOMPARE(ink.width(), 16);
    QCOMPARE(ink.height(), 2);
    QVERIFY(black(paper, 0, ink.top()) && black(paper, 15, ink.top()) && !black(paper, 1, ink.top()));
    QVERIFY(black(paper, 8, ink.top() + 1) && !black(paper, 0, ink.top() + 1));
}

void TestReceiptRenderer::cutEndsTheReceipt()
{
    // The cut is logged in the receipt it ends. The second receipt has none and is ended by
    // finish() in printAll().
    const auto receipts = printAll(QByteArray("FIRST\x0a\x1d\x56\x00"
                                              "SECOND\x0a",
                                              16));
    QCOMPARE(receipts.size(), size_t(2));
    QCOMPARE(receipts[0].log, QStringList({"TEXT \"FIRST\"", "LF", "GS V 00 (full cut)"}));
    QCOMPARE(receipts[1].log, QStringList({"TEXT \"SECOND\"", "LF"}));
    QVERIFY(!inkBounds(receipts[0].paper).isNull());
    QVERIFY(!inkBounds(receipts[1].paper).isNull());
}

void TestReceiptRenderer::statusRequestsAreAnswered()
{
    ReceiptPrinter printer;
    // Four requests in one delivery get four answers in one array, in the order they were asked.
    QCOMPARE(printer.receive("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"),
             QByteArray("\x12\x12\x12\x12"));
    // The answer is a single zero byte, which is different from no answer, so it is built with its
    // length.
    QCOMPARE(printer.receive("\x1d\x72\x01"), QByteArray(1, '\0'));
    QCOMPARE(printer.currentLog().first(), QStringLiteral("DLE EOT 01 (printer status) [answered 12]"));
    // Without a back channel the request is still decoded and logged, but receive() returns
    // nothing.
    ReceiptPrinter parallel(false);
    QVERIFY(parallel.receive("\x10\x04\x01").isEmpty());
    QCOMPARE(parallel.currentLog(),
             QStringList({"DLE EOT 01 (printer status) [not answered: no back channel]"}));
}

void TestReceiptRenderer::longPaperIsSplit()
{
    // 300 feeds of 255 dots are 76500 dots with no cut among them, so the splits come from the
    // length alone.
    const auto receipts = printAll("\x1b\x33\xff" + QByteArray(300, '\x0a'));
    QCOMPARE(receipts.size(), size_t(3));
    int lines = 0;
    for (const auto& r : receipts) {
        // A receipt may go past the limit by the feed that crosses it; one feed is 255 dots here,
        // which the 300 allow for.
        QVERIFY(r.paper.height() <= ReceiptPrinter::MaxReceiptHeight + 300);
        lines += static_cast<int>(r.log.count(QStringLiteral("LF")));
    }
    // Counted over all the pieces, so a feed lost or logged twice at a split would show.
    QCOMPARE(lines, 300);
}

void TestReceiptRenderer::randomStreamsNeverBreakThePaper()
{
    // Command prefixes with random parameters, text and any bytes: every receipt stays a strip of paper
    // 576 dots wide and no longer than a receipt may be.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    static const QList<QByteArray> prefixes = {
        "\x1b\x21", "\x1d\x21", "\x1b\x24", "\x1d\x4c", "\x1d\x57",     "\x1b\x61", "\x1d\x77",
        "\x1d\x68", "\x1d\x48", "\x1d\x6b", "\x1b\x2a", "\x1d\x76\x30", "\x1b\x44", "\x1b\x20",
        "\x1b\x64", "\x1b\x4a", "\x1b\x33", "\x09",     "\x0a",         "\x1d\x56"};
    for (int round = 0; round < 60; ++round) {
        QByteArray stream;
        for (int piece = 0; piece < 80; ++piece) {
            switch (rng.bounded(3)) {
            case 0:
                stream += prefixes[rng.bounded(static_cast<int>(prefixes.size()))];
                // Between 0 and 5 parameter bytes, whatever the command needs: one that gets too
                // few takes its parameters from the pieces after it, one that gets too many leaves
                // bytes to be read as text or commands.
                for (int k = rng.bounded(6); k > 0; --k)
                    stream += static_cast<char>(rng.bounded(256));
                break;
            case 1:
                stream += rng.bounded(2) ? ansi("한글") : QByteArray("Text 123");
                break;
            default:
                stream += static_cast<char>(rng.bounded(256));
            }
        }
        for (const auto& receipt : printAll(stream)) {
            if (receipt.paper.width() != 576 || receipt.paper.height() > ReceiptRenderer::MaxPaperHeight)
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: paper %3 x %4")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(receipt.paper.width())
                                     .arg(receipt.paper.height())));
        }
    }
}

// Writes the main() that runs the slots. The moc output is included after it because a class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_MAIN(TestReceiptRenderer)
#include "tst_receiptrenderer.moc"
