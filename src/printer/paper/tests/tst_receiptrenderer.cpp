// platform
#include "platform/codepage.h"

// printer
#include "printer/paper/receiptprinter.h"
#include "printer/paper/receiptrenderer.h"
#include "printer/paper/zintencoder.h"

// Qt
#include <QPainter>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// std
#include <climits>

// system
// zxing-cpp 1.4's Result::text() as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>
#include <sys/resource.h>

using qv::printer::PrinterModel;
using qv::printer::ReceiptPrinter;
using qv::printer::ReceiptRenderer;

namespace
{

// Source literals are UTF-8, while the printer reads Korean text as CP949 bytes. Plain ASCII comes
// through unchanged, so mixed strings can go through here too.
QByteArray ansi(const char* utf8)
{
    return qv::codepage::toAnsi(QString::fromUtf8(utf8));
}

std::vector<qv::printer::Receipt> printAll(const QByteArray& bytes)
{
    // A new printer for every call, so sizes, justification or stored symbols of one stream cannot
    // leak into the next.
    ReceiptPrinter printer;
    (void)printer.receive(bytes);
    // The stream need not end with a cut: finish() closes the receipt in progress, which
    // takeReceipts() then hands over with those cut before it.
    printer.finish();
    return printer.takeReceipts();
}

// The part of the first receipt's paper that the print head reaches (the roll's margins cut off).
QImage print(const QByteArray& bytes)
{
    auto receipts = printAll(bytes);
    // No receipt gives a null image. Callers that then look for ink get a null rectangle instead
    // of a crash on front().
    if (receipts.empty())
        return QImage();
    const QImage& paper = receipts.front().paper;
    // The copy moves the origin: x = 0 is the head's first dot, dot 32 of the 640-dot paper.
    // Positions in tests that use print() count from there, those taken straight from a receipt
    // count from the paper's edge.
    return paper.copy(PrinterModel::standard().sideMargin(), 0, PrinterModel::standard().headDots,
                      paper.height());
}

bool black(const QImage& image, int x, int y)
{
    // Anything darker than the middle grey counts as ink, so the tests do not depend on the paper
    // being pure black and white.
    return qGray(image.pixel(x, y)) < 128;
}

// The smallest rectangle holding every black dot inside `within`.
QRect inkBounds(const QImage& image, QRect within = QRect())
{
    // A null rectangle stands for the whole image. Any other rectangle has to lie inside the
    // image, as its pixels are read without a bounds check here.
    if (within.isNull())
        within = image.rect();
    // The starting values are beyond any real dot, so the first black dot replaces all four.
    int left = INT_MAX, right = -1, top = INT_MAX, bottom = -1;
    for (int y = within.top(); y <= within.bottom(); ++y)
        for (int x = within.left(); x <= within.right(); ++x)
            if (black(image, x, y)) {
                left = std::min(left, x);
                right = std::max(right, x);
                top = std::min(top, y);
                bottom = std::max(bottom, y);
            }
    // right stays at -1 when no dot was black, and the null rectangle tells callers so. The
    // corners are inclusive: dots 0 and 15 give a width of 16.
    return right < 0 ? QRect() : QRect(QPoint(left, top), QPoint(right, bottom));
}

// The share of black dots, from 0 to 1. The rectangle must not be empty, as its area is the
// divisor. Comparing two images over one rectangle compares their stroke weight.
double blackShare(const QImage& image, const QRect& r)
{
    int count = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            count += black(image, x, y);
    return double(count) / (r.width() * r.height());
}

// GS ( k for a QR code: module size, error correction level (0..3 for L..H), store, print.
QByteArray qrCommands(const QByteArray& data, int moduleSize, int level)
{
    // Every step of a QR code is a command of the same frame: a two-byte length, the symbol type
    // 31 and the function number, then the parameters.
    const auto function = [](char fn, const QByteArray& parameters) {
        // The length also counts the type and function bytes, hence the 2, and goes low byte
        // first. Storing 400 bytes gives 1 + 400 + 2 = 403, sent as 93 01.
        const qsizetype length = parameters.size() + 2;
        return QByteArray("\x1d\x28\x6b") + char(length & 0xFF) + char(length >> 8) + '\x31' + fn +
               parameters;
    };
    // The settings and the store must come before the print, which uses whatever is set by then.
    // The model parameter holds a zero byte, so its size is given; a plain literal would end
    // there.
    return function('\x41', QByteArray("\x32\x00", 2)) + function('\x43', QByteArray(1, char(moduleSize))) +
           function('\x45', QByteArray(1, char(48 + level))) + function('\x50', '\x30' + data) +
           function('\x51', QByteArray(1, '\x30'));
}

// GS ( k for a PDF417: columns, rows, module width, row height, error correction (m n), store, print.
QByteArray pdf417Commands(const QByteArray& data, int columns, int rows, int moduleWidth, int rowHeight,
                          const QByteArray& errorCorrection)
{
    // The frame is that of the QR commands with symbol type 30 in place of 31, so the printer can
    // keep the two kinds of symbol apart.
    const auto function = [](char fn, const QByteArray& parameters) {
        const qsizetype length = parameters.size() + 2;
        return QByteArray("\x1d\x28\x6b") + char(length & 0xFF) + char(length >> 8) + '\x30' + fn +
               parameters;
    };
    // Zero columns or rows leave that count to the printer. The error correction is two bytes, the
    // first choosing between a level (30) and a ratio (31).
    return function('\x41', QByteArray(1, char(columns))) + function('\x42', QByteArray(1, char(rows))) +
           function('\x43', QByteArray(1, char(moduleWidth))) +
           function('\x44', QByteArray(1, char(rowHeight))) + function('\x45', errorCorrection) +
           function('\x50', '\x30' + data) + function('\x51', QByteArray(1, '\x30'));
}

// GS ( L fn 50: print the graphics stored.
const QByteArray printGraphics("\x1d\x28\x4c\x02\x00\x30\x32", 7);

// GS ( L (or GS 8 L) storing `image` as graphics at scale bx, by, then printing it.
QByteArray graphicsCommands(const QImage& image, int bx, int by, bool longForm)
{
    // Rows are packed into whole bytes, rounded up: 16 dots take 2 bytes and 17 take 3.
    const int widthBytes = (image.width() + 7) / 8;
    // Ten bytes before the dots: function, tone, the two scales, colour, then width and height in
    // dots, low byte first. graphicsErrors_data() changes some of these by position, so their
    // order matters there.
    QByteArray store = QByteArray("\x30\x70\x30") + char(bx) + char(by) + '\x31' +
                       char(image.width() & 0xFF) + char(image.width() >> 8) + char(image.height() & 0xFF) +
                       char(image.height() >> 8);
    for (int y = 0; y < image.height(); ++y)
        for (int xb = 0; xb < widthBytes; ++xb) {
            // The leftmost dot is the highest bit. Dots past the right edge, which exist when the
            // width is no multiple of 8, stay 0 and so white.
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = xb * 8 + bit;
                if (x < image.width() && qGray(image.pixel(x, y)) < 128)
                    bits |= 0x80 >> bit;
            }
            store += char(bits);
        }
    const auto command = [longForm](const QByteArray& body) {
        // The length covers the ten parameter bytes and the dots. The short form has two bytes for
        // it, so it carries at most 65535; the long form has four.
        const qsizetype n = body.size();
        return longForm ? QByteArray("\x1d\x38\x4c") + char(n & 0xFF) + char((n >> 8) & 0xFF) +
                              char((n >> 16) & 0xFF) + char(n >> 24) + body
                        : QByteArray("\x1d\x28\x4c") + char(n & 0xFF) + char(n >> 8) + body;
    };
    // Storing prints nothing by itself. The print command is the short one for both forms of the
    // store.
    return command(store) + printGraphics;
}

// What zxing-cpp reads in the image ("UPC-E:11234562"), or why it read nothing.
QString readWithZxing(const QImage& paper, ZXing::BarcodeFormats formats = {})
{
    // The reader below is told to expect one brightness byte a dot, so the image is brought to
    // that layout whatever format the paper has.
    const QImage gray = paper.convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    // An empty set of formats places no restriction on the kind of symbol looked for.
    hints.setFormats(formats);
    hints.setTryHarder(true);
    // The line length in bytes is passed because QImage pads its lines to 4 bytes. The view does
    // not copy the dots, so gray has to outlive the call.
    const ZXing::Result result =
        ZXing::ReadBarcode(ZXing::ImageView(gray.constBits(), gray.width(), gray.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(gray.bytesPerLine())),
                           hints);
    // The failure is returned as text so that a comparison with the expected string shows it.
    if (!result.isValid())
        return QStringLiteral("nothing read");
    // The format's name goes in front, so a symbol read as the wrong kind fails even when its
    // digits are right.
    return QString::fromLatin1(ZXing::ToString(result.format())) + QLatin1Char(':') +
           QString::fromStdString(result.text());
}

// GS v 0 with the dots of `image` (black is a dot), in mode m.
QByteArray raster(const QImage& image, int mode)
{
    // The width goes out in bytes but the height in dots: an image of 20 x 10 dots is announced as
    // 3 and 10.
    const int widthBytes = (image.width() + 7) / 8;
    QByteArray b = QByteArray("\x1d\x76\x30") + char(mode) + char(widthBytes & 0xFF) + char(widthBytes >> 8) +
                   char(image.height() & 0xFF) + char(image.height() >> 8);
    for (int y = 0; y < image.height(); ++y)
        for (int xb = 0; xb < widthBytes; ++xb) {
            // Same packing as for graphics: highest bit leftmost, padding dots white.
            int bits = 0;
            for (int bit = 0; bit < 8; ++bit) {
                const int x = xb * 8 + bit;
                if (x < image.width() && qGray(image.pixel(x, y)) < 128)
                    bits |= 0x80 >> bit;
            }
            b += char(bits);
        }
    return b;
}

// The peak resident size of the process, in kB on Linux. It never falls, so a difference between
// two calls shows a new peak, including memory that has been freed since.
long maxResidentKb()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

// A page that mixes Hangul, sizes, reversed text and a bar code. The bar code must still come out
// readable after all the mode changes before it.
QByteArray testPage(const char* portWord)
{
    QByteArray b = ansi(portWord) + ansi("중입니다") + "\x0a";
    // The literal is split after each escape because a hex escape takes in every hex digit that
    // follows: "\x0134" would be one character, not byte 01 and the text 34.
    b += "12\x1b\x21\x01"
         "34\x1b\x21\x10"
         "56\x1b\x21\x20"
         "78\x1b\x21\x80"
         "90\x0a";
    // The reverse-off command ends in a zero byte, so the size of 23 is given; without it the text
    // after that byte would be lost.
    b += QByteArray("\x1b@12345\x1d\x42\x01"
                    "ABCD\x1d\x42\x00"
                    "67890\x0a",
                    23);
    // ESC @ sets the modes back before the heading.
    b += "\x1b@CODE 39 Test\x0a\x0a";
    // Text under the bars is switched on, then CODE39 in the form that ends at a zero byte: the
    // first of the three closes the data.
    b += QByteArray("\x1d\x48\x02\x1d\x6b\x04"
                    "123456789\x00\x00\x00",
                    18);
    b += ansi(portWord) + ansi(" 테스트 OK") + "\x0a\x0a";
    return b;
}

} // namespace

// Most tests send a byte stream to a printer of their own and measure the ink on the paper.
// Symbols are judged by independent readers, zbarimg or zxing-cpp, and refused commands by their
// exact log line.
class TestReceiptRenderer : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test runs this slot once before the tests, so the reader's path and the directory are
    // ready for them.
    void initTestCase();
    void paperIsAnEightyMillimetreRoll();
    void rowsOfThePaperInProgress_data();
    void rowsOfThePaperInProgress();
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
    void qrCodeReadsBack_data();
    void qrCodeReadsBack();
    void qrCodeErrors_data();
    void qrCodeErrors();
    void rasterImageReadsBack_data();
    void rasterImageReadsBack();
    void hugeImagesAreNotKept_data();
    void hugeImagesAreNotKept();
    void justificationOnlyAtTheStartOfALine();
    void characterSizeOutOfRangeIsIgnored();
    void upsideDownTurnsTheLine();
    void rotationTurnsTheCharacters();
    void spacingAndTabs();
    void codeTables();
    void doubleStrikeIsHeavier();
    void pdf417ReadsBack_data();
    void pdf417ReadsBack();
    void graphicsAreStoredThenPrinted_data();
    void graphicsAreStoredThenPrinted();
    void graphicsErrors_data();
    void graphicsErrors();

private:
    // What zbarimg reads in the image, one symbol a line ("CODE-39:123"); skips without zbarimg.
    QStringList readBarcodes(const QImage& image);

    // Empty when the program was not found. Tests that need it check this first and fail with a
    // hint about the package to install.
    QString zbarimg_;
    // Holds the picture handed to zbarimg and is deleted with the test object.
    QTemporaryDir dir_;
};

void TestReceiptRenderer::initTestCase()
{
    zbarimg_ = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
    // Without a directory no symbol could be handed over, so the run stops here and not at every
    // bar code.
    QVERIFY(dir_.isValid());
}

QStringList TestReceiptRenderer::readBarcodes(const QImage& image)
{
    // Problems come back as a one-entry list, so the caller's comparison fails and shows the
    // reason in place of a symbol.
    if (zbarimg_.isEmpty())
        return {QStringLiteral("zbarimg missing")};
    // One file name serves all calls: each call writes it anew and waits for the reader to end.
    // PNG loses nothing, so the reader sees the exact dots.
    const QString file = dir_.filePath(QStringLiteral("symbol.png"));
    if (!image.save(file))
        return {QStringLiteral("cannot save")};
    QProcess zbar;
    // The symbol types the tests print are switched on by name, so the result does not rest on the
    // reader's default set.
    zbar.start(zbarimg_,
               {QStringLiteral("-q"), QStringLiteral("-Scode39.enable"), QStringLiteral("-Supca.enable"),
                QStringLiteral("-Si25.enable"), QStringLiteral("-Supce.enable"),
                QStringLiteral("-Scodabar.enable"), QStringLiteral("-Scode93.enable"), file});
    // The limit of 30 seconds keeps a stuck reader from holding up the whole test run.
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("zbarimg hangs")};
    // Each symbol is one line. Skipping empty parts drops the piece after the last newline, and an
    // image without a symbol gives an empty list.
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestReceiptRenderer::paperIsAnEightyMillimetreRoll()
{
    // 640 dots of paper, 576 of them printed: a full line of H and a right-justified one stay 32 dots
    // clear of either edge.
    const auto receipts = printAll(QByteArray(48, 'H') + "\x0a\x1b\x61\x02X\x0a");
    // The whole paper is needed here, margins included, so the receipt is used directly and not
    // through print().
    QCOMPARE(receipts.size(), size_t(1));
    const QImage& paper = receipts[0].paper;
    QCOMPARE(paper.width(), 640);
    const QRect ink = inkBounds(paper);
    // The first H may start a few dots inside its 12-dot cell, so the left ink is accepted from 32
    // to 35. It must not reach into the margin.
    QVERIFY2(ink.left() >= 32 && ink.left() < 36, qPrintable(QString::number(ink.left())));
    // The head ends at dot 608. Both the 48th H and the right-justified X stand in the last cell,
    // 596 to 607, so ink from 600 on is required.
    QVERIFY2(ink.right() < 608 && ink.right() >= 600, qPrintable(QString::number(ink.right())));
}

void TestReceiptRenderer::rowsOfThePaperInProgress_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("first"); // the rows given: from `first`, `count` of them
    QTest::addColumn<int>("count");
    // Three lines of text, 8 + 3 * 30 rows printed.
    constexpr int Height = ReceiptRenderer::TopMargin + 3 * ReceiptRenderer::DefaultLineSpacing;
    QTest::newRow("the top") << 0 << 10 << 0 << 10;
    QTest::newRow("the middle line") << 38 << 30 << 38 << 30;
    // The height is 98, so 20 rows asked from row 93 give the last 5.
    QTest::newRow("across the foot") << Height - 5 << 20 << Height - 5 << 5;
    // The rows above the paper are lost, not moved down: -10 to 4 leaves rows 0 to 4.
    QTest::newRow("from above the top") << -10 << 15 << 0 << 5;
    // 100 rows from -1 run one row over at both ends and are cut to the 98 there are.
    QTest::newRow("all of it and more") << -1 << Height + 2 << 0 << Height;
    QTest::newRow("below the foot") << Height + 10 << 5 << Height << 0;
    QTest::newRow("none asked") << 10 << 0 << 10 << 0;
}

void TestReceiptRenderer::rowsOfThePaperInProgress()
{
    QFETCH(int, from);
    QFETCH(int, rows);
    QFETCH(int, first);
    QFETCH(int, count);
    ReceiptPrinter printer;
    (void)printer.receive("LINE ONE\x0aLINE TWO\x0aLINE THREE\x0a");
    // finish() is not called: this is the paper while the receipt is still being printed.
    const QImage whole = printer.currentPaper();
    // currentHeight() must agree with the picture, as a caller may ask for the height first and
    // then for the rows it lacks.
    QCOMPARE(printer.currentHeight(), whole.height());
    QCOMPARE(whole.height(), ReceiptRenderer::TopMargin + 3 * ReceiptRenderer::DefaultLineSpacing);
    const QImage part = printer.currentPaper(from, rows);
    QCOMPARE(part.height(), count);
    // Width and dots are compared only when rows are expected. For an empty part the height of 0
    // is the whole requirement.
    if (count > 0) {
        QCOMPARE(part.width(), PrinterModel::standard().paperDots);
        QCOMPARE(part, whole.copy(0, first, whole.width(), count));
    }
}

void TestReceiptRenderer::testPageBarcodeReads()
{
    // A missing reader is a failure and not a skip, so a run cannot pass without the bar codes
    // having been read.
    if (zbarimg_.isEmpty())
        QFAIL("zbarimg is missing: make deps installs it (zbar-tools)");
    for (const char* word : {"시리얼 통신", "패러렐 통신"}) {
        const QImage paper = print(testPage(word));
        // The list must hold exactly this one symbol: text read as a second symbol would fail as
        // well.
        QCOMPARE(readBarcodes(paper), QStringList({"CODE-39:123456789"}));
    }
}

void TestReceiptRenderer::barcodesRead_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // The form of GS k with a length byte instead of a closing zero. It can carry zero bytes, but
    // the data must fit in 255.
    const auto codeB = [](int m, const QByteArray& data) {
        return QByteArray("\x1d\x6b") + char(m) + char(data.size()) + data;
    };
    // Every CODE39 character, a piece at a time (the whole alphabet is wider than the paper).
    QTest::newRow("code39 digits") << codeB(69, "0123456789") << "CODE-39:0123456789";
    // Thirteen characters are too wide for the paper at the default module width of 3.
    QTest::newRow("code39 A-M") << "\x1d\x77\x02" + codeB(69, "ABCDEFGHIJKLM") << "CODE-39:ABCDEFGHIJKLM";
    // With the two stars that is 15 characters, 15 * 16 - 1 = 239 modules: 717 dots at width 3,
    // but 478 at width 2.
    QTest::newRow("code39 N-Z") << "\x1d\x77\x02" + codeB(69, "NOPQRSTUVWXYZ") << "CODE-39:NOPQRSTUVWXYZ";
    QTest::newRow("code39 symbols") << codeB(69, "-. $/+%") << "CODE-39:-. $/+%";
    // Stars sent by the host serve as the start and stop characters, so they are not printed twice
    // and the reader returns the text between them.
    QTest::newRow("code39 with its own stars") << codeB(69, "*AB12*") << "CODE-39:AB12";
    // Twelve digits are sent and the printer adds the check digit: 24 + 3 * 34 = 126, and 4 more
    // makes 130.
    QTest::newRow("ean13 check digit added") << QByteArray("\x1d\x6b\x02"
                                                           "490123456789",
                                                           15) +
                                                    '\0'
                                             << "EAN-13:4901234567894";
    // All thirteen digits are given, so the last one is checked and not appended again.
    QTest::newRow("ean13 given check digit") << codeB(67, "9780201379624") << "EAN-13:9780201379624";
    // The type is itself a zero byte, so the size of 14 is needed to get past it. The zero that
    // ends the data is added after it.
    QTest::newRow("upc-a") << QByteArray("\x1d\x6b\x00"
                                         "03600029145",
                                         14) +
                                  '\0'
                           << "UPC-A:036000291452";
    // Seven digits sent, the eighth worked out: the weighted sum is 86, so the check digit is 4.
    QTest::newRow("ean8") << codeB(68, "9638507") << "EAN-8:96385074";
    QTest::newRow("itf") << codeB(70, "1234567890") << "I2/5:1234567890";
    // "{B" chooses the code set and is no part of the text read back.
    QTest::newRow("code128 set B") << codeB(73, "{BQuorvane-1.33") << "CODE-128:Quorvane-1.33";
    // In set C one byte stands for two digits: 0C, 22, 38 and 4E are 12, 34, 56 and 78.
    QTest::newRow("code128 set C") << codeB(73, QByteArray("{C\x0c\x22\x38\x4e", 6)) << "CODE-128:12345678";
    // The set changes in mid-symbol: "No." in set B, then the bytes 01 and 17 (23 decimal) in set
    // C give 0123.
    QTest::newRow("code128 switching") << codeB(73, QByteArray("{BNo.{C\x01\x17", 9)) << "CODE-128:No.0123";
    // UPC-E, CODABAR and CODE93 come from libzint.
    QTest::newRow("upc-e six digits") << codeB(66, "123456") << "UPC-E:01234565";
    // zbar reads no UPC-E of number system 1: zxing-cpp does.
    QTest::newRow("upc-e number system 1") << codeB(66, "1123456") << "zxing UPC-E:11234562";
    // The eleven digits of a UPC-A number are shortened: maker 36000 and product 00029 become 36,
    // 029 and the rule digit 0. The number system 0 goes in front and the check digit 0 behind.
    QTest::newRow("upc-e from a upc-a number") << QByteArray("\x1d\x6b\x01"
                                                             "03600000029",
                                                             14) +
                                                      '\0'
                                               << "UPC-E:03602900";
    // The other three rules of zero suppression.
    QTest::newRow("upc-e, maker ending 00") << codeB(66, "01230000045") << "UPC-E:01234531";
    // Maker 12340 ends in one zero and the product is 5: 1234, 5 and the rule digit 4, with check
    // digit 3.
    QTest::newRow("upc-e, maker ending 0") << codeB(66, "01234000005") << "UPC-E:01234543";
    // Maker 12345 has no zero to drop, so the product digit 7 itself takes the last place: 123457,
    // check digit 2.
    QTest::newRow("upc-e, product 5 to 9") << codeB(66, "01234500007") << "UPC-E:01234572";
    // With twelve digits the last is the check digit. It is 2 for the long number and stays 2 for
    // the short one, as both are computed from the long form.
    QTest::newRow("upc-e from upc-a with its check digit") << codeB(66, "012000001352") << "UPC-E:01213502";
    // Here the start and stop letters belong to the data and the reader returns them too.
    QTest::newRow("codabar") << QByteArray("\x1d\x6b\x06"
                                           "A40156B",
                                           10) +
                                    '\0'
                             << "Codabar:A40156B";
    // Lower-case start and stop letters are taken, and the reader reports them as capitals.
    QTest::newRow("codabar lower-case start and stop") << codeB(71, "c-$:/.+d") << "Codabar:C-$:/.+D";
    QTest::newRow("code93") << codeB(72, "CODE-93 TEST") << "CODE-93:CODE-93 TEST";
    // Lower-case letters are not in CODE93's basic set and are built from a shift and a letter;
    // the reader must put them together again.
    QTest::newRow("code93 full ascii") << codeB(72, "Ab3%z") << "CODE-93:Ab3%z";
}

void TestReceiptRenderer::barcodesRead()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    if (zbarimg_.isEmpty())
        QFAIL("zbarimg is missing: make deps installs it (zbar-tools)");
    // The text is printed under the bars in all rows, so each symbol has to stay readable with
    // print close below it.
    const QImage paper = print(QByteArray("\x1d\x48\x02", 3) + bytes + "\x0a");
    // The mark in front of the expected text chooses the reader; its six characters are cut off
    // before comparing.
    if (expected.startsWith(QStringLiteral("zxing ")))
        QCOMPARE(readWithZxing(paper), expected.mid(6));
    else
        QCOMPARE(readBarcodes(paper), QStringList({expected}));
}

void TestReceiptRenderer::barcodeErrorsAreLoggedAndNothingPrinted_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");
    // This form ends at a zero byte, which is added apart from the sized literal.
    QTest::newRow("lower case in code39") << QByteArray("\x1d\x6b\x04"
                                                        "abc",
                                                        6) +
                                                 '\0'
                                          << "GS k 04 CODE39 \"abc\" [not printed: character not in CODE39]";
    // Stars are refused in the form that ends at zero, while the form with a length takes them as
    // start and stop.
    QTest::newRow("star in code39 nul form")
        << QByteArray("\x1d\x6b\x04*AB12*", 9) + '\0'
        << "GS k 04 CODE39 \"*AB12*\" [not printed: * is not allowed in GS k 4 data]";
    // The right check digit for these twelve digits is 4, as the readable EAN-13 row shows; 0 is
    // sent.
    QTest::newRow("wrong ean13 check digit")
        << QByteArray("\x1d\x6b\x43\x0d"
                      "4901234567890",
                      17)
        << "GS k 43 0D EAN13 \"4901234567890\" [not printed: wrong check digit]";
    // Ten digits and two stars are 12 * 16 - 1 = 191 modules, at 6 dots each 1146. A bar code too
    // wide is left out altogether, as a clipped one could not be read.
    QTest::newRow("too wide")
        << QByteArray("\x1d\x77\x06\x1d\x6b\x04"
                      "0123456789",
                      16) +
               '\0'
        << "GS k 04 CODE39 \"0123456789\" [clipped: bar code 1146 dots wide on a 576-dot head, not printed]";
    QTest::newRow("code128 without a code set")
        << QByteArray("\x1d\x6b\x49\x03"
                      "123",
                      7)
        << "GS k 49 03 CODE128 \"123\" [not printed: must start with {A, {B or {C]";
    QTest::newRow("codabar without start and stop")
        << QByteArray("\x1d\x6b\x06"
                      "1234",
                      7) +
               '\0'
        << "GS k 06 CODABAR \"1234\" [not printed: CODABAR data begin and end with A, B, C or D]";
    // Maker 12345 keeps all its digits, which allows only the products 5 to 9; 67890 is none of
    // them.
    QTest::newRow("upc-a number without a upc-e form")
        << QByteArray("\x1d\x6b\x42\x0b"
                      "01234567890",
                      15)
        << "GS k 42 0B UPC-E \"01234567890\" [not printed: 01234567890 has no UPC-E form]";
    // 0 and 123456 have the check digit 5, as the readable six-digit row shows, and 7 is sent.
    QTest::newRow("upc-e wrong check digit")
        << QByteArray("\x1d\x6b\x42\x08"
                      "01234567",
                      12)
        << "GS k 42 08 UPC-E \"01234567\" [not printed: wrong check digit]";
    // E9 is 233, above the 127 that CODE93 can express. The log writes such a byte in hex.
    QTest::newRow("code93 beyond ascii")
        << QByteArray("\x1d\x6b\x48\x02"
                      "A\xe9",
                      6)
        << "GS k 48 02 CODE93 \"A\\xE9\" [not printed: CODE93 takes bytes 0 to 127]";
}

void TestReceiptRenderer::barcodeErrorsAreLoggedAndNothingPrinted()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);
    const auto receipts = printAll(bytes);
    // A refused symbol still leaves a receipt, which carries the log.
    QCOMPARE(receipts.size(), size_t(1));
    // A whole log line has to match, bytes and reason included. On failure the full log is shown.
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    QVERIFY(inkBounds(receipts[0].paper).isNull());
}

void TestReceiptRenderer::moduleWidthScalesTheSymbol()
{
    // No text is asked for under the bars, so the ink measured below is the bars alone.
    const QByteArray code = QByteArray("\x1d\x6b\x04"
                                       "1234",
                                       7) +
                            '\0';
    const QRect standard = inkBounds(print(code));
    const QRect narrow = inkBounds(print("\x1d\x77\x02" + code));
    // *1234*: six characters of 16 modules less the last gap; 3 dots a module unless GS w says otherwise.
    QCOMPARE(standard.width(), (6 * 16 - 1) * 3);
    // The same 95 modules at 2 dots each: 190 dots instead of 285.
    QCOMPARE(narrow.width(), (6 * 16 - 1) * 2);
    QCOMPARE(standard.height(), ReceiptRenderer::DefaultBarcodeHeight);
    // The quiet zone: no ink within ten modules left of the first bar.
    QCOMPARE(standard.left(), 10 * 3);
    // The quiet zone is counted in modules, so it narrows with the bars, from 30 to 20 dots.
    QCOMPARE(narrow.left(), 10 * 2);
    // GS h takes the height in dots: 28 hex is 40.
    const QRect low = inkBounds(print("\x1d\x68\x28" + code));
    QCOMPARE(low.height(), 40);
    // *123456789* is 175 modules, 525 dots: the bars keep their width and the quiet zone gives way.
    const QRect full = inkBounds(print(QByteArray("\x1d\x6b\x04"
                                                  "123456789",
                                                  12) +
                                       '\0'));
    // Eleven characters with the stars: 11 * 16 - 1 = 175 modules.
    QCOMPARE(full.width(), 175 * 3);
    // Ten modules on both sides would need 525 + 60 dots, more than the 576 there are. The 51 dots
    // left are shared, 25 of them on the left.
    QCOMPARE(full.left(), (576 - 525) / 2);
}

void TestReceiptRenderer::hriGoesWhereGsHPutsIt()
{
    // The height is set to 40 hex, 64 dots, so the positions tested below do not depend on the
    // default.
    const QByteArray code = QByteArray("\x1d\x68\x40\x1d\x6b\x04"
                                       "12",
                                       8) +
                            '\0';
    const QImage none = print(code);
    // The bars without text are the yardstick for the three other pictures.
    const QRect bars = inkBounds(none);
    QCOMPARE(bars.height(), 64);
    const QImage below = print("\x1d\x48\x02" + code);
    const QImage above = print("\x1d\x48\x01" + code);
    const QImage both = print("\x1d\x48\x03" + code);
    // Below: the bars start where they did without text, and text follows under them.
    QCOMPARE(inkBounds(below).top(), bars.top());
    // At least ten more rows of ink under the bars, enough for a line of text and not just a stray
    // dot.
    QVERIFY(inkBounds(below).bottom() > bars.bottom() + 10);
    // Above: text first, the bars lower down.
    QVERIFY(inkBounds(above).top() < bars.top() + 5);
    // With text above, the bars are pushed down and must still have ink in the band that starts 40
    // rows below their old top.
    QVERIFY(!inkBounds(above, QRect(0, bars.top() + 40, 576, 64)).isNull());
    QVERIFY(inkBounds(both).height() > inkBounds(below).height() + 10);
    // The text is centred under the bars.
    const QRect text = inkBounds(below, QRect(0, bars.bottom() + 1, 576, below.height() - bars.bottom() - 1));
    // The ink of the text need not fill its cells evenly, so the centres may lie up to 6 dots
    // apart, half a cell.
    QVERIFY(qAbs(text.center().x() - bars.center().x()) <= 6);
}

void TestReceiptRenderer::justificationPlacesTheLine_data()
{
    QTest::addColumn<QByteArray>("select");
    // The left edge of A's cell, not of its ink, counted in dots from the start of the print head.
    QTest::addColumn<int>("expectedLeftCell");
    // "ABCD" is 48 dots wide: left at 0, centre at 264, right at 528.
    QTest::newRow("left") << QByteArray("\x1b\x61\x00", 3) << 0;
    // 576 - 48 = 528 dots are free, and half of them, 264, go to the left.
    QTest::newRow("centre") << QByteArray("\x1b\x61\x01", 3) << 264;
    QTest::newRow("right") << QByteArray("\x1b\x61\x02", 3) << 528;
    // The parameter may be the digit '2' as well as the byte 2.
    QTest::newRow("right ascii") << QByteArray("\x1b\x61\x32", 3) << 528;
    // GS L gives the margin in dots, low byte first: 40 00 is 64.
    QTest::newRow("left margin") << QByteArray("\x1d\x4c\x40\x00", 4) << 64;
    // The margin leaves 576 - 64 = 512 dots. ABCD is centred in those: (512 - 48) / 2 = 232 from
    // the margin.
    QTest::newRow("margin and centre") << QByteArray("\x1d\x4c\x40\x00\x1b\x61\x01", 7) << 64 + 232;
}

void TestReceiptRenderer::justificationPlacesTheLine()
{
    QFETCH(QByteArray, select);
    QFETCH(int, expectedLeftCell);
    const QRect ink = inkBounds(print(select + "ABCD\x0a"));
    // The ink may start up to 3 dots inside the cell, which still tells one cell from the next.
    QVERIFY2(ink.left() >= expectedLeftCell && ink.left() < expectedLeftCell + 4,
             qPrintable(QString::number(ink.left())));
    // The right end is checked too, so that a wrong cell width cannot hide behind a correct start.
    QVERIFY(ink.right() < expectedLeftCell + 48 && ink.right() >= expectedLeftCell + 44);
}

void TestReceiptRenderer::hangulIsTwiceAsWideAsAscii()
{
    // The X after one character starts in the next cell: 12 dots after A, 24 after a Hangul syllable.
    const QImage ascii = print("\x1b\x61\x02"
                               "AX\x0a");
    // Right alignment makes the width visible: the wider the first character, the further left the
    // line begins.
    const QImage hangul = print("\x1b\x61\x02" + ansi("가") + "X\x0a");
    // Right-aligned: the first character starts 24 (A X) or 36 (가 X) dots from the right edge.
    QVERIFY(inkBounds(ascii).left() >= 576 - 24);
    // The upper bound matters as much as the lower: a syllable of one cell would start at 552 or
    // later.
    QVERIFY(inkBounds(hangul).left() >= 576 - 36 && inkBounds(hangul).left() < 576 - 24);
    // The syllable's ink spans most of its double-width cell.
    const QRect syllable = inkBounds(hangul, QRect(576 - 36, 0, 24, hangul.height()));
    // 16 of 24 dots is more than a single 12-dot cell could hold.
    QVERIFY2(syllable.width() >= 16, qPrintable(QString::number(syllable.width())));
}

void TestReceiptRenderer::printModesScaleTheCell()
{
    // The ink of this plain pair is the measure for the modes below. Ink is compared and not
    // cells, hence the small tolerances.
    const QRect normal = inkBounds(print("HH\x0a"));
    const QRect tall = inkBounds(print("\x1b\x21\x10"
                                       "HH\x0a"));
    const QRect wide = inkBounds(print("\x1b\x21\x20"
                                       "HH\x0a"));
    // GS ! holds the width in the high half and the height in the low half, each less one: 22
    // means three times both.
    const QRect big = inkBounds(print("\x1d\x21\x22"
                                      "HH\x0a"));
    const QRect small = inkBounds(print("\x1b\x21\x01"
                                        "HH\x0a"));
    QVERIFY(qAbs(tall.height() - 2 * normal.height()) <= 2);
    QVERIFY(qAbs(tall.width() - normal.width()) <= 1);
    QVERIFY(qAbs(wide.width() - 2 * normal.width()) <= 3);
    QVERIFY(qAbs(wide.height() - normal.height()) <= 1);
    QVERIFY(qAbs(big.height() - 3 * normal.height()) <= 3);
    // The small font is compared by order alone, as no exact ratio is required of it.
    QVERIFY(small.height() < normal.height() && small.width() < normal.width());
    // Cells of different heights stand on one line: the tall H reaches up, not down (its bottom differs
    // only by the doubled space under the letter).
    const QImage mixed = print("H\x1b\x21\x10"
                               "H\x0a");
    // Double height leaves the width alone, so the two letters stand in the cells 0 to 11 and 12
    // to 23 and can be measured apart.
    const QRect first = inkBounds(mixed, QRect(0, 0, 12, mixed.height()));
    const QRect second = inkBounds(mixed, QRect(12, 0, 12, mixed.height()));
    QVERIFY(qAbs(first.bottom() - second.bottom()) <= 6);
    // The tall letter must rise above the small one by more than half of the small one's height.
    QVERIFY(second.top() < first.top() - first.height() / 2);
    // Emphasized strokes are heavier.
    const QImage plain = print("HHHH\x0a");
    const QImage bold = print("\x1b\x45\x01"
                              "HHHH\x0a");
    // Both shares are taken over the plain letters' box. With a box of its own, wider strokes
    // would also widen the area they are divided by.
    QVERIFY(blackShare(bold, inkBounds(plain)) > blackShare(plain, inkBounds(plain)) * 1.2);
}

void TestReceiptRenderer::reverseAndUnderline()
{
    const QImage reversed = print(QByteArray("\x1d\x42\x01"
                                             "ABCD\x1d\x42\x00"
                                             "EF\x0a",
                                             13));
    // A reversed cell is black to its edges, so the top of the ink is the top of the cells and the
    // squares below can be placed from it.
    const QRect cells = inkBounds(reversed);
    // The reversed cells are black with white letters; the line's other cells are white.
    QVERIFY(blackShare(reversed, QRect(0, cells.top(), 48, 24)) > 0.6);
    // The two cells after reverse is switched off must be mostly white again, so the mode ends
    // where the command stands.
    QVERIFY(blackShare(reversed, QRect(48, cells.top(), 24, 24)) < 0.3);
    // The black begins at the first dot of the cell, with none of the gap a normal letter leaves.
    QCOMPARE(cells.left(), 0);

    // The underline-off command ends in a zero byte, so the size is given. AB stands apart from
    // the escape before it, as A and B are hex digits.
    const QImage underlined = print(QByteArray("\x1b\x2d\x02"
                                               "AB\x1b\x2d\x00"
                                               "CD\x0a",
                                               11));
    // The underline lies below the letters, so the bottom of the ink is its lower row.
    const QRect ink = inkBounds(underlined);
    // Two full rows of dots under AB and none under CD.
    for (int row : {ink.bottom(), ink.bottom() - 1}) {
        // The line is unbroken over both cells, the gaps between the letters included.
        for (int x = 0; x < 24; ++x)
            QVERIFY(black(underlined, x, row));
        // CD shares the paper row but was sent after the underline was switched off.
        for (int x = 24; x < 48; ++x)
            QVERIFY(!black(underlined, x, row));
    }
    // The row above may not be solid too, or the line would be three dots thick where two were
    // asked for.
    QVERIFY(!black(underlined, 5, ink.bottom() - 2) || !black(underlined, 6, ink.bottom() - 2));
}

void TestReceiptRenderer::lineWrapsAtTheEndOfThePaper()
{
    // 48 characters of 12 dots fill a line exactly; the 49th starts a new one.
    const QRect one = inkBounds(print(QByteArray(48, 'H') + "\x0a"));
    // One character more than fits: 49 * 12 = 588 dots.
    const QRect two = inkBounds(print(QByteArray(49, 'H') + "\x0a"));
    // The 48th H has to reach the last cell, 564 to 575. If the line broke one character early,
    // the ink would stop before it.
    QVERIFY(one.right() >= 570);
    // A second line lies a line spacing of 30 dots further down, so more than 20 extra rows can
    // come only from a wrap.
    QVERIFY(two.height() > one.height() + 20);
}

void TestReceiptRenderer::initializeClearsTheLineBuffer()
{
    // AB is still waiting in the line buffer when ESC @ arrives. The line feed after it then
    // prints an empty line.
    const QImage paper = print("AB\x1b\x40\x0a");
    QVERIFY(inkBounds(paper).isNull());
}

void TestReceiptRenderer::linesAreOnlyPrintedByAPrintCommand()
{
    // The printer is kept and not finished, so the paper can be looked at between two pieces of
    // the stream.
    ReceiptPrinter printer;
    (void)printer.receive("ABC");
    QVERIFY(inkBounds(printer.currentPaper()).isNull());
    (void)printer.receive("\x0a");
    // The letters received earlier appear once the line feed comes, so the buffer lives on from
    // one receive() to the next.
    QVERIFY(!inkBounds(printer.currentPaper()).isNull());
}

void TestReceiptRenderer::feedsMoveThePaper()
{
    // From the top of A to the foot of B. The letters are the same in all four pictures, so the
    // differences below are pure paper feed.
    const int one = inkBounds(print("A\x0a"
                                    "B\x0a"))
                        .height();
    const int three = inkBounds(print("A\x1b\x64\x03"
                                      "B\x0a"))
                          .height();
    // ESC d 3 prints A and moves three lines where a line feed moves one: two more, 60 dots.
    QCOMPARE(three - one, 2 * ReceiptRenderer::DefaultLineSpacing);
    const int spaced = inkBounds(print("\x1b\x33\x50"
                                       "A\x0a"
                                       "B\x0a"))
                           .height();
    // ESC 3 sets the spacing to 50 hex, 80 dots, which takes the place of the default: 50 more.
    QCOMPARE(spaced - one, 0x50 - ReceiptRenderer::DefaultLineSpacing);
    const int dots = inkBounds(print("A\x1b\x4a\x64"
                                     "B\x0a"))
                         .height();
    // ESC J prints the line and feeds exactly 64 hex, 100 dots. The line spacing is not added to
    // it.
    QCOMPARE(dots - one, 100 - ReceiptRenderer::DefaultLineSpacing);
}

void TestReceiptRenderer::rasterImageDotsLandWhereTheBitsSay()
{
    // Two bytes wide, two rows: row 0 has its first and last dot, row 1 only dot 8.
    const QImage paper = print(QByteArray("\x1d\x76\x30\x00\x02\x00\x02\x00\x80\x01\x00\x80", 12));
    // The bytes are 80 01 for row 0 and 00 80 for row 1; the highest bit of a byte is its leftmost
    // dot.
    const QRect ink = inkBounds(paper);
    QCOMPARE(ink.left(), 0);
    // Dots 0 and 15 are both black, so the 16 dots of two bytes are neither stretched nor shifted.
    QCOMPARE(ink.width(), 16);
    QCOMPARE(ink.height(), 2);
    QVERIFY(black(paper, 0, ink.top()) && black(paper, 15, ink.top()) && !black(paper, 1, ink.top()));
    // Dot 8 is the first bit of the second byte. Dot 0 is tested as well, to catch row 1 being
    // drawn from row 0's bytes.
    QVERIFY(black(paper, 8, ink.top() + 1) && !black(paper, 0, ink.top() + 1));
}

void TestReceiptRenderer::cutEndsTheReceipt()
{
    const auto receipts = printAll(QByteArray("FIRST\x0a\x1d\x56\x00"
                                              "SECOND\x0a",
                                              16));
    QCOMPARE(receipts.size(), size_t(2));
    // The cut is logged with the receipt it ends; the next log starts with its own text.
    QCOMPARE(receipts[0].log, QStringList({"TEXT \"FIRST\"", "LF", "GS V 00 (full cut)"}));
    QCOMPARE(receipts[1].log, QStringList({"TEXT \"SECOND\"", "LF"}));
    QVERIFY(!inkBounds(receipts[0].paper).isNull());
    // The second receipt has no cut of its own and is closed by the end of the stream.
    QVERIFY(!inkBounds(receipts[1].paper).isNull());
}

void TestReceiptRenderer::statusRequestsAreAnswered()
{
    ReceiptPrinter printer;
    // Four requests in one piece give four answer bytes, in order and joined together.
    QCOMPARE(printer.receive("\x10\x04\x01\x10\x04\x02\x10\x04\x03\x10\x04\x04"),
             QByteArray("\x12\x12\x12\x12"));
    // The expected answer is one zero byte. It is built by count, as a literal would be taken for
    // an empty string.
    QCOMPARE(printer.receive("\x1d\x72\x01"), QByteArray(1, '\0'));
    // The log keeps all requests since the start, so its first line belongs to the first DLE EOT,
    // with the answer beside it.
    QCOMPARE(printer.currentLog().first(),
             QStringLiteral("DLE EOT 01 (printer status) [answered 12: online]"));
    // A printer without a back channel sends nothing, but the request must still show in the log
    // with the reason.
    ReceiptPrinter parallel(false);
    QVERIFY(parallel.receive("\x10\x04\x01").isEmpty());
    QCOMPARE(parallel.currentLog(),
             QStringList({"DLE EOT 01 (printer status) [not answered: no back channel]"}));
}

void TestReceiptRenderer::longPaperIsSplit()
{
    // Each line feed moves 255 dots, so 1000 of them need about 255000, more than two receipts may
    // hold.
    const auto receipts = printAll("\x1b\x33\xff" + QByteArray(1000, '\x0a'));
    // A part is cut after 471 lines: 8 + 471 * 255 = 120113 dots. Two such parts take 942 lines
    // and the last 58 make the third.
    QCOMPARE(receipts.size(), size_t(3));
    int lines = 0;
    for (const auto& r : receipts) {
        // A part may run over the limit by the rest of the line that crosses it, at most 255 dots
        // here.
        QVERIFY(r.paper.height() <= ReceiptPrinter::MaxReceiptHeight + 300);
        lines += static_cast<int>(r.log.count(QStringLiteral("LF")));
    }
    // Every line feed is in exactly one log: none is lost or repeated at the cuts.
    QCOMPARE(lines, 1000);
    // The cut at the limit is said at the end of one part and the start of the next, and only there.
    const QString cut =
        QStringLiteral("[paper limit: 120113 dots (15.01 m) printed, the receipt goes on as the next one]");
    const QString from = QStringLiteral("[goes on from the receipt before, cut at the paper limit]");
    QCOMPARE(receipts[0].log.last(), cut);
    QCOMPARE(receipts[1].log.first(), from);
    QCOMPARE(receipts[1].log.last(), cut);
    QCOMPARE(receipts[2].log.first(), from);
    // The last part holds the "goes on" line alone, as it ends with the stream and not at the
    // limit.
    QCOMPARE(receipts[2].log.count(cut) + receipts[2].log.count(from), 1);
}

void TestReceiptRenderer::randomStreamsNeverBreakThePaper()
{
    // Command prefixes with random parameters, text and any bytes: every receipt stays a strip of paper
    // 640 dots wide and no longer than a receipt may be.
    const quint32 seed = QRandomGenerator::global()->generate();
    // The seed is new on every run and is put into the failure message, so a failing stream can be
    // made again from it.
    QRandomGenerator rng(seed);
    // Sizes, positions, margins, bar codes, images and feeds: commands whose parameters could push
    // the drawing past the paper's edges.
    static const QList<QByteArray> prefixes = {
        "\x1b\x21", "\x1d\x21", "\x1b\x24", "\x1d\x4c", "\x1d\x57",     "\x1b\x61", "\x1d\x77",
        "\x1d\x68", "\x1d\x48", "\x1d\x6b", "\x1b\x2a", "\x1d\x76\x30", "\x1b\x44", "\x1b\x20",
        "\x1b\x64", "\x1b\x4a", "\x1b\x33", "\x09",     "\x0a",         "\x1d\x56"};
    // 60 streams of 80 pieces, each stream on a new printer.
    for (int round = 0; round < 60; ++round) {
        QByteArray stream;
        for (int piece = 0; piece < 80; ++piece) {
            switch (rng.bounded(3)) {
            case 0:
                // Up to five random bytes follow the prefix, whatever the command needs. With too
                // few, the next piece is taken for its parameters; with too many, the rest is read
                // as text or as another command.
                stream += prefixes[rng.bounded(static_cast<int>(prefixes.size()))];
                for (int k = rng.bounded(6); k > 0; --k)
                    stream += static_cast<char>(rng.bounded(256));
                break;
            case 1:
                stream += rng.bounded(2) ? ansi("한글") : QByteArray("Text 123");
                break;
            default:
                // A single byte can also be the start of a command, so a command may begin
                // anywhere.
                stream += static_cast<char>(rng.bounded(256));
            }
        }
        for (const auto& receipt : printAll(stream)) {
            // A receipt that printed nothing has no paper at all.
            if (receipt.paper.isNull() && !receipt.log.isEmpty())
                continue;
            // The paper's full width is tested, margins included, as printAll() does not cut them
            // off.
            if (receipt.paper.width() != PrinterModel::standard().paperDots ||
                receipt.paper.height() > ReceiptRenderer::MaxPaperHeight)
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: paper %3 x %4")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(receipt.paper.width())
                                     .arg(receipt.paper.height())));
        }
    }
}

void TestReceiptRenderer::qrCodeReadsBack_data()
{
    QTest::addColumn<QByteArray>("data");
    QTest::addColumn<int>("moduleSize");
    QTest::addColumn<int>("level");
    // The symbol version expected, from which the test works out the exact width in dots.
    QTest::addColumn<int>("version");
    QTest::newRow("short, L") << QByteArray("Quorvane 1.33") << 3 << 0 << 1;
    QTest::newRow("url, M") << QByteArray("https://example.com/receipt?id=0001&total=12,500") << 4 << 1 << 4;
    // Five syllables of 3 bytes and five ASCII characters are 20 bytes, just what version 2 holds
    // at level Q.
    QTest::newRow("utf-8, Q") << QString::fromUtf8("영수증 번호 123").toUtf8() << 5 << 2 << 2;
    QTest::newRow("repeated text, H") << QByteArray(60, 'x') << 3 << 3 << 7;
    QTest::newRow("version 7 with version bits") << QByteArray(150, 'q') << 3 << 0 << 7;
    // At this size the data are split into blocks whose bytes are interleaved; the reader gets the
    // text back only if their order is right.
    QTest::newRow("interleaved blocks") << QByteArray(400, 'x') << 3 << 1 << 15;
    // Capitals and digits take less room than bytes: a smaller version holds them.
    QTest::newRow("capitals, alphanumeric") << QByteArray(150, 'Q') << 3 << 0 << 5;
    // 400 digits fit version 9, while the 400 letters above need version 15 at the same level.
    QTest::newRow("digits, numeric") << QByteArray(400, '7') << 3 << 1 << 9;
    QTest::newRow("long, several alignment rows") << QByteArray(1000, 'a') << 2 << 0 << 22;
}

void TestReceiptRenderer::qrCodeReadsBack()
{
    QFETCH(QByteArray, data);
    QFETCH(int, moduleSize);
    QFETCH(int, level);
    QFETCH(int, version);
    // The tool is checked before printing, so a missing program is not mistaken for an unreadable
    // symbol.
    QVERIFY2(!zbarimg_.isEmpty(), "zbarimg (Debian package zbar-tools) is needed");
    const auto receipts = printAll(qrCommands(data, moduleSize, level) + "\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    const QImage& paper = receipts[0].paper;
    // The symbol is as wide as its version and module size say.
    const QRect ink = inkBounds(paper);
    // Version 1 is 17 + 4 = 21 modules, at 3 dots each 63. A wrong version or module size shows
    // here even if the code can be read.
    QCOMPARE(ink.width(), (17 + 4 * version) * moduleSize);
    QCOMPARE(ink.height(), ink.width());
    // zbarimg's output is compared as UTF-8, so the Korean row tests that the bytes went into the
    // symbol unchanged.
    QCOMPARE(readBarcodes(paper), QStringList({QStringLiteral("QR-Code:") + QString::fromUtf8(data)}));
}

void TestReceiptRenderer::qrCodeErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");
    // The print command alone, on a printer that has been given no data.
    QTest::newRow("nothing stored") << QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30", 8)
                                    << "GS ( k 03 00 31 51 30 (QR code print) [not printed: no data stored]";
    // Version 40 holds 1273 bytes at level H.
    QTest::newRow("too much data") << qrCommands(QByteArray(1274, 'z'), 1, 3)
                                   << "GS ( k 03 00 31 51 30 (QR code print) [not printed: 1274 bytes do not "
                                      "fit a symbol at this level]";
    // 200 bytes at level L need version 9, 53 modules. At 16 dots each that is 848, so the symbol
    // is refused and not clipped.
    QTest::newRow("wider than the paper")
        << qrCommands(QByteArray(200, 'w'), 16, 0)
        << "GS ( k 03 00 31 51 30 (QR code print) [clipped: QR code 848 dots wide on a 576-dot head, not "
           "printed]";
    // A setting out of range is ignored with its reason; nothing is printed, as no data follow.
    QTest::newRow("module size 0")
        << QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x00", 8)
        << "GS ( k 03 00 31 43 00 (QR code module size) [ignored: module size must be 1 to "
           "16]";
    QTest::newRow("micro QR")
        << QByteArray("\x1d\x28\x6b\x04\x00\x31\x41\x33\x00", 9)
        << "GS ( k 04 00 31 41 33 00 (QR code model) [ignored: only models 1 and 2 are built in]";
    QTest::newRow("PDF417 with nothing stored")
        << QByteArray("\x1d\x28\x6b\x03\x00\x30\x51\x30", 8)
        << "GS ( k 03 00 30 51 30 (PDF417 print) [not printed: no data stored]";
    // 30 columns are 69 + 30 * 17 = 579 modules, at 2 dots each 1158.
    QTest::newRow("PDF417 wider than the paper")
        << pdf417Commands("wide", 30, 0, 2, 3, QByteArray("\x30\x31", 2))
        << "GS ( k 03 00 30 51 30 (PDF417 print) [clipped: PDF417 1158 dots wide on a 576-dot head, not "
           "printed]";
    QTest::newRow("PDF417 module width 9") << QByteArray("\x1d\x28\x6b\x03\x00\x30\x43\x09", 8)
                                           << "GS ( k 03 00 30 43 09 (PDF417 module width) [ignored: module "
                                              "width must be 2 to 8]";
    // 31 chooses the ratio form and 29 is 41 in decimal, one more than the highest ratio allowed.
    QTest::newRow("PDF417 ratio 41")
        << QByteArray("\x1d\x28\x6b\x04\x00\x30\x45\x31\x29", 9)
        << "GS ( k 04 00 30 45 31 29 (PDF417 error correction) [ignored: no such "
           "error correction]";
    // The store announces 300 bytes and the stream ends after 3: nothing is stored, nothing printed.
    QTest::newRow("store longer than its data") << QByteArray("\x1d\x28\x6b\x2f\x01\x31\x50\x30"
                                                              "abc",
                                                              11)
                                                << "truncated 1D 28 6B 2F 01 31 50 30 61 62 63 0A";
}

void TestReceiptRenderer::qrCodeErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);
    // The line feed is added to every row. In the row whose data are too short it is taken as
    // data, which is why that log line ends in 0A.
    const auto receipts = printAll(bytes + "\x0a");
    QVERIFY(!receipts.empty());
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    // The reason in the log is not enough: the paper must also be blank, with no part of the
    // symbol on it.
    QVERIFY(inkBounds(receipts[0].paper).isNull());
}

void TestReceiptRenderer::rasterImageReadsBack_data()
{
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("dotsPerModule");
    QTest::newRow("normal") << 0 << 4;
    QTest::newRow("double width") << 1 << 2;
    QTest::newRow("double height") << 2 << 2;
    QTest::newRow("quadruple, ascii m") << 51 << 2;
}

void TestReceiptRenderer::rasterImageReadsBack()
{
    // A mode may come as a number from 0 to 3 or as its ASCII digit, 48 to 51.
    QFETCH(int, mode);
    QFETCH(int, dotsPerModule);
    QVERIFY2(!zbarimg_.isEmpty(), "zbarimg (Debian package zbar-tools) is needed");
    // A QR symbol drawn as a bitmap (with its quiet zone) and sent as a raster image; the doubled modes
    // stretch the other direction, so the image is drawn squeezed in that direction.
    const auto symbol = qv::printer::ZintEncoder::qr("raster 0123456789", 1);
    QVERIFY(symbol.ok());
    // 51 becomes 3, so the bits can be tested alike for both ways of writing the mode.
    const int m = mode >= 48 ? mode - 48 : mode;
    // Bit 0 of the mode doubles the width and bit 1 the height. In mode 1 a module is drawn 2 wide
    // and 4 high and prints as 4 x 4.
    const int sx = (m & 1) ? dotsPerModule : dotsPerModule * (m == 2 ? 2 : 1);
    // The mirror case: mode 2 draws 4 wide and 2 high. In mode 3 both directions are doubled, so
    // both are drawn at 2.
    const int sy = (m & 2) ? dotsPerModule : dotsPerModule * (m == 1 ? 2 : 1);
    const int quiet = 4;
    // The symbol is square, so its column count serves for the height too. Four white modules on
    // every side are the quiet zone a QR reader needs.
    QImage image((symbol.columns + 2 * quiet) * sx, (symbol.columns + 2 * quiet) * sy,
                 QImage::Format_Grayscale8);
    image.fill(255);
    for (int y = 0; y < symbol.columns; ++y)
        for (int x = 0; x < symbol.columns; ++x)
            if (symbol.dark(x, y))
                for (int dy = 0; dy < sy; ++dy)
                    for (int dx = 0; dx < sx; ++dx)
                        image.setPixel((x + quiet) * sx + dx, (y + quiet) * sy + dy, 0);
    const auto receipts = printAll(raster(image, mode) + "\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    const QRect ink = inkBounds(receipts[0].paper);
    // In all four rows of the table a printed module is 4 dots wide: drawn so in mode 0, doubled
    // from 2 in the others.
    const int side = symbol.columns * (m == 0 ? dotsPerModule : dotsPerModule * 2);
    // The quiet zone is white, so the ink is the symbol alone.
    QCOMPARE(ink.width(), side);
    QCOMPARE(ink.height(), side);
    // Besides the right size, the modules must be in the right places for the text to be read.
    QCOMPARE(readBarcodes(receipts[0].paper), QStringList({"QR-Code:raster 0123456789"}));
}

void TestReceiptRenderer::hugeImagesAreNotKept_data()
{
    QTest::addColumn<QByteArray>("header");
    // How much is really sent, which may be far less than the header announces.
    QTest::addColumn<int>("dataBytes");
    QTest::addColumn<QString>("logLine");
    // A skipped image prints nothing: that receipt is no receipt, only its log.
    QTest::addColumn<bool>("printed");
    // 65535 x 65535 dots: 536 MB of raster data announced, 4 MiB of it sent.
    QTest::newRow("raster 65535 x 65535 dots")
        << QByteArray("\x1d\x76\x30\x00\x00\x20\xff\xff", 8) << 4 * 1024 * 1024
        << "GS v 0 00 00 20 FF FF (data too large to keep, 536862720 data bytes skipped)" << false;
    // 65535 * 65535 = 4294836225 bytes, more than a signed 32-bit number holds, so the count in
    // the log also shows that the size did not overflow.
    QTest::newRow("raster 65535 bytes x 65535")
        << QByteArray("\x1d\x76\x30\x00\xff\xff\xff\xff", 8) << 4 * 1024 * 1024
        << "GS v 0 00 FF FF FF FF (data too large to keep, 4294836225 data bytes skipped)" << false;
    // The largest image kept, 1 MiB: 8192 dots wide and 1024 rows, printed as wide as the paper is.
    QTest::newRow("raster 1 MiB")
        << QByteArray("\x1d\x76\x30\x00\x00\x04\x00\x04", 8) << 1024 * 1024
        << "GS v 0 00 00 04 00 04 (raster image 8192 x 1024 dots) [clipped: raster 8192 "
           "dots wide on a 576-dot head, 7616 dots lost]"
        << true;
    // 65535 columns of 24 dots: 196605 bytes, kept, and drawn only as far as the paper reaches.
    QTest::newRow("bit image 65535 columns")
        << QByteArray("\x1b\x2a\x21\xff\xff", 5) << 65535 * 3
        << "ESC * 21 FF FF (bit image, 65535 columns of 24 dots) [clipped: bit image 65535 dots wide on a "
           "576-dot head, 64959 dots lost]"
        << true;
}

void TestReceiptRenderer::hugeImagesAreNotKept()
{
    QFETCH(QByteArray, header);
    QFETCH(int, dataBytes);
    QFETCH(QString, logLine);
    QFETCH(bool, printed);
    ReceiptPrinter printer;
    // Taken before the header arrives, so that memory set aside on the announced size alone would
    // be counted too.
    const long before = maxResidentKb();
    (void)printer.receive(header);
    // The data in pieces as a line brings them.
    const QByteArray piece(64 * 1024, '\x55');
    // The last piece is cut to what is left: the 196605 bytes of the bit image go out as two
    // pieces of 65536 and one of 65533.
    for (int sent = 0; sent < dataBytes; sent += static_cast<int>(piece.size()))
        (void)printer.receive(
            QByteArrayView(piece).first(std::min<qsizetype>(piece.size(), dataBytes - sent)));
    (void)printer.receive("\x0a");
    // In the two skipped rows the stream ends long before the announced data do, and finish() must
    // still bring the log out.
    printer.finish();
    const long grown = maxResidentKb() - before;
    // 12 MiB is well under the 536 MB announced and leaves room for the 1 MiB image that is kept
    // and its paper.
    QVERIFY2(grown < 12 * 1024, qPrintable(QStringLiteral("%1 kB more resident").arg(grown)));
    const auto receipts = printer.takeReceipts();
    QVERIFY(!receipts.empty());
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    // A skipped image leaves no paper at all, not a blank strip.
    QCOMPARE(receipts[0].paper.isNull(), !printed);
    if (!printed)
        return;
    QCOMPARE(receipts[0].paper.width(), PrinterModel::standard().paperDots);
    // The 1024 rows of the largest image and the feed around them fit below 1200, so the clipped
    // width has not been wrapped into further rows.
    QVERIFY(receipts[0].paper.height() < 1200);
}

void TestReceiptRenderer::justificationOnlyAtTheStartOfALine()
{
    // AB is already in the line when ESC a arrives, so the command comes too late for this line.
    const auto receipts = printAll("AB\x1b\x61\x02"
                                   "CD\x0a"
                                   "EF\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY(
        receipts[0].log.contains(QStringLiteral("ESC a 02 (right) [ignored: not at the start of a line]")));
    // Both lines stay left-justified.
    const QImage paper = print("AB\x1b\x61\x02"
                               "CD\x0a"
                               "EF\x0a");
    // ABCD fills four cells from the left, and EF below is shorter. Ink further right would mean
    // that the ignored command took effect later.
    QVERIFY(inkBounds(paper).right() < 4 * 12);
    // At the start of the next line it takes effect.
    const QImage next = print("AB\x0a\x1b\x61\x02"
                              "CD\x0a");
    // After the line feed the buffer is empty, so the command counts and CD ends at the right
    // edge.
    QVERIFY(inkBounds(next).right() > 560);
}

void TestReceiptRenderer::characterSizeOutOfRangeIsIgnored()
{
    const QRect normal = inkBounds(print("HH\x0a"));
    // The halves of the byte may each be 0 to 7. 08 breaks the height, 80 the width, 88 and FF
    // both.
    for (const char n : {'\x08', '\x80', '\x88', '\xff'}) {
        const auto receipts = printAll(QByteArray("\x1d\x21\x11\x1d\x21") + n + "HH\x0a");
        // Entry 0 is the valid size and entry 1 the refused one. value() gives an empty string for
        // a missing entry, so a short log fails the test instead of crashing it.
        QVERIFY2(receipts[0].log.value(1).endsWith(QStringLiteral("[ignored: no such size]")),
                 qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
        // The size set before stays: twice as wide and high.
        const QRect ink = inkBounds(print(QByteArray("\x1d\x21\x11\x1d\x21") + n + "HH\x0a"));
        // A refused size that fell back to normal would give about one times the width, far
        // outside the 3 dots allowed.
        QVERIFY(qAbs(ink.width() - 2 * normal.width()) <= 3);
    }
}

void TestReceiptRenderer::upsideDownTurnsTheLine()
{
    const QImage normal = print("AB\x0a");
    const QImage turned = print("\x1b\x7b\x01"
                                "AB\x0a");
    // The line's band, turned by 180 degrees within the print area.
    const QRect band(0, 8, PrinterModel::standard().headDots, 24);
    // Mirroring in both directions is a turn by 180 degrees. The comparison is dot for dot over
    // the full width of the head.
    QCOMPARE(turned.copy(band), normal.copy(band).mirrored(true, true));
    // AB began at the left, so after the turn it must stand at the right, in the last 24 of the
    // 576 dots.
    QVERIFY(inkBounds(turned).left() > 500);
    // Not in the middle of a line.
    const auto receipts = printAll("A\x1b\x7b\x01"
                                   "B\x0a");
    // Half a line cannot be turned, so the command is refused once A is in the buffer.
    QVERIFY(receipts[0].log.value(1).endsWith(QStringLiteral("[ignored: not at the start of a line]")));
}

void TestReceiptRenderer::rotationTurnsTheCharacters()
{
    const QRect upright = inkBounds(print("I\x0a"));
    const QRect turned = inkBounds(print("\x1b\x56\x01"
                                         "I\x0a"));
    // The letter must be higher than wide to begin with, or the test of the turned one would prove
    // nothing.
    QVERIFY(upright.height() > upright.width());
    QVERIFY2(turned.width() > turned.height(),
             qPrintable(QStringLiteral("%1 x %2").arg(turned.width()).arg(turned.height())));
}

void TestReceiptRenderer::spacingAndTabs()
{
    // ESC SP 6: each cell 6 dots wider.
    const QImage spaced = print(QByteArray("\x1b\x20\x06"
                                           "H\x1b\x20\x00"
                                           "H\x0a",
                                           9));
    // The first cell is 12 + 6 = 18 dots wide, so a split at dot 14 falls into the added space and
    // separates the two letters.
    const QRect second = inkBounds(spaced, QRect(14, 0, 40, spaced.height()));
    const QRect first = inkBounds(spaced, QRect(0, 0, 14, spaced.height()));
    // Both are the same letter with the same gap to its left. The gap cancels out and the
    // difference is the width of the first cell.
    QCOMPARE(second.left() - first.left(), 18);
    // ESC D 10 NUL: HT goes to column 10 (120 dots).
    const QImage tabbed = print(QByteArray("\x1b\x44\x0a\x00"
                                           "A\x09"
                                           "B\x0a",
                                           9));
    // The search begins at dot 60 to pass over the A in the first cell.
    const QRect b = inkBounds(tabbed, QRect(60, 0, 200, tabbed.height()));
    QVERIFY2(b.left() >= 120 && b.left() < 124, qPrintable(QString::number(b.left())));
    // GS W: the print area is 240 dots, so a centred line centres within it.
    const QImage area = print(QByteArray("\x1d\x57\xf0\x00\x1b\x61\x01"
                                         "ABCD\x0a",
                                         12));
    // F0 is 240 dots, so the middle is 120. On the full width of the head it would be 288.
    QVERIFY2(qAbs(inkBounds(area).center().x() - 120) <= 3,
             qPrintable(QString::number(inkBounds(area).center().x())));
}

void TestReceiptRenderer::codeTables()
{
    // Korean mode (on at power-on) reads CP949; FS . leaves it and ESC t 0's PC437 applies, one byte a
    // character of one cell; FS & goes back.
    const QByteArray bytes =
        ansi("가") + QByteArray("\x1c\x2e\x1b\x74\x00\xb0\xc4\xdb\x0a\x1c\x26", 11) + ansi("나") + "\x0a";
    const auto receipts = printAll(bytes);
    // The log shows the text as it was decoded. B0 C4 DB give three characters in PC437, and the
    // Hangul on either side shows the mode being left and entered again.
    QCOMPARE(receipts[0].log,
             QStringList({"TEXT \"가\"", "FS . (Korean character mode off (ESC t table))",
                          "ESC t 00 (code table PC437)", "TEXT \"░─█\"", "LF",
                          "FS & (Korean character mode on (CP949 text))", "TEXT \"나\"", "LF"}));
    // DB is a full block in PC437. Each byte must take one cell, so two of them ink 24 dots side
    // by side.
    const QImage paper = print(QByteArray("\x1c\x2e\xdb\xdb\x0a"));
    // Two full blocks, 12 dots each.
    QVERIFY2(qAbs(inkBounds(paper).width() - 24) <= 2, qPrintable(QString::number(inkBounds(paper).width())));
    // A table that is not built in is said so, and the one before stays.
    QVERIFY(printAll("\x1b\x74\x63")
                .at(0)
                .log.value(0)
                .endsWith(QStringLiteral("[table not built in: PC437 kept]")));
}

void TestReceiptRenderer::doubleStrikeIsHeavier()
{
    const QImage plain = print("HHHH\x0a");
    const QImage struck = print("\x1b\x47\x01"
                                "HHHH\x0a");
    // The same measure as for emphasized print: ink within the plain letters' box, at least a
    // fifth more.
    QVERIFY(blackShare(struck, inkBounds(plain)) > blackShare(plain, inkBounds(plain)) * 1.2);
}

void TestReceiptRenderer::pdf417ReadsBack_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("expected");
    // 0 means that the width is left to the printer and not compared.
    QTest::addColumn<int>("width");
    // The height of one row of the symbol in dots: the row height parameter times the module
    // width.
    QTest::addColumn<int>("rowHeight");
    // The level form of error correction: 30 selects a level and 32 is the digit 2.
    const QByteArray level2("\x30\x32", 2);
    // A data column is 17 modules; start, stop and the two row indicators add 69.
    QTest::newRow("defaults") << pdf417Commands("Quorvane 1.33", 0, 0, 3, 3, level2) << "Quorvane 1.33" << 0
                              << 9;
    // 69 + 2 * 17 = 103 modules at 2 dots are 206, and a row is 4 * 2 = 8 dots high.
    QTest::newRow("two columns, module 2") << pdf417Commands("PDF417 two columns", 2, 0, 2, 4, level2)
                                           << "PDF417 two columns" << (69 + 2 * 17) * 2 << 8;
    // Both counts are fixed here, 4 columns and 10 rows: (69 + 68) * 2 = 274 dots wide.
    QTest::newRow("four columns, fixed rows")
        << pdf417Commands("0123456789ABCDEFGHIJ", 4, 10, 2, 3, QByteArray("\x30\x35", 2))
        << "0123456789ABCDEFGHIJ" << (69 + 4 * 17) * 2 << 6;
    // 31 selects the ratio form, so the second byte is a plain number and not an ASCII digit.
    QTest::newRow("error correction by ratio")
        << pdf417Commands("ratio 20 %", 3, 0, 3, 3, QByteArray("\x31\x02", 2)) << "ratio 20 %"
        << (69 + 3 * 17) * 3 << 9;
    // A truncated symbol has no right row indicator and a stop of one module, so 35 modules
    // replace the 69. The option is sent before the data and must hold until the print.
    QTest::newRow("truncated") << QByteArray("\x1d\x28\x6b\x03\x00\x30\x46\x01", 8) +
                                      pdf417Commands("truncated", 2, 0, 3, 3, level2)
                               << "truncated" << (35 + 2 * 17) * 3 << 9;
}

void TestReceiptRenderer::pdf417ReadsBack()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, expected);
    QFETCH(int, width);
    QFETCH(int, rowHeight);
    const auto receipts = printAll(bytes + "\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    // A refused symbol is reported with its log here, before the measurements fail for a less
    // obvious reason.
    QVERIFY2(!receipts[0].log.join(QLatin1Char('\n')).contains(QStringLiteral("not printed")),
             qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    const QImage& paper = receipts[0].paper;
    const QRect ink = inkBounds(paper);
    // Where the columns are fixed the width follows from the column count, the module width and
    // the 35 or 69 modules around the data.
    if (width > 0)
        QCOMPARE(ink.width(), width);
    // Every row of the symbol is the row height times the module width tall: the ink is a whole number of
    // rows.
    QCOMPARE(ink.height() % rowHeight, 0);
    // zxing-cpp is used for this format and limited to it, so no other kind of symbol can be found
    // in the dots.
    QCOMPARE(readWithZxing(paper, ZXing::BarcodeFormat::PDF417), QStringLiteral("PDF417:") + expected);
}

void TestReceiptRenderer::graphicsAreStoredThenPrinted_data()
{
    QTest::addColumn<int>("bx");
    QTest::addColumn<int>("by");
    QTest::addColumn<bool>("longForm");
    QTest::newRow("GS ( L") << 1 << 1 << false;
    QTest::newRow("GS ( L double width") << 2 << 1 << false;
    QTest::newRow("GS 8 L double size") << 2 << 2 << true;
}

void TestReceiptRenderer::graphicsAreStoredThenPrinted()
{
    QFETCH(int, bx);
    QFETCH(int, by);
    QFETCH(bool, longForm);
    // A QR code drawn as graphics, 3 dots a module: what prints must read back, at the size asked for.
    const QImage qr = print(qrCommands("graphics", 3, 1) + "\x0a");
    const QRect qrInk = inkBounds(qr);
    // 12 dots are the four modules of quiet zone at 3 dots each.
    const QImage image = qr.copy(qrInk.adjusted(-12, -12, 12, 12));
    const auto receipts = printAll(graphicsCommands(image, bx, by, longForm) + "\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    const QStringList& log = receipts[0].log;
    // One entry each for the store, the print and the line feed.
    QCOMPARE(log.size(), 3);
    // The logged size is that of the image as stored, before the scale is applied.
    QVERIFY2(log[0].endsWith(
                 QStringLiteral("(store graphics %1 x %2 dots)").arg(image.width()).arg(image.height())),
             qPrintable(log[0]));
    QVERIFY2(log[1].endsWith(QStringLiteral("(print the stored graphics)")), qPrintable(log[1]));
    const QImage paper = receipts[0].paper;
    const QRect ink = inkBounds(paper);
    // The border is white, so the ink is the symbol alone, enlarged by the scale in each
    // direction.
    QCOMPARE(ink.width(), qrInk.width() * bx);
    QCOMPARE(ink.height(), qrInk.height() * by);
    // Every dot is traced back to its source by whole-number division: at double width the printed
    // columns 4 and 5 both come from column 2. One wrong dot fails the test and is named.
    for (int y = 0; y < ink.height(); ++y)
        for (int x = 0; x < ink.width(); ++x)
            if (black(paper, ink.left() + x, ink.top() + y) !=
                black(qr, qrInk.left() + x / bx, qrInk.top() + y / by))
                QFAIL(qPrintable(QStringLiteral("dot %1,%2 of the graphics differs").arg(x).arg(y)));
    // At double width alone the modules are oblong, and the reader must still take the symbol.
    QCOMPARE(readBarcodes(paper), QStringList({QStringLiteral("QR-Code:graphics")}));
}

void TestReceiptRenderer::graphicsErrors_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("logLine");
    // 16 dots are 2 bytes a row, so 8 rows make 16 data bytes. All dots are black, so the image
    // leaves ink if it prints.
    QImage square(16, 8, QImage::Format_Grayscale8);
    square.fill(0);
    // The last 7 bytes are the print command. Without them the store is left alone, and the rows
    // below change single bytes of it.
    const QByteArray store = graphicsCommands(square, 1, 1, false).chopped(7);
    QTest::newRow("print with nothing stored")
        << printGraphics << "GS ( L 02 00 30 32 (print the stored graphics) [nothing stored]";
    // Printing uses the stored graphics up, so a second print command finds nothing.
    QTest::newRow("printed once") << graphicsCommands(square, 1, 1, false) + printGraphics
                                  << "GS ( L 02 00 30 32 (print the stored graphics) [nothing stored]";
    // Five bytes of command and length and two of function come first, so byte 7 is the tone.
    QByteArray multiTone = store;
    multiTone[7] = '\x34';
    QTest::newRow("multi-tone")
        << multiTone
        << "GS ( L 1A 00 30 70 34 01 01 31 10 00 08 00 (store graphics 16 x 8 dots) [not "
           "stored: only monochrome graphics (a = 48) are built in]";
    // Byte 8 is the horizontal scale, of which 1 and 2 are accepted.
    QByteArray scale3 = store;
    scale3[8] = '\x03';
    QTest::newRow("scale 3")
        << scale3
        << "GS ( L 1A 00 30 70 30 03 01 31 10 00 08 00 (store graphics 16 x 8 dots) [ignored: "
           "scale must be 1 or 2]";
    // Byte 10 is the colour, after the two scales.
    QByteArray colour2 = store;
    colour2[10] = '\x32';
    QTest::newRow("second colour")
        << colour2
        << "GS ( L 1A 00 30 70 30 01 01 32 10 00 08 00 (store graphics 16 x 8 dots) [not "
           "stored: a one-colour printer has no colour 2]";
    // The announced length drops from 26 to 25 together with the data, so the command is complete
    // in itself: 10 bytes of parameters and 15 of dots where the size needs 16.
    QByteArray shortData = store;
    shortData[3] = '\x19';
    shortData.chop(1);
    QTest::newRow("data shorter than the size") << shortData
                                                << "GS ( L 19 00 30 70 30 01 01 31 10 00 08 00 (store "
                                                   "graphics 16 x 8 dots) [ignored: 15 data bytes, the "
                                                   "graphics need 16]";
    // A function of the graphics command that is recognised and logged but puts nothing on the
    // paper.
    QTest::newRow("NV graphics") << QByteArray("\x1d\x28\x4c\x06\x00\x30\x45\x20\x20\x01\x01", 11)
                                 << "GS ( L 06 00 30 45 20 20 01 01 (graphics function, not printed)";
}

void TestReceiptRenderer::graphicsErrors()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, logLine);
    // A print command follows the bytes of every row, so a store that was taken would leave ink on
    // the paper.
    const auto receipts = printAll(bytes + printGraphics + "\x0a");
    QVERIFY(!receipts.empty());
    // The whole log line must match, command bytes included, so each row proves that its own rule
    // did the refusing.
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(receipts[0].log.join(QLatin1Char('\n'))));
    if (!bytes.startsWith("\x1d\x28\x4c\x1a\x00\x30\x70\x30\x01"))
        QVERIFY(inkBounds(receipts[0].paper).isNull());
}

// With Qt GUI in use this starts a GUI application object, which Qt requires before any font is
// used.
QTEST_MAIN(TestReceiptRenderer)
#include "tst_receiptrenderer.moc"
