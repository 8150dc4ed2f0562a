// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/commandset.h"
#include "printer/commands/tests/decoding.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using qv::printer::CommandDecoder;
using qv::printer::CommandSet;
using qv::printer::EscPosCommand;
using qv::printer::test::accountedBytes;
using qv::printer::test::describeAll;

namespace
{

using Kind = EscPosCommand::Kind;
using Mode = CommandDecoder::CharacterMode;

// Each list element is fed as one chunk, so a test can pass the same bytes whole or split and
// compare the results. The character mode is fixed to International; only the command set varies,
// and it is Star unless a test asks for ESC/POS.
std::vector<EscPosCommand> decode(const QList<QByteArray>& chunks, const CommandSet& set = CommandSet::star())
{
    return qv::printer::test::decodeChunks(chunks, Mode::International, set);
}

// Takes ints because values above 0x7f, such as 0xff, would be a narrowing error in a list of
// signed chars. Bytes are appended one by one, so a 0x00 is kept where a plain string literal
// would end at it.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int v : list)
        b.append(static_cast<char>(v));
    return b;
}

// One example of each Star command, in the order of the list (the commands of raster mode after it).
QList<QByteArray> everyStarCommand()
{
    // theListIsTheTable pairs these with CommandSet::star().list() by index, so a command added to
    // the table needs its example at the same place here. Each example must be one complete
    // command, data included: ESC k 01 00 has a row of 1 byte and 24 rows, hence the 24 bytes
    // appended to it.
    return {bytes({0x00}),
            bytes({0x04}),
            bytes({0x07}),
            bytes({0x09}),
            bytes({0x0a}),
            bytes({0x0b}),
            bytes({0x0c}),
            bytes({0x0d}),
            bytes({0x0f}),
            bytes({0x12}),
            bytes({0x17}),
            bytes({0x18}),
            bytes({0x1a}),
            bytes({0x1b, 0x06, 0x01}),
            bytes({0x1b, 0x07, 0x0b, 0x37}),
            bytes({0x1b, 0x1d, 0x03, 0x01, 0x00, 0x00}),
            bytes({0x1b, 0x1d, 0x41, 0x30, 0x00}),
            bytes({0x1b, 0x1d, 0x50, 0x30}),
            bytes({0x1b, 0x1d, 0x52, 0x18, 0x00}),
            bytes({0x1b, 0x1d, 0x53, 0x01, 0x01, 0x00, 0x02, 0x00, 0x00, 0xff, 0x81}),
            bytes({0x1b, 0x1d, 0x61, 0x01}),
            bytes({0x1b, 0x1d, 0x74, 0x20}),
            bytes({0x1b, 0x1d, 0x78, 0x53, 0x32, 0x03}),
            bytes({0x1b, 0x1d, 0x78, 0x44, 0x02, 0x00, 'A', 'B'}),
            bytes({0x1b, 0x1d, 0x78, 0x50}),
            bytes({0x1b, 0x1d, 0x79, 0x53, 0x32, 0x04}),
            bytes({0x1b, 0x1d, 0x79, 0x44, 0x31, 0x00, 0x02, 0x00, 'Q', 'R'}),
            bytes({0x1b, 0x1d, 0x79, 0x50}),
            bytes({0x1b, 0x1e, 0x46, 0x01}),
            bytes({0x1b, 0x1e, 0x52, 0x01}),
            bytes({0x1b, 0x1e, 0x61, 0x01}),
            bytes({0x1b, 0x20, 0x02}),
            bytes({0x1b, 0x2a, 0x72, 0x41}),
            bytes({0x1b, 0x2d, 0x01}),
            bytes({0x1b, 0x30}),
            bytes({0x1b, 0x34}),
            bytes({0x1b, 0x35}),
            bytes({0x1b, 0x40}),
            bytes({0x1b, 0x44, 0x08, 0x10, 0x00}),
            bytes({0x1b, 0x45}),
            bytes({0x1b, 0x46}),
            bytes({0x1b, 0x4a, 0x10}),
            bytes({0x1b, 0x51, 0x28}),
            bytes({0x1b, 0x52, 0x00}),
            bytes({0x1b, 0x58, 0x01, 0x00, 0x80, 0x00, 0x01}),
            bytes({0x1b, 0x61, 0x02}),
            bytes({0x1b, 0x62, 0x34, 0x32, 0x32, 0x50, 'A', 'B', 0x1e}),
            bytes({0x1b, 0x64, 0x03}),
            bytes({0x1b, 0x69, 0x01, 0x01}),
            QByteArray("\x1b\x6b\x01\x00", 4) + QByteArray(24, '\x80'),
            bytes({0x1b, 0x6c, 0x02}),
            bytes({0x1b, 0x73, 0x30, 0x30}),
            bytes({0x1b, 0x7a, 0x31})};
}

} // namespace

// Two kinds of test: the table-driven ones compare descriptions written out by hand, while the
// last three run over everyStarCommand() and check properties that must hold for each command,
// such as surviving a split. A new command therefore needs an example in that list, and a row of
// its own only for the wording or an edge case.
class TestStarDecoder : public QObject
{
    Q_OBJECT
private slots:
    void decodesStarCommands_data();
    void decodesStarCommands();
    void rasterModeReadsEveryByteAsACommand();
    void namesTheOtherLanguage_data();
    void namesTheOtherLanguage();
    void aQrCodeWithoutItsDataHeaderIsNamed();
    void theListIsTheTable();
    void everyTruncationOfEveryCommand();
    void chunkingDoesNotChangeTheDecoding();
};

// Qt Test calls this before decodesStarCommands because of the _data suffix, and runs that slot
// once for each row.
void TestStarDecoder::decodesStarCommands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    // A literal passed for b is converted up to its first NUL. Rows whose bytes contain 0x00
    // therefore use bytes() or a QByteArray with an explicit length.
    const auto row = [](const char* name, const QByteArray& b, const QStringList& expected) {
        QTest::newRow(name) << b << expected;
    };
    row("initialize and cancel", "\x1b\x40\x18",
        {"ESC @ (initialize)", "CAN (cancel the print data of the line)"});
    // The literal is split because B is a hex digit: written together, \x45B would be read as one
    // escape.
    row("bold",
        "\x1b\x45"
        "B\x1b\x46",
        {"ESC E (bold on)", "TEXT \"B\"", "ESC F (bold off)"});
    row("underline as a digit", "\x1b\x2d\x31", {"ESC - 31 (underline 1 dot)"});
    row("inverse", "\x1b\x34\x1b\x35", {"ESC 4 (inverse on)", "ESC 5 (inverse off)"});
    // The first parameter is the height and the second the width, each one less than the factor:
    // 01 gives height 2 and 02 gives width 3.
    row("size", bytes({0x1b, 0x69, 0x01, 0x02}), {"ESC i 01 02 (width 3, height 2)"});
    // The bad command still takes both its parameters, so neither 07 nor 00 is decoded again as a
    // command of its own.
    row("size out of range", bytes({0x1b, 0x69, 0x07, 0x00}),
        {"malformed ESC i 07 00 (size must be 0 to 5 each way)"});
    row("font", bytes({0x1b, 0x1e, 0x46, 0x02}), {"ESC RS F 02 (font C)"});
    row("alignment", bytes({0x1b, 0x1d, 0x61, 0x02}), {"ESC GS a 02 (right)"});
    // Both distances are sent low byte first: 40 01 is 0x40 + 1 * 256 = 320 dots, and 0C 00 is 12.
    row("absolute and relative", bytes({0x1b, 0x1d, 0x41, 0x40, 0x01, 0x1b, 0x1d, 0x52, 0x0c, 0x00}),
        {"ESC GS A 40 01 (position 320 dots)", "ESC GS R 0C 00 (12 dots to the right)"});
    row("margins in columns", bytes({0x1b, 0x6c, 0x02, 0x1b, 0x51, 0x2a}),
        {"ESC l 02 (left margin 2 columns)", "ESC Q 2A (print area to column 42)"});
    // Star numbers its tables its own way: 4 is PC858 (ESC t 19), 32 WPC1252 (ESC t 16).
    row("code tables", bytes({0x1b, 0x1d, 0x74, 0x04, 0xd5, 0x1b, 0x1d, 0x74, 0x20, 0x80}),
        {"ESC GS t 04 (code table PC858)", "TEXT \"€\"", "ESC GS t 20 (code table WPC1252)", "TEXT \"€\""});
    row("a table not built in", bytes({0x1b, 0x1d, 0x74, 0x02}),
        {"ESC GS t 02 (code table 2, not built in)"});
    // The data has no length; it runs up to the RS (1E), which belongs to the command. The 10
    // bytes are six of header, ABC and the RS.
    row("bar code",
        QByteArray("\x1b\x62\x06\x02\x02\x50"
                   "ABC\x1e",
                   10),
        {"ESC b 06 02 02 50 CODE128 \"ABC\""});
    // Even with an unknown type the data is read to its RS. Otherwise the 1 would show up as
    // printed text after the error.
    row("bar code of no type",
        QByteArray("\x1b\x62\x0f\x02\x02\x50"
                   "1\x1e",
                   8),
        {"malformed ESC b 0F 02 02 50 31 1E (no such bar code type)"});
    row("qr code", bytes({0x1b, 0x1d, 0x79, 0x53, 0x30, 0x02, 0x1b, 0x1d, 0x79, 0x53, 0x31, 0x03, 0x1b,
                          0x1d, 0x79, 0x44, 0x31, 0x00, 0x01, 0x00, 'Q',  0x1b, 0x1d, 0x79, 0x50}),
        {"ESC GS y S 30 02 (QR code model 2)", "ESC GS y S 31 03 (QR code error correction H)",
         "ESC GS y D 31 00 01 00 (QR code store 1 bytes)", "ESC GS y P (QR code print)"});
    // Here the length follows the D directly (01 00), whereas the QR store above has 31 00 between
    // the D and its length.
    row("pdf417",
        bytes({0x1b, 0x1d, 0x78, 0x53, 0x30, 0x01, 0x00, 0x04, 0x1b, 0x1d, 0x78, 0x44, 0x01, 0x00, 'P'}),
        {"ESC GS x S 30 01 00 04 (PDF417 4 columns)", "ESC GS x D 01 00 (PDF417 store 1 bytes)"});
    // A column of 24 dots is 3 bytes, so 2 columns take the 6 bytes that follow the header.
    row("bit image band", bytes({0x1b, 0x58, 0x02, 0x00, 1, 2, 3, 4, 5, 6}),
        {"ESC X 02 00 (bit image, 2 columns of 24 dots)"});
    // Unlike ESC X, the count is in bytes across: 2 bytes make 16 columns, and 24 rows of 2 bytes
    // make the 48 bytes of data.
    row("raster band", QByteArray("\x1b\x6b\x02\x00", 4) + QByteArray(48, '\x01'),
        {"ESC k 02 00 (bit image, 16 columns of 24 dots)"});
    // The width is in bytes and the height in dots: 02 00 is 16 dots across, 01 00 is one row, so
    // 2 * 1 = 2 data bytes follow.
    row("raster image", bytes({0x1b, 0x1d, 0x53, 0x01, 0x02, 0x00, 0x01, 0x00, 0x00, 0xff, 0xff}),
        {"ESC GS S 01 02 00 01 00 00 (raster image 16 x 1 dots)"});
    row("cuts", bytes({0x1b, 0x64, 0x00, 0x1b, 0x64, 0x33}),
        {"ESC d 00 (full cut)", "ESC d 33 (feed and partial cut)"});
    row("no such cut", bytes({0x1b, 0x64, 0x09}), {"malformed ESC d 09 (no such cut mode)"});
    // 07 is read in two ways: after ESC it introduces the pulse times, and alone it is the pulse
    // itself.
    row("drawer", bytes({0x1b, 0x07, 0x0b, 0x37, 0x07}),
        {"ESC BEL 0B 37 (drawer pulse times)", "BEL (drawer 1 pulse (no drawer))"});
    row("line spacing", bytes({0x1b, 0x30, 0x1b, 0x7a, 0x01}),
        {"ESC 0 (line spacing 24 dots)", "ESC z 01 (line spacing 32 dots)"});
    row("status", bytes({0x1b, 0x1e, 0x61, 0x01, 0x1b, 0x06, 0x01, 0x17}),
        {"ESC RS a 01 (automatic status on)", "ESC ACK SOH (automatic status, asked)",
         "ETB (end of job, counted)"});
    row("end of document", bytes({0x1b, 0x1d, 0x03, 0x01, 0x00, 0x00}),
        {"ESC GS ETX 01 00 00 (end of document)"});
    row("page and line mode", bytes({0x1b, 0x1d, 0x50, 0x30, 0x1b, 0x1d, 0x50, 0x31}),
        {"ESC GS P 30 (page mode (0) or line mode (1))", "ESC GS P 31 (page mode (0) or line mode (1))"});
}

void TestStarDecoder::decodesStarCommands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const auto commands = decode({bytes});
    QCOMPARE(describeAll(commands), expected);
    // The descriptions leave out stored data and image bytes, so a decoder that lost some could
    // still match them. The byte count catches that.
    QCOMPARE(accountedBytes(commands), bytes.size());
}

void TestStarDecoder::rasterModeReadsEveryByteAsACommand()
{
    // A receipt as one raster: 'b' starts a row, a feed takes its number in digits up to a NUL, and text
    // reads as text again once raster mode ends.
    const QByteArray job = QByteArray("\x1b*rA\x1b*rP0\x00", 10) + QByteArray("b\x01\x00\xf0", 4) +
                           QByteArray("\x1b*rY24\x00", 7) + "z" + QByteArray("\x1b\x0c\x00", 3) + "\x1b*rB" +
                           "b";
    // The same byte b is read in two ways. In raster mode b 01 00 takes one more byte, F0, as a
    // row of 8 dots, and after ESC * r B it is text. The z shows that raster mode has no text at
    // all: it comes out as unknown 7A.
    QCOMPARE(
        describeAll(decode({job})),
        QStringList({"ESC * r A (raster mode on)", "ESC * r P 30 00 (page length (0: continuous))",
                     "b 01 00 (raster image 8 x 1 dots)", "ESC * r Y 32 34 00 (feed 24 dots)", "unknown 7A",
                     "ESC FF NUL (full cut)", "ESC * r B (raster mode off)", "TEXT \"b\""}));
    // ESC @ leaves raster mode too.
    QCOMPARE(describeAll(decode({QByteArray("\x1b*rA\x1b@b", 7)})),
             QStringList({"ESC * r A (raster mode on)", "ESC @ (initialize)", "TEXT \"b\""}));
}

void TestStarDecoder::namesTheOtherLanguage_data()
{
    // star selects the language the decoder speaks; the bytes of the naming rows belong to the
    // other one.
    QTest::addColumn<bool>("star");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("an ESC/POS cut")
        << true << bytes({0x1d, 0x56, 0x00})
        << QStringList{"unknown 1D 56 00 (GS V 00: an ESC/POS cut; this printer speaks Star)"};
    // The whole command is skipped, its data too: no foot of garbage from an image.
    QTest::newRow("an ESC/POS raster image")
        << true << QByteArray("\x1d\x76\x30\x00\x01\x00\x02\x00\xff\x81", 10) + "A"
        << QStringList{
               "unknown 1D 76 30 00 01 00 02 00 FF 81 (GS v 0 00 01 00 02 00: an ESC/POS raster bit image; "
               "this printer speaks Star)",
               "TEXT \"A\""};
    // This form of GS k has no length and ends at a NUL. The explicit size of 7 keeps that NUL in
    // the input, and the split keeps ABC out of the \x04 escape.
    QTest::newRow("an ESC/POS bar code")
        << true
        << QByteArray("\x1d\x6b\x04"
                      "ABC\x00",
                      7)
        << QStringList{
               "unknown 1D 6B 04 41 42 43 00 (GS k 04 CODE39 \"ABC\": an ESC/POS bar code; this printer "
               "speaks Star)"};
    QTest::newRow("a Star alignment")
        << false << bytes({0x1b, 0x1d, 0x61, 0x01})
        << QStringList{"unknown 1B 1D 61 01 (ESC GS a 01: a Star alignment; this "
                       "printer speaks ESC/POS)"};
    QTest::newRow("a Star qr code print")
        << false << bytes({0x1b, 0x1d, 0x79, 0x50})
        << QStringList{"unknown 1B 1D 79 50 (ESC GS y P: a Star QR code print; "
                       "this printer speaks ESC/POS)"};
    // What neither language knows stays a plain unknown, and a lone control byte is not named.
    QTest::newRow("neither") << true << bytes({0x1d, 0xee}) << QStringList{"unknown 1D", "TEXT \"\xce\xb5\""};
    // 17 is ETB, a whole command in the Star set, yet under ESC/POS it gets no hint.
    QTest::newRow("a lone byte") << false << bytes({0x17}) << QStringList{"unknown 17"};
}

void TestStarDecoder::namesTheOtherLanguage()
{
    QFETCH(bool, star);
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const auto commands = decode({bytes}, star ? CommandSet::star() : CommandSet::escPos());
    QCOMPARE(describeAll(commands), expected);
    QCOMPARE(accountedBytes(commands), bytes.size());
    // However well the command is recognised, its kind must stay Unknown. Only the first one is
    // checked, since some rows have text after it.
    QCOMPARE(commands.front().kind, Kind::Unknown);
}

void TestStarDecoder::aQrCodeWithoutItsDataHeaderIsNamed()
{
    // As one Node library sends a Star QR code: model, level and cell, then the length and the data without
    // ESC GS y D 1 0, then the print.
    const QByteArray settings = bytes({0x1b, 0x1d, 0x79, 0x53, 0x30, 0x02, 0x1b, 0x1d, 0x79, 0x53, 0x31, 0x01,
                                       0x1b, 0x1d, 0x79, 0x53, 0x32, 0x04});
    const QByteArray print = bytes({0x1b, 0x1d, 0x79, 0x50});
    const auto broken = decode({settings +
                                QByteArray("\x05\x00"
                                           "HELLO\x0a",
                                           8) +
                                print});
    // The fault shows only at the print command, which finds no stored data, so that last command
    // carries the diagnosis. How the stray bytes before it decode is not checked here.
    QCOMPARE(broken.back().kind, Kind::Malformed);
    QCOMPARE(
        broken.back().describe(),
        QStringLiteral("malformed ESC GS y P (no QR code data stored: the 5 bytes after the settings came "
                       "without ESC GS y D 1 0 nL nH before them and were printed as text)"));
    // Sent whole, it is no fault; a second print of the data stored is none either.
    const QByteArray store = bytes({0x1b, 0x1d, 0x79, 0x44, 0x31, 0x00, 0x05, 0x00, 'H', 'E', 'L', 'L', 'O'});
    const auto whole = decode({settings + store + print + "text" + print});
    QCOMPARE(whole.back().kind, Kind::TwoDimensionCode);
    // The list ends with print, text, print, so the third from the end is the first print.
    // Checking both shows that printing does not use up the stored data.
    QCOMPARE(whole.at(whole.size() - 3).kind, Kind::TwoDimensionCode);
}

void TestStarDecoder::theListIsTheTable()
{
    const QStringList list = CommandSet::star().list();
    const QList<QByteArray> examples = everyStarCommand();
    // Must come before the loop, which indexes examples by the position in list.
    QCOMPARE(list.size(), examples.size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const auto commands = decode({examples[i]});
        // More than one command would mean that the example is longer than the decoder takes, with
        // its tail read as something else.
        QVERIFY2(commands.size() == 1,
                 qPrintable(list[i] + QStringLiteral(": ") + describeAll(commands).join(" | ")));
        const Kind kind = commands[0].kind;
        QVERIFY2(kind != Kind::Unknown && kind != Kind::Malformed && kind != Kind::Truncated,
                 qPrintable(list[i]));
        // Skips the first 11 characters of the entry and takes the word up to the next space,
        // which must open the description. The test thus depends on the column layout of list().
        const QString mnemonic = list[i].mid(11).section(QLatin1Char(' '), 0, 0);
        QVERIFY2(commands[0].describe().startsWith(mnemonic),
                 qPrintable(commands[0].describe() + " / " + list[i]));
    }
}

void TestStarDecoder::everyTruncationOfEveryCommand()
{
    for (const QByteArray& example : everyStarCommand()) {
        // Cuts run from 1 to size - 1, so both parts always hold a byte. The 28 bytes of ESC k
        // give 27 cuts, and one-byte commands give none.
        for (qsizetype cut = 1; cut < example.size(); ++cut) {
            const QByteArray head = example.left(cut);
            const auto commands = decode({head});
            const QString where =
                QStringLiteral("%1 cut at %2").arg(QString::fromLatin1(example.toHex(' '))).arg(cut);
            QVERIFY2(!commands.empty() && commands.back().kind == Kind::Truncated, qPrintable(where));
            QVERIFY2(accountedBytes(commands) == head.size(), qPrintable(where));
            // With the rest arriving as a second chunk, the decoder must resume where it stopped
            // and give the same result as for the unsplit command.
            QVERIFY2(decode({head, example.mid(cut)}) == decode({example}), qPrintable(where));
        }
    }
}

void TestStarDecoder::chunkingDoesNotChangeTheDecoding()
{
    // Star commands, ESC/POS commands and text in random order, split anywhere: the same commands.
    QList<QByteArray> pieces = everyStarCommand();
    pieces << QByteArray("\x1d\x56\x41\x03", 4)
           << QByteArray("\x1d\x6b\x04"
                         "12\x00",
                         6)
           << "text" << QByteArray("\x1b*rAb\x01\x00\x0f\x1b*rY8\x00\x1b*rB", 19);
    // The seeds are fixed, so a failure repeats on every run and the seed in its message is enough
    // to rebuild the stream.
    for (quint32 seed = 1; seed <= 50; ++seed) {
        QRandomGenerator rng(seed);
        QByteArray stream;
        for (int i = 0; i < 40; ++i)
            stream += pieces.at(rng.bounded(pieces.size()));
        QList<QByteArray> chunks;
        for (qsizetype at = 0; at < stream.size();) {
            // Between 1 and 7 bytes, capped at what is left: a draw of 6 with 3 bytes remaining
            // gives 3. It is never 0, so the loop ends. ESC k, at 28 bytes, is spread over at
            // least four chunks.
            const qsizetype length = std::min<qsizetype>(1 + rng.bounded(7), stream.size() - at);
            chunks << stream.mid(at, length);
            at += length;
        }
        // The unsplit decoding is the reference, since no expected list could be written down: a
        // random piece may switch raster mode on and change how the pieces after it read.
        const auto whole = decode({stream});
        QCOMPARE(accountedBytes(whole), stream.size());
        QVERIFY2(decode(chunks) == whole, qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

// Supplies a main() with a QCoreApplication, so the tests run without a display.
QTEST_GUILESS_MAIN(TestStarDecoder)
#include "tst_stardecoder.moc"
