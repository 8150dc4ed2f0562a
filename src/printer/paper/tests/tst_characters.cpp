// printer
#include "printer/commands/codetable.h"
#include "printer/paper/bitmapfont.h"
#include "printer/paper/receiptprinter.h"
#include "printer/paper/receiptrenderer.h"

// Qt
#include <QTest>

// system
#include <iconv.h>

using qv::printer::BitmapFont;
using qv::printer::CodeTable;
using qv::printer::PrinterModel;
using qv::printer::ReceiptPrinter;
using qv::printer::ReceiptRenderer;

namespace
{

// What iconv reads for one byte of `encoding`: the character, or U+FFFD where iconv has none (or only a
// control character) for it.
char32_t iconvCharacter(const char* encoding, unsigned char byte)
{
    // UTF-32LE, unlike plain UTF-32, makes iconv write no byte order mark, so one character is
    // exactly four bytes of output.
    iconv_t cd = iconv_open("UTF-32LE", encoding);
    if (cd == iconv_t(-1))
        return 0;
    char in[1] = {static_cast<char>(byte)};
    // Room for two characters: a byte that gave more than one would leave outLeft at something
    // other than 4 and be turned away below.
    char out[8] = {};
    char* inp = in;
    char* outp = out;
    size_t inLeft = 1, outLeft = sizeof out;
    const size_t done = iconv(cd, &inp, &inLeft, &outp, &outLeft);
    iconv_close(cd);
    // A byte that only starts a longer sequence, such as 81 in SHIFT_JIS, fails here as an
    // incomplete one and counts as no character.
    if (done == size_t(-1) || outLeft != sizeof out - 4)
        return U'\uFFFD';
    // Put together byte by byte, so the result does not depend on the machine's byte order: AC 20
    // 00 gives U+20AC. The fourth byte is zero for any Unicode character and is left out.
    const char32_t c = static_cast<unsigned char>(out[0]) | static_cast<unsigned char>(out[1]) << 8 |
                       static_cast<unsigned char>(out[2]) << 16;
    return c < 0x20 || (c >= 0x7F && c < 0xA0) ? U'\uFFFD' : c;
}

QString text(const std::vector<char32_t>& characters)
{
    return QString::fromUcs4(characters.data(), static_cast<qsizetype>(characters.size()));
}

std::vector<qv::printer::Receipt>
printAll(const QByteArray& bytes, ReceiptPrinter::CharacterMode mode = ReceiptPrinter::CharacterMode::Korean)
{
    ReceiptPrinter printer;
    // Set before the first byte arrives, so that the whole job is read in this start mode.
    printer.setStartMode(mode);
    (void)printer.receive(bytes);
    (void)printer.finish();
    return printer.takeReceipts();
}

// The first dot where a line of `characters` in Font A, standing at the top left of the print area, is not
// what the paper shows, or an empty string.
QString firstDifference(const QImage& paper, int top, const std::vector<char32_t>& characters)
{
    // Font A is what the renderer's state starts with, and the bytes compared here never select
    // another font.
    const BitmapFont& font = BitmapFont::face(BitmapFont::Face::A);
    for (size_t i = 0; i < characters.size(); ++i)
        for (int y = 0; y < font.height(); ++y)
            for (int x = 0; x < font.width(); ++x) {
                // Cells stand side by side from the left edge of the print area. With a margin of
                // 32 and cells 12 wide, dot 5 of character 2 is at 32 + 24 + 5 = 61.
                const int px = PrinterModel::standard().sideMargin() + static_cast<int>(i) * font.width() + x;
                const bool printed = qGray(paper.pixel(px, top + y)) < 128;
                if (printed != font.dot(characters[i], x, y))
                    return QStringLiteral("U+%1 (character %2), dot %3,%4")
                        .arg(uint(characters[i]), 4, 16, QLatin1Char('0'))
                        .arg(i)
                        .arg(x)
                        .arg(y);
            }
    // Only the cells of the given characters were compared; ink to the right of the last one or
    // below the font's height would go unnoticed.
    return QString();
}

// ESC t n and the encoding iconv knows the table by.
struct Table {
    int number;
    const char* iconv;
};

} // namespace

// Checks text with two references: iconv for which character a byte means, and BitmapFont for the
// dots that character has. As the renderer draws from the same BitmapFont, the dot comparison
// proves the choice of character and its place on the paper, not the shape of the glyphs.
class TestCharacters : public QObject
{
    Q_OBJECT
private slots:
    void tablePrintsItsCharactersAsIconvReadsThem_data();
    void tablePrintsItsCharactersAsIconvReadsThem();
    void everyTableCharacterIsInBothFonts();
    void everyKsX1001CharacterIsInTheHangulFont();
    void startModeDecidesHowTextReads_data();
    void startModeDecidesHowTextReads();
    void unknownTableKeepsTheOneBefore();
};

void TestCharacters::tablePrintsItsCharactersAsIconvReadsThem_data()
{
    QTest::addColumn<int>("number");
    QTest::addColumn<QByteArray>("encoding");
    const Table tables[] = {{0, "CP437"},   {1, "SHIFT_JIS"},   {2, "CP850"},       {3, "CP860"},
                            {4, "CP863"},   {5, "CP865"},       {11, "CP851"},      {13, "CP857"},
                            {14, "CP737"},  {15, "ISO-8859-7"}, {16, "CP1252"},     {17, "CP866"},
                            {18, "CP852"},  {19, "CP858"},      {33, "CP775"},      {34, "CP855"},
                            {35, "CP861"},  {38, "CP869"},      {39, "ISO-8859-2"}, {40, "ISO-8859-15"},
                            {44, "CP1125"}, {45, "CP1250"},     {46, "CP1251"},     {47, "CP1253"},
                            {48, "CP1254"}, {51, "CP1257"},     {53, "RK1048"}};
    for (const Table& t : tables)
        QTest::newRow(t.iconv) << t.number << QByteArray(t.iconv);
}

void TestCharacters::tablePrintsItsCharactersAsIconvReadsThem()
{
    QFETCH(int, number);
    QFETCH(QByteArray, encoding);
    // The upper half in four lines of 32 bytes, Korean mode left first.
    QByteArray bytes("\x1c\x2e\x1b\x74");
    // Appended as a char rather than written in the literal, since table 0 needs a zero byte and
    // that would end a C string.
    bytes += char(number);
    std::vector<std::vector<char32_t>> lines(4);
    for (int b = 0x80; b < 0x100; ++b) {
        bytes += char(b);
        // Printers' PC857 has the euro at D5, where iconv's CP857 has nothing.
        const bool euro = number == 13 && b == 0xD5;
        // Each line takes 32 bytes: D5 is 85 past 80, and 85 / 32 = 2 puts it in the third line.
        lines[(b - 0x80) / 32].push_back(
            euro ? U'\u20AC' : iconvCharacter(encoding.constData(), static_cast<unsigned char>(b)));
        // True at 9F, BF, DF and FF, so each line is printed after its 32nd character. At 12 dots
        // each they take 384 of the 576 dots, and no line wraps by itself.
        if (b % 32 == 31)
            bytes += '\x0a';
    }
    const auto receipts = printAll(bytes);
    QCOMPARE(receipts.size(), size_t(1));
    const QStringList& log = receipts[0].log;
    QVERIFY2(!log.value(1).contains(QStringLiteral("not built in")), qPrintable(log.value(1)));
    for (int line = 0; line < 4; ++line) {
        // The log opens with FS . and ESC t, then alternates text and line feed, which puts the
        // texts at 2, 4, 6 and 8. value() gives an empty string past the end, so a short log fails
        // the comparison instead of reading out of range.
        QCOMPARE(log.value(2 + 2 * line), QStringLiteral("TEXT \"%1\"").arg(text(lines[line])));
        const QString difference = firstDifference(
            receipts[0].paper, ReceiptRenderer::TopMargin + line * ReceiptRenderer::DefaultLineSpacing,
            lines[line]);
        QVERIFY2(difference.isEmpty(), qPrintable(QStringLiteral("line %1: %2").arg(line).arg(difference)));
    }
}

void TestCharacters::everyTableCharacterIsInBothFonts()
{
    // A character of a table that a font lacked would print as U+FFFD.
    for (const CodeTable& table : CodeTable::all())
        for (int i = 0; i < 128; ++i) {
            const char32_t c = table.upper[i];
            for (auto face : {BitmapFont::Face::A, BitmapFont::Face::B})
                QVERIFY2(BitmapFont::face(face).has(c),
                         qPrintable(QStringLiteral("%1 byte %2: U+%3 in font %4")
                                        .arg(QString::fromLatin1(table.name))
                                        .arg(0x80 + i, 2, 16)
                                        .arg(uint(c), 4, 16, QLatin1Char('0'))
                                        .arg(face == BitmapFont::Face::A ? 'A' : 'B')));
        }
    // The tables hold only bytes from 80 up; the printable ASCII below them is checked here.
    for (char32_t c = 0x20; c < 0x7F; ++c) {
        QVERIFY(BitmapFont::face(BitmapFont::Face::A).has(c));
        QVERIFY(BitmapFont::face(BitmapFont::Face::B).has(c));
    }
}

void TestCharacters::everyKsX1001CharacterIsInTheHangulFont()
{
    const BitmapFont& hangul = BitmapFont::face(BitmapFont::Face::Hangul);
    QCOMPARE(hangul.width(), 24);
    QCOMPARE(hangul.height(), 24);
    // One descriptor serves every pair, because EUC-KR carries no state from one character to the
    // next.
    iconv_t cd = iconv_open("UTF-32LE", "EUC-KR");
    QVERIFY(cd != iconv_t(-1));
    int syllables = 0, characters = 0;
    for (int lead = 0xA1; lead <= 0xFE; ++lead)
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            char in[2] = {static_cast<char>(lead), static_cast<char>(trail)};
            char32_t out = 0;
            char* inp = in;
            char* outp = reinterpret_cast<char*>(&out);
            size_t inLeft = 2, outLeft = 4;
            if (iconv(cd, &inp, &inLeft, &outp, &outLeft) == size_t(-1) || outLeft != 0)
                continue;
            // Counted before the exception below, so the totals describe what iconv knows and not
            // what the font has.
            ++characters;
            syllables += out >= 0xAC00 && out <= 0xD7A3;
            // The font predates the three characters KS X 1001 gained in 1998 (the euro, the registered
            // sign and the Korean postal mark): they print as its box.
            if (lead == 0xA2 && trail >= 0xE6 && trail <= 0xE8)
                continue;
            QVERIFY2(
                hangul.has(out),
                qPrintable(
                    QStringLiteral("%1%2: U+%3").arg(lead, 2, 16).arg(trail, 2, 16).arg(uint(out), 4, 16)));
        }
    iconv_close(cd);
    // The counts guard the loop itself: were iconv to refuse the pairs, every one would be skipped
    // and the font checks would pass without having run.
    QCOMPARE(syllables, 2350);
    QVERIFY2(characters > 8000, qPrintable(QString::number(characters)));
    // A syllable beyond KS X 1001 (똠 is CP949's) prints as the font's box, not as nothing.
    QVERIFY(!hangul.has(U'\uB620'));
    for (int y = 0; y < 24; ++y)
        for (int x = 0; x < 24; ++x)
            QCOMPARE(hangul.dot(U'\uB620', x, y), hangul.dot(U'\uFFFD', x, y));
    // Two blank glyphs would also have compared equal above; a black dot here shows that the box
    // is really drawn.
    QVERIFY(hangul.dot(U'\uFFFD', 2, 2));
}

void TestCharacters::startModeDecidesHowTextReads_data()
{
    QTest::addColumn<bool>("international");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("texts");
    // The literal is split because a hex escape takes every hex digit that follows: in one piece,
    // \x10 would run on into the "Caf".
    const QByteArray cafe("\x1b\x74\x10"
                          "Caf\xe9 cr\xe8me\x0a");
    // E9 and E8 would be lead bytes in Korean mode, but a space and an "m" cannot follow them.
    // Each prints as U+FFFD, and the character after it is kept.
    QTest::newRow("korean, as at power-on") << false << cafe << QStringList({"Caf\uFFFD cr\uFFFDme"});
    QTest::newRow("international") << true << cafe << QStringList({"Café crème"});
    // ESC @ goes back to the start mode, whichever it is; FS & and FS . switch within a job.
    QTest::newRow("international after ESC @")
        << true << QByteArray("\x1c\x26\x1b@\x1b\x74\x13\xd5\x0a") << QStringList({"€"});
    // FS . leaves Korean mode and ESC @ must bring it back, or B0 A1 would read as two characters
    // of a code table.
    QTest::newRow("korean after ESC @")
        << false << QByteArray("\x1c\x2e\x1b@\xb0\xa1\x0a") << QStringList({"가"});
    QTest::newRow("FS & in international mode")
        << true << QByteArray("\x1c\x26\xb0\xa1\x0a") << QStringList({"가"});
}

void TestCharacters::startModeDecidesHowTextReads()
{
    QFETCH(bool, international);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, texts);
    const auto receipts = printAll(bytes, international ? ReceiptPrinter::CharacterMode::International
                                                        : ReceiptPrinter::CharacterMode::Korean);
    QCOMPARE(receipts.size(), size_t(1));
    QStringList got;
    // The log quotes the text: mid(6) drops TEXT, the space and the opening quote, and chopped(1)
    // the closing one.
    for (const QString& line : receipts[0].log)
        if (line.startsWith(QStringLiteral("TEXT ")))
            got << line.mid(6).chopped(1);
    QCOMPARE(got, texts);
}

void TestCharacters::unknownTableKeepsTheOneBefore()
{
    // Table 16 is selected first, then 63 hex, which is 99. Byte 80 is the euro in table 16, so
    // the text shows that the refused selection changed nothing.
    const auto receipts = printAll("\x1c\x2e\x1b\x74\x10\x1b\x74\x63\x80\x0a");
    QCOMPARE(receipts.size(), size_t(1));
    QCOMPARE(receipts[0].log.value(2),
             QStringLiteral("ESC t 63 (code table 99) [table not built in: WPC1252 kept]"));
    QCOMPARE(receipts[0].log.value(3), QStringLiteral("TEXT \"€\""));
}

// The guiless main creates no QGuiApplication, so the tests need no display; QImage works without
// one.
QTEST_GUILESS_MAIN(TestCharacters)
#include "tst_characters.moc"
