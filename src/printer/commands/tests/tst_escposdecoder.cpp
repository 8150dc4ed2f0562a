// platform
#include "platform/codepage.h"

// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/tests/decoding.h"
#include "printer/commands/tests/testpagelog.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using qv::printer::CommandDecoder;
using qv::printer::EscPosCommand;
using qv::printer::test::accountedBytes;
using qv::printer::test::decodeChunks;
using qv::printer::test::describeAll;

namespace
{

// Feeds everything as one chunk, in the Korean mode and with the ESC/POS set that decodeChunks
// takes by default. The other tests use this result as the reference for chunked decoding.
std::vector<EscPosCommand> decodeWhole(const QByteArray& bytes)
{
    return decodeChunks({bytes});
}

// The literals here are UTF-8, but the decoder reads Korean text as double-byte code page text, so
// they are converted before they are fed.
QByteArray ansi(const char* utf8)
{
    return qv::codepage::toAnsi(QString::fromUtf8(utf8));
}

// The test page of the tool's "Test" menu item, as the list of its writes: each quoted text and each
// byte is a write of its own.
QList<QByteArray> testPageWrites(const char* portWord)
{
    QList<QByteArray> w;
    const auto text = [&](const QByteArray& t) { w << t; };
    const auto bytes = [&](std::initializer_list<int> list) {
        // One chunk a byte: ESC ! 01 reaches the decoder in three feeds, so it has to keep the
        // unfinished command from one feed to the next.
        for (int b : list)
            w << QByteArray(1, static_cast<char>(b));
    };
    text(ansi(portWord) + ansi("중입니다"));
    bytes({0x0a});
    text("12");
    bytes({0x1b, 0x21, 0x01});
    text("34");
    bytes({0x1b, 0x21, 0x10});
    text("56");
    bytes({0x1b, 0x21, 0x20});
    text("78");
    bytes({0x1b, 0x21, 0x80});
    text("90");
    bytes({0x0a});
    // The ESC and the @ come from different writes but make one command. An ESC at the end of a
    // chunk must therefore wait, and the @ must not be taken as text.
    bytes({0x1b});
    text("@");
    text("12345");
    bytes({0x1d, 0x42, 0x01});
    text("ABCD");
    bytes({0x1d, 0x42, 0x00});
    text("67890");
    bytes({0x0a});
    bytes({0x1b});
    text("@");
    text("CODE 39 Test");
    bytes({0x0a, 0x0a});
    // GS k 04 starts a bar code without a length, so the digits of the next write are its data and
    // not text.
    bytes({0x1d, 0x48, 0x02, 0x1d, 0x6b, 0x04});
    text("123456789");
    // The first NUL ends the bar code; the other two are outside any command and decode as NUL
    // each.
    bytes({0x00, 0x00, 0x00});
    text(ansi(portWord) + ansi(" 테스트 OK"));
    bytes({0x0a, 0x0a});
    return w;
}

// A random stream of commands, with a share of garbage, for the chunking oracle.
QByteArray randomStream(QRandomGenerator& rng, int pieces)
{
    // The samples mix whole commands with awkward pieces: a lone lead byte B0, the unknown 1B FF,
    // a bar code ended by a line feed. The last one is an FS q header that announces 1 x 1 x 8
    // data bytes and brings none, so it takes the next 8 bytes of the stream, whatever they are.
    static const QList<QByteArray> samples = {QByteArray("\x1b\x40", 2),
                                              QByteArray("\x1b\x21\x31", 3),
                                              QByteArray("\x1d\x42\x01", 3),
                                              QByteArray("\x1d\x6b\x04"
                                                         "123\x00",
                                                         7),
                                              QByteArray("\x1d\x6b\x49\x05{B123", 9),
                                              QByteArray("\x10\x04\x01", 3),
                                              QByteArray("\x1d\x56\x41\x03", 4),
                                              QByteArray("\x1b\x44\x08\x10\x00", 5),
                                              QByteArray("\x1d\x76\x30\x00\x01\x00\x02\x00\xff\x81", 10),
                                              QByteArray("\x1b\x2a\x00\x02\x00\x81\x42", 7),
                                              QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x03", 8),
                                              QByteArray("\x1b\x26\x03\x41\x41\x01\x01\x02\x03", 9),
                                              QByteArray("\x1d\x38\x4c\x02\x00\x00\x00\x30\x45", 9),
                                              QByteArray("\x0a"),
                                              QByteArray("\x00", 1),
                                              ansi("한글 텍스트"),
                                              QByteArray("plain text "),
                                              QByteArray("\xb0", 1),
                                              QByteArray("\x1b\xff", 2),
                                              QByteArray("\x1d\x6b\x04"
                                                         "12\x0a",
                                                         6),
                                              QByteArray("\x1c\x71\x01\x01\x00\x01\x00", 7)};
    QByteArray stream;
    for (int i = 0; i < pieces; ++i) {
        // About one piece in four is garbage. The upper bound of bounded() is exclusive, so it is
        // 1 to 7 random bytes long.
        if (rng.bounded(4) == 0) {
            const int n = rng.bounded(1, 8);
            for (int k = 0; k < n; ++k)
                stream.append(static_cast<char>(rng.bounded(256)));
        } else {
            stream.append(samples[rng.bounded(static_cast<int>(samples.size()))]);
        }
    }
    return stream;
}

// One whole example of every command in the decoder's table, in the table's order.
const QList<QByteArray>& everyCommand()
{
    // theListIsTheTable pairs these with the table by index, so a new row in the table needs its
    // example at the same place. Each example must be exactly one complete command, data included.
    // Literals are split where a hex digit follows an escape, as "\x1b" "2", because \x1b2 would
    // be read as a single escape; those with a NUL give their length.
    static const QList<QByteArray> examples = {
        QByteArray("\x00", 1),
        "\x09",
        "\x0a",
        "\x0c",
        "\x0d",
        "\x18",
        "\x10\x04\x01",
        "\x10\x05\x01",
        QByteArray("\x10\x14\x01\x00\x05", 5),
        "\x10\x14\x02\x01\x08",
        "\x10\x14\x07\x01",
        "\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08",
        "\x1b\x0c",
        "\x1b\x20\x02",
        "\x1b!\x08",
        QByteArray("\x1b$\x10\x00", 4),
        "\x1b%\x01",
        "\x1b&\x03\x41\x41\x01\x01\x02\x03",
        QByteArray("\x1b*\x00\x02\x00\xff\x81", 7),
        "\x1b-\x01",
        "\x1b"
        "2",
        "\x1b"
        "3\x40",
        "\x1b=\x01",
        "\x1b?\x41",
        "\x1b@",
        QByteArray("\x1b"
                   "D\x08\x10\x00",
                   5),
        "\x1b"
        "E\x01",
        "\x1b"
        "G\x01",
        "\x1b"
        "J\x10",
        "\x1b"
        "K\x10",
        "\x1b"
        "L",
        "\x1b"
        "M\x01",
        QByteArray("\x1bR\x00", 3),
        "\x1bS",
        QByteArray("\x1bT\x00", 3),
        "\x1bV\x01",
        QByteArray("\x1bW\x00\x00\x00\x00\x40\x02\x00\x04", 10),
        QByteArray("\x1b\\\x10\x00", 4),
        "\x1b"
        "a\x01",
        QByteArray("\x1b"
                   "c3\x00",
                   4),
        QByteArray("\x1b"
                   "c4\x00",
                   4),
        QByteArray("\x1b"
                   "c5\x00",
                   4),
        "\x1b"
        "d\x02",
        "\x1b"
        "e\x01",
        "\x1bi",
        "\x1bm",
        QByteArray("\x1bp\x00\x19\xfa", 5),
        QByteArray("\x1br\x00", 3),
        QByteArray("\x1bt\x00", 3),
        QByteArray("\x1bu\x00", 3),
        "\x1bv",
        "\x1b{\x01",
        QByteArray("\x1c!\x00", 3),
        "\x1c&",
        QByteArray("\x1c(A\x02\x00\x30\x30", 7),
        "\x1c-\x01",
        "\x1c.",
        "\x1c"
        "2\xa1\xa1" +
            QByteArray(72, '\x55'),
        QByteArray("\x1c"
                   "C\x00",
                   3),
        QByteArray("\x1cS\x00\x00", 4),
        "\x1cW\x01",
        QByteArray("\x1cp\x01\x00", 4),
        QByteArray("\x1cq\x01\x01\x00\x01\x00", 7) + QByteArray(8, '\x55'),
        "\x1d!\x11",
        QByteArray("\x1d$\x00\x00", 4),
        QByteArray("\x1d(k\x03\x00\x31\x43\x04", 8),
        QByteArray("\x1d(L\x02\x00\x30\x32", 7),
        QByteArray("\x1d(E\x03\x00\x01\x02\x03", 8),
        "\x1d*\x01\x01" + QByteArray(8, '\x55'),
        QByteArray("\x1d/\x00", 3),
        QByteArray("\x1d"
                   "8L\x02\x00\x00\x00\x30\x30",
                   9),
        QByteArray("\x1d"
                   "8D\x01\x00\x00\x00\x00",
                   8),
        "\x1d:",
        "\x1d"
        "B\x01",
        QByteArray("\x1d"
                   "C0\x00\x00",
                   5),
        QByteArray("\x1d"
                   "C1\x01\x00\x09\x00\x01\x00",
                   9),
        QByteArray("\x1d"
                   "C2\x01\x00",
                   5),
        "\x1d"
        "E\x01",
        "\x1dH\x02",
        "\x1dI\x01",
        QByteArray("\x1dL\x10\x00", 4),
        QByteArray("\x1dP\x00\x00", 4),
        QByteArray("\x1dT\x00", 3),
        "\x1dV\x42\x10",
        QByteArray("\x1dW\x00\x01", 4),
        QByteArray("\x1d\\\x10\x00", 4),
        QByteArray("\x1d^\x01\x00\x00", 5),
        "\x1d"
        "a\x0f",
        "\x1d"
        "b\x01",
        "\x1d"
        "c",
        "\x1d"
        "f\x01",
        QByteArray("\x1dg0\x00\x14\x00", 6).left(5),
        QByteArray("\x1dg2\x00\x14\x00", 6).left(5),
        "\x1dh\x50",
        QByteArray("\x1dj\x00", 3),
        QByteArray("\x1dk\x04"
                   "12\x00",
                   6),
        "\x1dr\x01",
        QByteArray("\x1dv0\x00\x01\x00\x01\x00\xff", 9),
        "\x1dw\x02",
        QByteArray("\x1dz0\x00\x00", 5),
    };
    return examples;
}

QByteArray prefixBytes(const QString& listLine)
{
    // The hex bytes end at the first double blank: "1B 42      ESC B n" gives 1B 42. This needs at
    // least two blanks after the last selecting byte in each line of the list.
    QByteArray bytes;
    for (const QString& hex :
         listLine.section(QStringLiteral("  "), 0, 0).split(QLatin1Char(' '), Qt::SkipEmptyParts))
        bytes += static_cast<char>(hex.toInt(nullptr, 16));
    return bytes;
}

} // namespace

// Tests the ESC/POS decoder in two ways. The data-driven tests compare log lines with expected
// ones, command by command. The others check rules that hold for whole streams: no byte is lost,
// the chunk borders do not matter, and the table, its printed list and the examples agree.
class TestEscPosDecoder : public QObject
{
    Q_OBJECT
private slots:
    void decodesCommands_data();
    void decodesCommands();
    void decodesTheTestPage_data();
    void decodesTheTestPage();
    void rejectsMalformedAndTruncated_data();
    void rejectsMalformedAndTruncated();
    void skipsLargeDataUnread();
    void pauseHandsOutTextButKeepsPartialCommand();
    void longTextComesInPiecesWithoutSplittingACharacter();
    void everyLeadingByteIsAccountedFor();
    void chunkingDoesNotChangeTheDecoding();
    void theListIsTheTable();
    void everyTruncationOfEveryCommand();
};

void TestEscPosDecoder::decodesCommands_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    // Bytes given as a plain literal end at the first NUL, so rows with a 00 in them pass a
    // QByteArray with its length.
    const auto row = [](const char* name, const QByteArray& bytes, const QStringList& expected) {
        QTest::newRow(name) << bytes << expected;
    };
    row("text and line feed", "AB\x0a", {"TEXT \"AB\"", "LF"});
    row("cp949 text", ansi("시리얼 통신") + "\x0d\x0a", {"TEXT \"시리얼 통신\"", "CR", "LF"});
    // Quotes and backslashes inside the text are escaped in the log, so the closing quote of a
    // TEXT line can be told from one in the data.
    row("quotes escaped", "say \"hi\"\\", {"TEXT \"say \\\"hi\\\"\\\\\""});
    row("initialize", "\x1b\x40", {"ESC @ (initialize)"});
    row("print mode font B", "\x1b\x21\x01", {"ESC ! 01 (font B)"});
    row("print mode none", QByteArray("\x1b\x21\x00", 3), {"ESC ! 00 (font A)"});
    // The parameter is a set of bits, logged from the lowest up: B8 is 08 emphasized + 10 double
    // height + 20 double width + 80 underline. Bit 01, font B, is not set.
    row("print mode combined", "\x1b\x21\xb8",
        {"ESC ! B8 (emphasized, double height, double width, underline)"});
    row("emphasized", "\x1b\x45\x01", {"ESC E 01 (emphasized on)"});
    row("underline 2", "\x1b\x2d\x02", {"ESC - 02 (underline 2 dots)"});
    // The digit character counts like the number: 31 is the character 1 and means the same as 01.
    row("underline ascii", "\x1b\x2d\x31", {"ESC - 31 (underline 1 dot)"});
    row("justification", "\x1b\x61\x01", {"ESC a 01 (centre)"});
    row("feed lines", "\x1b\x64\x03", {"ESC d 03 (print and feed 3 lines)"});
    row("feed dots", "\x1b\x4a\x18", {"ESC J 18 (print and feed 24 dots)"});
    row("line spacing", "\x1b\x33\x1e\x1b\x32",
        {"ESC 3 1E (line spacing 30 dots)", "ESC 2 (default line spacing)"});
    // Each half of the byte holds a scale less one, so 11 means 2 and 2.
    row("character size", "\x1d\x21\x11", {"GS ! 11 (width 2, height 2)"});
    row("reverse", QByteArray("\x1d\x42\x01\x1d\x42\x00", 6),
        {"GS B 01 (reverse on)", "GS B 00 (reverse off)"});
    row("hri position", "\x1d\x48\x02", {"GS H 02 (HRI below)"});
    row("bar code height and width", "\x1d\x68\x50\x1d\x77\x03",
        {"GS h 50 (bar code height 80 dots)", "GS w 03 (module width 3 dots)"});
    row("code39 nul form",
        QByteArray("\x1d\x6b\x04"
                   "123456789\x00",
                   13),
        {"GS k 04 CODE39 \"123456789\""});
    row("code39 length form",
        "\x1d\x6b\x45\x03"
        "ABC",
        {"GS k 45 03 CODE39 \"ABC\""});
    row("code128 binary data", QByteArray("\x1d\x6b\x49\x04{C\x0c\x01", 8),
        {"GS k 49 04 CODE128 \"{C\\x0C\\x01\""});
    // The length form counts its data, so the 00 is the third data byte here. In the form that
    // ends with a NUL it would close the bar code.
    row("length form holds a nul", QByteArray("\x1d\x6b\x49\x03{A\x00", 7),
        {"GS k 49 03 CODE128 \"{A\\x00\""});
    row("ean13",
        QByteArray("\x1d\x6b\x02"
                   "490123456789\x00",
                   16),
        {"GS k 02 EAN13 \"490123456789\""});
    row("full cut", QByteArray("\x1d\x56\x00", 3), {"GS V 00 (full cut)"});
    row("feed and partial cut", "\x1d\x56\x42\x10", {"GS V 42 10 (feed and partial cut)"});
    row("esc i cut", "\x1b\x69", {"ESC i (partial cut)"});
    row("status request", "\x10\x04\x01\x10\x04\x04",
        {"DLE EOT 01 (printer status)", "DLE EOT 04 (paper sensor)"});
    row("transmit status", "\x1d\x72\x01", {"GS r 01 (paper sensor status)"});
    // Two-byte values come low byte first: 10 00 is 0x0010, 16 dots.
    row("left margin", QByteArray("\x1d\x4c\x10\x00", 4), {"GS L 10 00 (left margin 16 dots)"});
    // The 00 closes the tab list, so the 09 after it is a tab command of its own and not a fourth
    // parameter.
    row("tab positions", QByteArray("\x1b\x44\x04\x08\x00\x09", 6), {"ESC D 04 08 00 (tab positions)", "HT"});
    row("nul outside a command", QByteArray("\x00", 1), {"NUL"});
    row("drawer pulse is known", QByteArray("\x1b\x70\x00\x19\xfa", 5), {"ESC p 00 19 FA (drawer pulse)"});
    // The length 03 00 covers 31 43 03, and the A after these three bytes is text again. This is
    // how a 2D code command can be passed over whatever its function is.
    row("2d code skipped by its length",
        QByteArray("\x1d\x28\x6b\x03\x00\x31\x43\x03"
                   "A",
                   9),
        {"GS ( k 03 00 31 43 03 (QR code module size)", "TEXT \"A\""});
    // The width is in bytes and the height in dots: 01 00 by 02 00 is 8 x 2 dots and 1 * 2 = 2
    // data bytes, FF 81. The log shows the header only.
    row("raster image", QByteArray("\x1d\x76\x30\x00\x01\x00\x02\x00\xff\x81", 10),
        {"GS v 0 00 01 00 02 00 (raster image 8 x 2 dots)"});
    // Mode 21 has 24 dots, or 3 bytes, a column, so one column takes the three bytes 01 02 03.
    row("bit image", QByteArray("\x1b\x2a\x21\x01\x00\x01\x02\x03", 8),
        {"ESC * 21 01 00 (bit image, 1 columns of 24 dots)"});
    // Each character from 41 to 42 has its own width byte. The first has width 1 and takes 1 * 3
    // bytes; the second has width 0 and takes none. The command thus ends after 10 bytes, and Z is
    // text.
    row("user characters skipped",
        QByteArray("\x1b\x26\x03\x41\x42\x01\x01\x02\x03\x00"
                   "Z",
                   11),
        {"ESC & 03 41 42 01 01 02 03 00 (define user-defined characters)", "TEXT \"Z\""});
    row("code table", QByteArray("\x1b\x74\x00", 3), {"ESC t 00 (code table PC437)"});
    row("upside down", "\x1b\x7b\x01", {"ESC { 01 (upside-down on)"});
    row("rotation", "\x1b\x56\x31", {"ESC V 31 (90 degree rotation on)"});
    row("automatic status back", "\x1d\x61\x0f", {"GS a 0F (automatic status back on)"});
    row("enquiry", "\x10\x05\x02", {"DLE ENQ 02 (recover, clear buffers)"});
    row("clear buffers", "\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08",
        {"DLE DC4 08 01 03 14 01 06 02 08 (clear buffers)"});
    // The length 6 counts the three bytes 31 50 30 as well, which leaves 6 - 3 = 3 bytes to store.
    row("qr store", QByteArray("\x1d\x28\x6b\x06\x00\x31\x50\x30\x41\x42\x43", 11),
        {"GS ( k 06 00 31 50 30 41 42 43 (QR code store 3 bytes)"});
    // The decoder keeps state between commands: after FS . the bytes B0 E1 are two single-byte
    // characters, whereas in the Korean mode B0 is the lead byte of a pair.
    row("pc437 text", QByteArray("\x1c\x2e\xb0\xe1", 4),
        {"FS . (Korean character mode off (ESC t table))", "TEXT \"░ß\""});
    row("unknown esc",
        "\x1b\x7f"
        "A",
        {"unknown 1B 7F", "TEXT \"A\""});
    row("unknown gs", "\x1d\xee\x0a", {"unknown 1D EE", "LF"});
    // Unlike ESC and GS, an unknown DLE does not take the next byte along, so the A is kept as
    // text.
    row("lone dle",
        "\x10"
        "A",
        {"unknown 10", "TEXT \"A\""});
    row("other control byte", "\x07\x0a", {"unknown 07", "LF"});
    row("a command byte inside text ends it",
        "AB\x1b\x45\x01"
        "CD",
        {"TEXT \"AB\"", "ESC E 01 (emphasized on)", "TEXT \"CD\""});
}

void TestEscPosDecoder::decodesCommands()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const auto commands = decodeWhole(bytes);
    QCOMPARE(describeAll(commands), expected);
    // The log lines leave out image and character data, so equal lines do not prove that no byte
    // was lost. The byte sum does.
    QCOMPARE(accountedBytes(commands), bytes.size());
}

void TestEscPosDecoder::decodesTheTestPage_data()
{
    QTest::addColumn<QString>("portWord");
    QTest::newRow("serial") << QStringLiteral("시리얼 통신");
    QTest::newRow("parallel") << QStringLiteral("패러렐 통신");
}

void TestEscPosDecoder::decodesTheTestPage()
{
    QFETCH(QString, portWord);
    const QByteArray word = portWord.toUtf8();
    const QList<QByteArray> writes = testPageWrites(word.constData());
    const QStringList expected = testPageLog(portWord);
    // As the tool sends it, one write at a time, and as one block: the same commands.
    QCOMPARE(describeAll(decodeChunks(writes)), expected);
    QCOMPARE(describeAll(decodeWhole(writes.join())), expected);
}

void TestEscPosDecoder::rejectsMalformedAndTruncated_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QStringList>("expected");
    const auto row = [](const char* name, const QByteArray& bytes, const QStringList& expected) {
        QTest::newRow(name) << bytes << expected;
    };
    row("lone esc at the end", "AB\x1b", {"TEXT \"AB\"", "truncated 1B"});
    row("print mode without parameter", "\x1b\x21", {"truncated 1B 21"});
    // Without its NUL the bar code could still go on, so the end of the stream makes it truncated
    // and not malformed.
    row("bar code without nul",
        "\x1d\x6b\x04"
        "123",
        {"truncated 1D 6B 04 31 32 33"});
    // A control byte that cannot be bar code data ends the damaged command and is then decoded
    // itself. The line feed is not lost, and one missing NUL does not swallow the rest of the
    // stream.
    row("bar code ended by a line feed",
        "\x1d\x6b\x04"
        "12\x0a"
        "X",
        {"malformed GS k 04 31 32 (bar code data not ended by NUL)", "LF", "TEXT \"X\""});
    row("bar code ended by a command",
        "\x1d\x6b\x04"
        "12\x1b\x40",
        {"malformed GS k 04 31 32 (bar code data not ended by NUL)", "ESC @ (initialize)"});
    row("no such bar code system",
        "\x1d\x6b\x63"
        "A",
        {"malformed GS k 63 (no such bar code system)", "TEXT \"A\""});
    row("length form cut short",
        "\x1d\x6b\x45\x05"
        "AB",
        {"truncated 1D 6B 45 05 41 42"});
    row("no such cut", "\x1d\x56\x07", {"malformed GS V 07 (no such cut mode)"});
    row("no such status", "\x10\x04\x09", {"malformed DLE EOT 09 (no such status)"});
    // With an unknown mode the size of a column cannot be told, so only the five header bytes are
    // malformed and decoding goes on at the A.
    row("bad bit image mode", QByteArray("\x1b\x2a\x05\x01\x00", 5) + "A",
        {"malformed ESC * 05 01 00 (no such bit image mode)", "TEXT \"A\""});
    // The range runs from 50 down to 41: the first character must not lie above the last.
    row("bad user character range", "\x1b\x26\x03\x50\x41",
        {"malformed ESC & 03 50 41 (bad user-defined character range)"});
    row("user character too wide",
        "\x1b\x26\x03\x41\x41\x0d"
        "A",
        {"malformed ESC & 03 41 41 0D (user-defined character too wide)", "TEXT \"A\""});
    // The second character's width is read after the first's 3 bytes; 13 is too wide.
    row("second user character too wide",
        "\x1b\x26\x01\x41\x42\x01\x7e\x0d"
        "A",
        {"malformed ESC & 01 41 42 01 7E 0D (user-defined character too wide)", "TEXT \"A\""});
    // 512 x 256 x 8 bytes: more than the printer keeps.
    row("NV bit images too large", QByteArray("\x1c\x71\x01\x00\x02\x00\x01", 7) + "A",
        {"malformed FS q 01 00 02 00 01 (NV bit images too large)", "TEXT \"A\""});
    // The first image is fine and has 8 data bytes; the second is 512 x 256 and too large, which
    // shows only after the first has been read. The log counts the bytes after FS q, 1 + 4 + 8 + 4
    // = 17, and prints the first 16.
    row("second NV bit image too large",
        QByteArray("\x1c\x71\x02\x01\x00\x01\x00", 7) + QByteArray(8, '\x55') +
            QByteArray("\x00\x02\x00\x01", 4) + "A",
        {"malformed FS q 02 01 00 01 00 55 55 55 55 55 55 55 55 00 02 00 ... (17 bytes) (NV bit images too "
         "large)",
         "TEXT \"A\""});
    // The header asks for 2 * 2 = 4 data bytes and one is there.
    row("raster image cut short", QByteArray("\x1d\x76\x30\x00\x02\x00\x02\x00\x01", 9),
        {"truncated 1D 76 30 00 02 00 02 00 01"});
    // A line feed cannot be the second half of a character. The lone B0 becomes the replacement
    // character U+FFFD, and the LF is still a command.
    row("cp949 lead byte without trail", "\xb0\x0a", {"TEXT \"\xef\xbf\xbd\"", "LF"});
    row("invalid single byte",
        "\x80"
        "A",
        {"TEXT \"\xef\xbf\xbd"
         "A\""});
    // Tab positions must ascend, so the 04 after 08 ends the list without belonging to it. It is
    // then decoded afresh, as is the 00 that would have closed the list.
    row("tab positions not ascending", QByteArray("\x1b\x44\x08\x04\x00", 5),
        {"ESC D 08 (tab positions)", "unknown 04", "NUL"});
}

void TestEscPosDecoder::rejectsMalformedAndTruncated()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QStringList, expected);
    const auto commands = decodeWhole(bytes);
    QCOMPARE(describeAll(commands), expected);
    // Rejected and cut off commands count as well: their bytes stay in the stream's total and are
    // not dropped.
    QCOMPARE(accountedBytes(commands), bytes.size());
}

void TestEscPosDecoder::skipsLargeDataUnread()
{
    // GS 8 L announces 2 MB of graphics data: skipped by its length, then decoding goes on.
    const qint64 size = 2 * 1024 * 1024;
    // The four length bytes come low byte first: 00 00 20 00 is 0x00200000 = 2097152, the 2 MB of
    // size.
    QByteArray header("\x1d\x38\x4c\x00\x00\x20\x00", 7);
    CommandDecoder decoder;
    auto commands = decoder.feed(header);
    // The command is handed out as soon as its header is complete, before any of its data has
    // come.
    QCOMPARE(commands.size(), size_t(1));
    QCOMPARE(commands[0].describe(),
             QStringLiteral("GS 8 L 00 00 20 00 (data too large to keep, 2097152 data bytes skipped)"));
    // The data is made of ESC bytes on purpose: if the decoder looked at them, it would report
    // commands. The 2 MB make 32 blocks of 64 KB, and each must yield nothing.
    const QByteArray block(64 * 1024, '\x1b');
    for (qint64 sent = 0; sent < size; sent += block.size())
        QVERIFY(decoder.feed(block).empty());
    // The count has to end exactly here: one byte too many would swallow the O, one too few would
    // leave an ESC in front of it.
    QCOMPARE(describeAll(decoder.feed("OK\x0a")), QStringList({"TEXT \"OK\"", "LF"}));

    // The stream ends inside the skipped data.
    CommandDecoder cut;
    (void)cut.feed(header + QByteArray(100, 'x'));
    // 100 bytes of the data were sent, so 2097152 - 100 = 2097052 are missing. The header's
    // command was already handed out by feed(), so finish() reports the gap as an entry of its
    // own.
    QCOMPARE(describeAll(cut.finish()),
             QStringList({"truncated data (2097052 of 2097152 data bytes missing)"}));
    // After finish() nothing may be left pending, not even the rest of the skip count.
    QVERIFY(cut.idle());
}

void TestEscPosDecoder::pauseHandsOutTextButKeepsPartialCommand()
{
    CommandDecoder decoder;
    // Text is held back, since the next chunk may continue it. flushText() hands it out when the
    // sender pauses.
    QVERIFY(decoder.feed("AB").empty());
    QCOMPARE(describeAll(decoder.flushText()), QStringList({"TEXT \"AB\""}));
    QVERIFY(decoder.feed("\x1b").empty());
    // A lone ESC is no text, so flushText() leaves it alone, and idle() stays false until the 40
    // completes ESC @.
    QVERIFY(decoder.flushText().empty());
    QVERIFY(!decoder.idle());
    QCOMPARE(describeAll(decoder.feed("\x40")), QStringList({"ESC @ (initialize)"}));
    QVERIFY(decoder.idle());
}

void TestEscPosDecoder::longTextComesInPiecesWithoutSplittingACharacter()
{
    // One byte of ASCII first, so that the run length falls in the middle of a double-byte character.
    const QByteArray hangul = ansi("가");
    // The x shifts every two-byte character to an odd offset, so an even run length would cut one
    // in two.
    QByteArray text = "x";
    while (text.size() < 3 * CommandDecoder::MaxTextRun)
        text += hangul;
    const auto commands = decodeWhole(text);
    // The text is at least three runs long, so it cannot come out in fewer than three pieces.
    QVERIFY(commands.size() >= 3);
    QString joined;
    for (const auto& c : commands) {
        QCOMPARE(c.kind, EscPosCommand::Kind::Text);
        // A character cut at the border of two pieces would show as U+FFFD. Comparing the joined
        // text below also finds characters that were lost or doubled.
        QVERIFY(!c.text.contains(QChar(0xFFFD)));
        joined += c.text;
    }
    QCOMPARE(joined, qv::codepage::fromAnsi(text));
}

void TestEscPosDecoder::everyLeadingByteIsAccountedFor()
{
    // Whatever byte starts the stream, nothing is lost and decoding goes on to the text after it.
    for (int b = 0; b < 256; ++b) {
        // Steps of 17 give the 16 values 00, 11, 22 up to FF, a sample over the whole range that
        // keeps the test at 256 * 16 = 4096 streams.
        for (int second = 0; second < 256; second += 17) {
            const QByteArray bytes = QByteArray(1, char(b)) + QByteArray(1, char(second)) +
                                     "\x0a"
                                     "END\x0a";
            const auto commands = decodeWhole(bytes);
            // A first byte that opens a longer command may take the END as parameters or be cut
            // off by the end of the stream, so the commands differ from case to case. The byte sum
            // must hold in all of them.
            QCOMPARE(accountedBytes(commands), bytes.size());
        }
    }
}

void TestEscPosDecoder::chunkingDoesNotChangeTheDecoding()
{
    // Each run takes a new seed, and the failure messages print it. To repeat a failure, set seed
    // to the printed value; the rounds then follow in the same order.
    const quint32 seed = QRandomGenerator::global()->generate();
    QRandomGenerator rng(seed);
    for (int round = 0; round < 300; ++round) {
        const QByteArray stream = randomStream(rng, rng.bounded(1, 60));
        QList<QByteArray> chunks;
        for (qsizetype at = 0; at < stream.size();) {
            // Chunks are 1 to 11 bytes long, the last one cut to what is left. They are short
            // enough to split commands, their data and double-byte characters at many places.
            const qsizetype length = std::min<qsizetype>(rng.bounded(1, 12), stream.size() - at);
            chunks << stream.mid(at, length);
            at += length;
        }
        const auto whole = decodeWhole(stream);
        const auto chunked = decodeChunks(chunks);
        QCOMPARE(accountedBytes(whole), stream.size());
        // The commands both sides have are compared before the counts, so the message names the
        // first command that differs, not just a different total.
        const size_t common = std::min(whole.size(), chunked.size());
        for (size_t i = 0; i < common; ++i) {
            // The commands themselves are compared, not their log lines. In the message both
            // descriptions go into one arg() call, because decoded text may hold something like %5
            // that a later call would replace.
            if (!(whole[i] == chunked[i]))
                QFAIL(qPrintable(QStringLiteral("seed %1 round %2: command %3 differs: %4 / %5")
                                     .arg(seed)
                                     .arg(round)
                                     .arg(i)
                                     .arg(whole[i].describe(), chunked[i].describe())));
        }
        if (whole.size() != chunked.size())
            QFAIL(qPrintable(QStringLiteral("seed %1 round %2: %3 commands in one piece, %4 in chunks")
                                 .arg(seed)
                                 .arg(round)
                                 .arg(whole.size())
                                 .arg(chunked.size())));
    }
}

void TestEscPosDecoder::theListIsTheTable()
{
    // One line per command of the table, each line's bytes selecting the command of the same name.
    const QStringList list = qv::printer::CommandSet::escPos().list();
    // The sizes must agree before the loop, because both lists are read with the same index.
    QCOMPARE(list.size(), everyCommand().size());
    for (qsizetype i = 0; i < list.size(); ++i) {
        const QByteArray example = everyCommand().at(i);
        // This ties an example to its line: one added at the wrong place starts with other bytes
        // than the line shows, and the message names that line.
        QVERIFY2(example.startsWith(prefixBytes(list[i])), qPrintable(list[i]));
        const auto commands = decodeWhole(example);
        QCOMPARE(commands.size(), size_t(1));
        const auto kind = commands[0].kind;
        QVERIFY2(kind != EscPosCommand::Kind::Unknown && kind != EscPosCommand::Kind::Malformed &&
                     kind != EscPosCommand::Kind::Truncated,
                 qPrintable(list[i]));
        // The mnemonic the list shows is the one the log shows.
        const QString mnemonic =
            list[i].mid(11).section(QLatin1Char(' '), 0, prefixBytes(list[i]).size() - 1);
        // The syntax begins at column 11 of the line and has one word for each selecting byte, so
        // a two-byte prefix gives a mnemonic of two words. The first of them is looked for in the
        // log line.
        QVERIFY2(commands[0].describe().startsWith(mnemonic.section(QLatin1Char(' '), 0, 0)),
                 qPrintable(commands[0].describe() + QStringLiteral(" / ") + list[i]));
    }
}

void TestEscPosDecoder::everyTruncationOfEveryCommand()
{
    // Cut off after every byte: the piece is one truncated command, all its bytes accounted for, and a
    // decoder that then goes on with the rest decodes the command whole.
    for (const QByteArray& example : everyCommand()) {
        // The cut runs from 1 to one less than the size: ESC ! 08 is tried as 1B and as 1B 21.
        // Commands of a single byte have no cut and pass without a round.
        for (qsizetype cut = 1; cut < example.size(); ++cut) {
            const QByteArray head = example.left(cut);
            const auto commands = decodeWhole(head);
            const QString where =
                QStringLiteral("%1 cut at %2").arg(QString::fromLatin1(example.toHex(' '))).arg(cut);
            // This also fails if a piece is taken for a complete shorter command or for a
            // malformed one.
            QVERIFY2(!commands.empty() && commands.back().kind == EscPosCommand::Kind::Truncated,
                     qPrintable(where));
            QVERIFY2(accountedBytes(commands) == head.size(), qPrintable(where));
            const auto split = decodeChunks({head, example.mid(cut)});
            // The second chunk starts in the middle of the command, so this fails if the decoder
            // drops the held head or reads the rest as a new command.
            QVERIFY2(split == decodeWhole(example), qPrintable(where));
        }
    }
}

QTEST_GUILESS_MAIN(TestEscPosDecoder)
#include "tst_escposdecoder.moc"
