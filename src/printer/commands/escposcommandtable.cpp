/*
 * Recognises the command at the front of a byte buffer and works out its length, parameters and
 * data. parse() picks a row of Commands by the longest matching prefix and hands the buffer to the
 * row's parser or, when it has none, to fixedLength(). They answer with a Step built by helpers
 * such as finished() and needMore(). Nothing is remembered between calls: after needMore() the
 * caller passes the same bytes again with more behind them, and parsing restarts at byte 0. A
 * parser therefore has to check the buffer's size before it reads a byte. list() prints the same
 * rows as text.
 */
#include "printer/commands/escposcommandtable.h"

// printer
#include "printer/commands/escposdecoder.h"

// std
#include <array>
#include <string_view>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;
using Step = EscPosCommandTable::Step;
using namespace std::literals;

// The cast keeps bytes from 0x80 up positive where char is signed; lengths and range checks depend
// on that. `i` must be inside the buffer, so callers test the size first.
unsigned at(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b.at(i));
}

// The number in the `bytes` bytes from `i` on, low byte first (nL nH, or p1 p2 p3 p4).
qint64 number(const QByteArray& b, qsizetype i, int bytes = 2)
{
    // The loop runs from the last byte down, so the high byte is taken first: 2C 01 gives 1, then
    // 1 * 256 + 44 = 300. Four bytes can reach 4294967295, which needs the 64-bit result.
    qint64 n = 0;
    for (int k = bytes - 1; k >= 0; --k)
        n = n * 256 + at(b, i + k);
    return n;
}

// `total` counts from the first byte of the command, not from the end of what has arrived. 0 means
// the length cannot be told yet, as when a terminator is still to come.
Step needMore(qsizetype total = 0)
{
    Step s;
    s.need = total;
    return s;
}

// `length` may be less than the buffer holds. The bytes behind it stay out of `raw`, and
// `consumed` tells the caller where to go on reading.
Step finished(const QByteArray& buf, qsizetype length, Kind kind, int n = 0, int m = 0)
{
    Step s;
    s.done = true;
    s.consumed = length;
    s.command.kind = kind;
    s.command.raw = buf.left(length);
    s.command.n = n;
    s.command.m = m;
    return s;
}

// For commands that are reported by name rather than acted on: the mnemonic and the reason travel
// with the command.
Step named(const QByteArray& buf, qsizetype length, Kind kind, const QString& name, const char* note)
{
    Step s = finished(buf, length, kind);
    s.command.name = name;
    s.command.note = QString::fromUtf8(note);
    return s;
}

// Has neither name nor note, as no row of the table matched.
Step unknown(const QByteArray& buf, qsizetype length)
{
    return finished(buf, length, Kind::Unknown);
}

// `length` decides where reading resumes: bytes beyond it are read afresh as text or as another
// command. Parsers therefore pass just the part they can be sure belongs to the bad command.
Step malformed(const QByteArray& buf, qsizetype length, const QString& name, const char* note)
{
    return named(buf, length, Kind::Malformed, name, note);
}

// A header of headerLength bytes followed by dataLength data bytes: kept when small, skipped when large.
Step withData(const QByteArray& buf, qsizetype headerLength, qint64 dataLength, Kind kind,
              const QString& name, const char* note)
{
    // This test comes before the cast to qsizetype and before any wait for data, so a huge length
    // never makes the caller collect that much.
    if (dataLength > EscPosDecoder::MaxData) {
        // Just the header is consumed, and the command is done at once. The requested `kind` gives
        // way to Ignored, because there is no data to act on; the caller drops the next `skip`
        // bytes.
        Step s = named(buf, headerLength, Kind::Ignored, name, "data too large to keep");
        s.skip = dataLength;
        s.command.skipped = dataLength;
        return s;
    }
    // From here the length is within MaxData. Zero data bytes are fine: the command is then
    // complete with its header and has empty data.
    const qsizetype total = headerLength + static_cast<qsizetype>(dataLength);
    if (buf.size() < total)
        return needMore(total);
    Step s = named(buf, total, kind, name, note);
    // `data` leaves the header out, while `raw` holds both header and data.
    s.command.data = buf.mid(headerLength, static_cast<qsizetype>(dataLength));
    return s;
}

// "GS ( k": the name of a command whose function byte is part of it (a printable byte, or hex).
QString functionName(const char* prefix, unsigned fn)
{
    // 0x41 gives "A" and 0x05 gives "05". Upper case is applied to the hex form alone, so a
    // function byte that is a lower-case letter keeps its case. A space is shown as "20", since it
    // would vanish at the end of a name.
    const QString f = fn > 0x20 && fn < 0x7F
                          ? QString(QChar(fn))
                          : QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
    return QString::fromLatin1(prefix) + QLatin1Char(' ') + f;
}

// How the parameters of a command of fixed length become `n` (and `m`).
enum class Param {
    None,
    Byte,     // n: the byte after the selecting bytes
    Word,     // n: the two bytes after them, low byte first
    One,      // n = 1 (ESC i and ESC m: a partial cut)
    MinusOne, // n = -1 (ESC v: GS r's answer without its parameter)
};

struct CommandRow;
using Parser = Step (*)(const QByteArray& buf, const CommandRow& row);

// One command the printer knows: the bytes that select it, its form as the manuals write it, and either its
// fixed length or the parser that works its length out from what follows.
struct CommandRow {
    // The sv literals carry their length, so a prefix may contain a zero byte: the one for NUL has
    // length 1, where a plain C string would be empty.
    std::string_view prefix;
    const char* syntax;
    // Used for rows of fixed length. A row's parser sets the kind of its commands itself, and for
    // such a row this field matters just to list(), which leaves out Malformed.
    Kind kind;
    // Includes the prefix and has to cover the parameter too: at least prefix + 1 for Byte and
    // prefix + 2 for Word, because fixedLength() checks no other bound. It is 0 in rows with a
    // parser.
    int length; // the whole command, when fixed
    Param param;
    // When null, fixedLength() handles the row.
    Parser parse;
    // Shown by list() for the rows it prints. On a command it appears mainly when the command is
    // ignored or malformed.
    const char* note;

    // The mnemonic of the selecting bytes: the first words of the syntax, one for each byte ("GS ( k").
    [[nodiscard]] QString name() const
    {
        // A prefix of three bytes takes three words: "DLE DC4 1 m t" becomes "DLE DC4 1". The
        // syntax must therefore start with one word for each selecting byte, separated by single
        // spaces.
        const QStringList words = QString::fromLatin1(syntax).split(QLatin1Char(' '));
        return words.mid(0, static_cast<qsizetype>(prefix.size())).join(QLatin1Char(' '));
    }
};

Step parseStatusRequest(const QByteArray& buf, const CommandRow& row)
{
    // The prefix takes bytes 0 and 1, so the request number is byte 2.
    if (buf.size() < 3)
        return needMore(3);
    const unsigned n = at(buf, 2);
    if (n >= 1 && n <= 4)
        return finished(buf, 3, Kind::StatusRequest, static_cast<int>(n));
    // These two requests carry one more byte. It has to be consumed with them, or it would be read
    // as text or as the start of a command.
    if (n == 7 || n == 8) {
        if (buf.size() < 4)
            return needMore(4);
        return named(buf, 4, Kind::Ignored, row.name(), "ink status, not answered");
    }
    return malformed(buf, 3, row.name(), "no such status");
}

Step parseTabPositions(const QByteArray& buf, const CommandRow&)
{
    // ESC D n1 ... nk NUL: at most 32 ascending columns; a byte that is not greater than the one before
    // ends the setting and is read as ordinary data.
    qsizetype i = 2;
    // Starting at 0 lets the first column be anything from 1 up, since a zero byte is caught as
    // the end before the comparison.
    unsigned previous = 0;
    while (true) {
        // The end depends on a byte not yet seen, so no total can be given and the caller goes on
        // one byte at a time.
        if (i >= buf.size())
            return needMore();
        const unsigned b = at(buf, i);
        // Tested before the limit of 32, so a NUL right after the 32nd column still belongs to the
        // command. 1B 44 08 10 00 ends here with 5 bytes consumed and columns 8 and 16.
        if (b == 0) {
            ++i;
            break;
        }
        // The offending byte is not consumed. In 1B 44 08 10 0A the 0A is less than 0x10, so the
        // command ends after 4 bytes with columns 8 and 16, and the 0A is then read as a line
        // feed. A 33rd column ends the setting the same way.
        if (b <= previous || i - 2 >= 32)
            break;
        previous = b;
        ++i;
    }
    Step s = finished(buf, i, Kind::TabPositions);
    s.command.data = buf.mid(2, i - 2);
    // A column is never 0, so a NUL at the end can only be the terminator. It is absent when the
    // list was ended by another byte.
    if (s.command.data.endsWith('\0'))
        s.command.data.chop(1);
    return s;
}

// ESC & and FS q: `count` records from byte `start` on, each a header of `header` bytes that tells how many
// data bytes follow it (`size` of the header's offset; -1 for a header out of range). The whole run is one
// command, which the printer ignores.
Step parseRecords(const QByteArray& buf, const CommandRow& row, qsizetype start, unsigned count,
                  qsizetype header, qint64 (*size)(const QByteArray&, qsizetype), const char* tooLarge)
{
    // Each call walks the records again from the first. `i` is the offset of the current header,
    // so it also counts the bytes of the records before it.
    qsizetype i = start;
    for (unsigned record = 0; record < count; ++record) {
        // Asking for the next header also waits for the data of the record before it, because `i`
        // already lies past that data.
        if (buf.size() < i + header)
            return needMore(i + header);
        const qint64 data = size(buf, i);
        // The limit applies to the whole run, not to one record, so many small records can exceed
        // it too. The negative size is tested first, before it could enter the sum. The rejected
        // command ends after this header, and the bytes behind it are read afresh.
        if (data < 0 || i + header + data > EscPosDecoder::MaxData)
            return malformed(buf, i + header, row.name(), tooLarge);
        i += header + static_cast<qsizetype>(data);
    }
    // The loop checks headers, so the last record's data is awaited here. With a count of 0 the
    // command ends at `start`.
    if (buf.size() < i)
        return needMore(i);
    return named(buf, i, Kind::Ignored, row.name(), row.note);
}

Step parseUserCharacters(const QByteArray& buf, const CommandRow& row)
{
    // ESC & y c1 c2, then for each character c1..c2 a width x (at most 12) and y*x bytes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned y = at(buf, 2), c1 = at(buf, 3), c2 = at(buf, 4);
    // The order c1 <= c2 must hold before the count is worked out: the subtraction is unsigned and
    // would wrap to a huge number of records. 65 to 66 gives 2 records.
    if (y < 1 || y > 3 || c1 < 32 || c2 > 126 || c1 > c2)
        return malformed(buf, 5, row.name(), "bad user-defined character range");
    // The lambda captures nothing so that it converts to the plain function pointer parseRecords()
    // takes. That is why it reads y again from byte 2 of the buffer.
    const auto size = [](const QByteArray& b, qsizetype i) -> qint64 {
        // With y = 3 and the largest width of 12 a character has 36 data bytes. A width of 0 is
        // allowed and has none.
        return at(b, i) > 12 ? -1 : qint64(at(b, 2)) * at(b, i);
    };
    return parseRecords(buf, row, 5, c2 - c1 + 1, 1, size, "user-defined character too wide");
}

Step parseBitImage(const QByteArray& buf, const CommandRow& row)
{
    // ESC * m nL nH d1 ... dk: one byte a column in the 8-dot modes, three in the 24-dot modes.
    if (buf.size() < 5)
        return needMore(5);
    // The length depends on the mode, so an unknown mode leaves no way to find the end of the
    // data. The command is then given up after its 5 header bytes.
    const unsigned m = at(buf, 2);
    const qint64 columns = number(buf, 3);
    qint64 k;
    // The column count is turned into bytes here: 640 columns take 640 bytes in modes 0 and 1, and
    // 1920 in modes 32 and 33.
    if (m == 0 || m == 1)
        k = columns;
    else if (m == 32 || m == 33)
        k = columns * 3;
    else
        return malformed(buf, 5, row.name(), "no such bit image mode");
    Step s = withData(buf, 5, k, Kind::BitImage, row.name(), "");
    // Set whatever withData() answered. For an unfinished step this has no effect, as the command
    // is built anew on the next call; for one too large to keep, the mode and column count are
    // still reported.
    s.command.n = static_cast<int>(m);
    s.command.m = static_cast<int>(columns);
    return s;
}

Step parseNvBitImages(const QByteArray& buf, const CommandRow& row)
{
    // FS q n, then n images: xL xH yL yH and x*y*8 bytes each.
    if (buf.size() < 3)
        return needMore(3);
    // An image of x = 2 and y = 3 has 2 * 3 * 8 = 48 bytes. The largest product, 65535 * 65535 *
    // 8, needs 64 bits; it is compared with MaxData before it is narrowed.
    const auto size = [](const QByteArray& b, qsizetype i) -> qint64 {
        return number(b, i) * number(b, i + 2) * 8;
    };
    // The records start at byte 3 and have 4-byte headers. An n of 0 makes a complete command of 3
    // bytes.
    return parseRecords(buf, row, 3, at(buf, 2), 4, size, "NV bit images too large");
}

// FS ( fn pL pH ... and GS ( fn pL pH ...: a function byte, then a two-byte length of what follows.
Step parseExtended(const QByteArray& buf, const CommandRow& row)
{
    // Two selecting bytes, the function byte and two length bytes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned fn = at(buf, 2);
    Step s = withData(buf, 5, number(buf, 3), Kind::Ignored, row.name(), row.note);
    // The row's own name stops at the parenthesis, because its prefix has two bytes. The third is
    // appended so that the ignored functions can be told apart.
    s.command.name = functionName(row.prefix[0] == 0x1C ? "FS (" : "GS (", fn);
    return s;
}

// GS ( L and GS 8 L, the graphics: after the length come m (48) and the function fn. Storing raster
// graphics (fn 112) and printing what is stored (fn 50, or 2) are Graphics commands with `n` the function
// and `data` what follows fn; the other functions (NV graphics, capacities) are skipped.
Step graphics(const QByteArray& buf, const CommandRow& row, qsizetype header, qint64 length)
{
    // A length below 2 has no room for both m and fn, so they must not be read. withData() still
    // consumes the 0 or 1 bytes announced, or skips the data when there is too much of it.
    if (length > EscPosDecoder::MaxData || length < 2)
        return withData(buf, header, length, Kind::Ignored, row.name(), "graphics, not printed");
    const qsizetype total = header + static_cast<qsizetype>(length);
    if (buf.size() < total)
        return needMore(total);
    // The two bytes right after the header; the length test above guarantees that they belong to
    // this command.
    const unsigned m = at(buf, header);
    const unsigned fn = at(buf, header + 1);
    // The whole command is consumed here, so the data of a function that is not printed does not
    // come out as text.
    if (m != 48 || (fn != 112 && fn != 50 && fn != 2))
        return named(buf, total, Kind::Ignored, row.name(), "graphics function, not printed");
    // fn 2 is reported as 50, so code that handles the command has one number to test for
    // printing.
    Step s = finished(buf, total, Kind::Graphics, static_cast<int>(fn == 2 ? 50 : fn));
    s.command.name = row.name();
    // m and fn are left out of the data but counted in the length, hence the 2 taken off. With a
    // length of 2 the data is empty.
    s.command.data = buf.mid(header + 2, total - header - 2);
    return s;
}

Step parseGraphics(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 5)
        return needMore(5);
    // The header is three selecting bytes and a two-byte length.
    return graphics(buf, row, 5, number(buf, 3));
}

Step parseLongGraphics(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 7)
        return needMore(7);
    // The same commands with a four-byte length, which makes the header 7 bytes.
    return graphics(buf, row, 7, number(buf, 3, 4));
}

// GS ( k pL pH cn fn ...: the 2D codes. At least cn and fn follow the length.
Step parseTwoDimensionCode(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 5)
        return needMore(5);
    const qint64 length = number(buf, 3);
    // A block too large to keep takes the skipping branch of withData(), which puts its own note
    // in place of the empty one. cn and fn are not looked at then.
    if (length > EscPosDecoder::MaxData)
        return withData(buf, 5, length, Kind::Ignored, row.name(), "");
    const qsizetype total = 5 + static_cast<qsizetype>(length);
    if (buf.size() < total)
        return needMore(total);
    // Tested after the data has arrived, so that the rejected command takes its 0 or 1 data bytes
    // with it.
    if (length < 2)
        return malformed(buf, total, row.name(), "no symbol and function");
    // `n` is cn and `m` is fn: 1D 28 6B 03 00 31 51 30 has length 3, so 8 bytes in all, with n =
    // 49 and m = 81.
    Step s = finished(buf, total, Kind::TwoDimensionCode, static_cast<int>(at(buf, 5)),
                      static_cast<int>(at(buf, 6)));
    s.command.name = row.name();
    s.command.data = buf.mid(7);
    return s;
}

Step parseDownloadedImage(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 4)
        return needMore(4);
    // Both sizes are single bytes, so the data is at most 255 * 255 * 8 = 520200 bytes. The header
    // is the prefix, x and y.
    return withData(buf, 4, qint64(at(buf, 2)) * at(buf, 3) * 8, Kind::Ignored, row.name(), row.note);
}

Step parseLongExtended(const QByteArray& buf, const CommandRow& row)
{
    // GS 8 D p1 p2 p3 p4 ...: a four-byte length.
    if (buf.size() < 7)
        return needMore(7);
    return withData(buf, 7, number(buf, 3, 4), Kind::Ignored, row.name(), row.note);
}

Step parseCut(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned m = at(buf, 2);
    // These modes have no feed byte, so the command must end after 3 bytes; waiting for a fourth
    // would swallow the start of what follows.
    if (m == 0 || m == 1 || m == 48 || m == 49)
        return finished(buf, 3, Kind::Cut, static_cast<int>(m));
    // These modes have a fourth byte, kept as the command's `m`: 1D 56 42 03 gives n = 66 and m =
    // 3.
    if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104)
        return buf.size() < 4
                   ? needMore(4)
                   : finished(buf, 4, Kind::Cut, static_cast<int>(m), static_cast<int>(at(buf, 3)));
    return malformed(buf, 3, row.name(), "no such cut mode");
}

Step parseBarcode(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned m = at(buf, 2);
    // The value of m selects between two layouts: up to 6 the data ends with a NUL, from 65 to 73
    // a count stands before it.
    if (m <= 6) {
        // Data up to a NUL. A control byte inside means the NUL was lost: the bar code is rejected there,
        // and the control byte is read as the command it starts, so one missing NUL costs one bar code.
        constexpr qsizetype maxData = 255;
        // The scan restarts at the first data byte on each call, because no position is kept.
        for (qsizetype i = 3; i < buf.size(); ++i) {
            const unsigned b = at(buf, i);
            if (b == 0) {
                // The NUL is consumed but left out of the data. A NUL straight after m gives a bar
                // code with empty data.
                Step s = finished(buf, i + 1, Kind::Barcode, static_cast<int>(m));
                s.command.data = buf.mid(3, i - 3);
                return s;
            }
            // The length `i` stops just before the control byte. In 1D 6B 04 41 0A the scan
            // reaches i = 4, so 4 bytes are consumed and the 0A is read again as a line feed.
            if (b < 0x20)
                return malformed(buf, i, row.name(), "bar code data not ended by NUL");
            // At i = 257 there are 255 data bytes. The bar code is rejected only once the next
            // byte is there and is not the NUL, so exactly 255 bytes with their terminator are
            // accepted.
            if (i - 3 + 1 >= maxData && i + 1 < buf.size() && at(buf, i + 1) != 0)
                return malformed(buf, i + 1, row.name(), "bar code data too long");
        }
        return needMore();
    }
    if (m >= 65 && m <= 73) {
        if (buf.size() < 4)
            return needMore(4);
        // The count is one byte, so the data is at most 255 bytes. Nothing in it is searched for
        // an end, so zero and control bytes are allowed here, unlike in the form above.
        const qsizetype n = at(buf, 3);
        if (buf.size() < 4 + n)
            return needMore(4 + n);
        // `m` is the data count, and 0 gives empty data.
        Step s = finished(buf, 4 + n, Kind::Barcode, static_cast<int>(m), static_cast<int>(n));
        s.command.data = buf.mid(4, n);
        return s;
    }
    return malformed(buf, 3, row.name(), "no such bar code system");
}

Step parseRasterImage(const QByteArray& buf, const CommandRow& row)
{
    // GS v 0 m xL xH yL yH d1 ... dk: x bytes a row, y rows.
    if (buf.size() < 8)
        return needMore(8);
    // x counts bytes, not dots. For 30 00 64 00 the row is 48 bytes and there are 100 rows, so
    // 4800 data bytes follow the 8-byte header.
    const qint64 widthBytes = number(buf, 4);
    const qint64 height = number(buf, 6);
    Step s = withData(buf, 8, widthBytes * height, Kind::RasterImage, row.name(), "");
    // The command's `n` and `m` are the row width in bytes and the number of rows; its `m` is not
    // the mode byte of the syntax. They are set even when the data is too large to keep.
    s.command.n = static_cast<int>(widthBytes);
    s.command.m = static_cast<int>(height);
    return s;
}

// A function byte this command does not have.
Step parseNoSuchFunction(const QByteArray& buf, const CommandRow& row)
{
    // Reached when the two-byte prefix matches but none of the longer ones does. The unknown
    // function byte is consumed too, so it does not print as text.
    if (buf.size() < 3)
        return needMore(3);
    return malformed(buf, 3, row.name(), row.note);
}

using enum Param;
// Commands of this kind are still in the table because their length must be known: otherwise their
// parameter bytes would be read as text or as other commands.
constexpr Kind Ign = Kind::Ignored;

// Every command the printer knows. The decoder picks the entry with the longest prefix that the bytes
// received start with; `--list-commands` prints this table.
constexpr std::array Commands = {
    CommandRow{"\x00"sv, "NUL", Kind::Nul, 1, None, nullptr, "ignored"},
    CommandRow{"\x09"sv, "HT", Kind::HorizontalTab, 1, None, nullptr, "horizontal tab"},
    CommandRow{"\x0a"sv, "LF", Kind::LineFeed, 1, None, nullptr, "print and line feed"},
    CommandRow{"\x0c"sv, "FF", Kind::FormFeed, 1, None, nullptr,
               "print in page mode (ignored in standard mode)"},
    CommandRow{"\x0d"sv, "CR", Kind::CarriageReturn, 1, None, nullptr, "carriage return"},
    CommandRow{"\x18"sv, "CAN", Ign, 1, None, nullptr, "cancel page mode data"},

    CommandRow{"\x10\x04"sv, "DLE EOT n", Kind::StatusRequest, 0, None, parseStatusRequest,
               "real-time status: 1 printer, 2 off-line cause, 3 error cause, 4 roll paper sensor"},
    CommandRow{"\x10\x05"sv, "DLE ENQ n", Kind::RealTimeRequest, 3, Byte, nullptr,
               "real-time request: 1 recover and go on, 2 recover after clearing the buffers"},
    CommandRow{"\x10\x14"sv, "DLE DC4 fn", Kind::Malformed, 0, None, parseNoSuchFunction, "no such function"},
    CommandRow{"\x10\x14\x01"sv, "DLE DC4 1 m t", Ign, 5, None, nullptr, "real-time pulse (no drawer)"},
    CommandRow{"\x10\x14\x02"sv, "DLE DC4 2 a b", Ign, 5, None, nullptr, "power off"},
    CommandRow{"\x10\x14\x07"sv, "DLE DC4 7 m", Ign, 4, None, nullptr, "buzzer"},
    CommandRow{"\x10\x14\x08"sv, "DLE DC4 8 d1 d2 d3 d4 d5 d6 d7", Kind::RealTimeRequest, 10, None, nullptr,
               "clear buffers, answered 37 25 00"},

    CommandRow{"\x1b\x0c"sv, "ESC FF", Ign, 2, None, nullptr, "print in page mode"},
    CommandRow{"\x1b\x20"sv, "ESC SP n", Kind::CharacterSpacing, 3, Byte, nullptr, "character spacing"},
    CommandRow{"\x1b\x21"sv, "ESC ! n", Kind::PrintMode, 3, Byte, nullptr, "print modes"},
    CommandRow{"\x1b\x24"sv, "ESC $ nL nH", Kind::AbsolutePosition, 4, Word, nullptr,
               "absolute print position"},
    CommandRow{"\x1b\x25"sv, "ESC % n", Ign, 3, None, nullptr, "user-defined character set"},
    CommandRow{"\x1b\x26"sv, "ESC & y c1 c2 [x d1...d(y*x)]...", Ign, 0, None, parseUserCharacters,
               "define user-defined characters"},
    CommandRow{"\x1b\x2a"sv, "ESC * m nL nH d1...dk", Kind::BitImage, 0, None, parseBitImage, "bit image"},
    CommandRow{"\x1b\x2d"sv, "ESC - n", Kind::Underline, 3, Byte, nullptr, "underline"},
    CommandRow{"\x1b\x32"sv, "ESC 2", Kind::DefaultLineSpacing, 2, None, nullptr, "default line spacing"},
    CommandRow{"\x1b\x33"sv, "ESC 3 n", Kind::LineSpacing, 3, Byte, nullptr, "line spacing"},
    CommandRow{"\x1b\x3d"sv, "ESC = n", Ign, 3, None, nullptr, "select peripheral device"},
    CommandRow{"\x1b\x3f"sv, "ESC ? n", Ign, 3, None, nullptr, "cancel user-defined character"},
    CommandRow{"\x1b\x40"sv, "ESC @", Kind::Initialize, 2, None, nullptr, "initialize"},
    CommandRow{"\x1b\x44"sv, "ESC D n1...nk NUL", Kind::TabPositions, 0, None, parseTabPositions,
               "horizontal tab positions"},
    CommandRow{"\x1b\x45"sv, "ESC E n", Kind::Emphasized, 3, Byte, nullptr, "emphasized"},
    CommandRow{"\x1b\x47"sv, "ESC G n", Kind::DoubleStrike, 3, Byte, nullptr, "double-strike"},
    CommandRow{"\x1b\x4a"sv, "ESC J n", Kind::FeedDots, 3, Byte, nullptr, "print and feed n dots"},
    CommandRow{"\x1b\x4b"sv, "ESC K n", Ign, 3, None, nullptr, "print and reverse feed"},
    CommandRow{"\x1b\x4c"sv, "ESC L", Ign, 2, None, nullptr, "select page mode"},
    CommandRow{"\x1b\x4d"sv, "ESC M n", Kind::SelectFont, 3, Byte, nullptr, "character font"},
    CommandRow{"\x1b\x52"sv, "ESC R n", Ign, 3, None, nullptr, "international character set"},
    CommandRow{"\x1b\x53"sv, "ESC S", Ign, 2, None, nullptr, "select standard mode"},
    CommandRow{"\x1b\x54"sv, "ESC T n", Ign, 3, None, nullptr, "print direction in page mode"},
    CommandRow{"\x1b\x56"sv, "ESC V n", Kind::Rotation, 3, Byte, nullptr, "90 degree clockwise rotation"},
    CommandRow{"\x1b\x57"sv, "ESC W xL xH yL yH dxL dxH dyL dyH", Ign, 10, None, nullptr,
               "print area in page mode"},
    CommandRow{"\x1b\x5c"sv, "ESC \\ nL nH", Ign, 4, None, nullptr, "relative print position"},
    CommandRow{"\x1b\x61"sv, "ESC a n", Kind::Justification, 3, Byte, nullptr,
               "justification (at the start of a line)"},
    CommandRow{"\x1b\x63\x33"sv, "ESC c 3 n", Ign, 4, None, nullptr,
               "paper sensors for the paper-end signal"},
    CommandRow{"\x1b\x63\x34"sv, "ESC c 4 n", Ign, 4, None, nullptr, "paper sensors that stop printing"},
    CommandRow{"\x1b\x63\x35"sv, "ESC c 5 n", Ign, 4, None, nullptr, "panel buttons"},
    CommandRow{"\x1b\x64"sv, "ESC d n", Kind::FeedLines, 3, Byte, nullptr, "print and feed n lines"},
    CommandRow{"\x1b\x65"sv, "ESC e n", Ign, 3, None, nullptr, "print and reverse feed lines"},
    CommandRow{"\x1b\x69"sv, "ESC i", Kind::Cut, 2, One, nullptr, "partial cut"},
    CommandRow{"\x1b\x6d"sv, "ESC m", Kind::Cut, 2, One, nullptr, "partial cut"},
    CommandRow{"\x1b\x70"sv, "ESC p m t1 t2", Ign, 5, None, nullptr, "drawer pulse"},
    CommandRow{"\x1b\x72"sv, "ESC r n", Ign, 3, None, nullptr, "print colour"},
    CommandRow{"\x1b\x74"sv, "ESC t n", Kind::CodeTable, 3, Byte, nullptr,
               "character code table outside Korean mode (PC437, WPC1252, PC866, ...)"},
    CommandRow{"\x1b\x75"sv, "ESC u n", Ign, 3, None, nullptr, "peripheral status, not answered"},
    CommandRow{"\x1b\x76"sv, "ESC v", Kind::StatusTransmit, 2, MinusOne, nullptr,
               "paper sensor status, answered"},
    CommandRow{"\x1b\x7b"sv, "ESC { n", Kind::UpsideDown, 3, Byte, nullptr,
               "upside-down printing (at the start of a line)"},

    CommandRow{"\x1c\x21"sv, "FS ! n", Ign, 3, None, nullptr, "Korean character print modes"},
    CommandRow{"\x1c\x26"sv, "FS &", Ign, 2, None, nullptr, "Korean character mode on (CP949 text)"},
    CommandRow{"\x1c\x28"sv, "FS ( fn pL pH d1...dk", Ign, 0, None, parseExtended, "extended function"},
    CommandRow{"\x1c\x2d"sv, "FS - n", Ign, 3, None, nullptr, "Korean character underline"},
    CommandRow{"\x1c\x2e"sv, "FS .", Ign, 2, None, nullptr, "Korean character mode off (ESC t table)"},
    CommandRow{"\x1c\x32"sv, "FS 2 c1 c2 d1...d72", Ign, 4 + 72, None, nullptr,
               "define user Korean character"},
    CommandRow{"\x1c\x43"sv, "FS C n", Ign, 3, None, nullptr, "character code system"},
    CommandRow{"\x1c\x53"sv, "FS S n1 n2", Ign, 4, None, nullptr, "Korean character spacing"},
    CommandRow{"\x1c\x57"sv, "FS W n", Ign, 3, None, nullptr, "Korean character quadruple size"},
    CommandRow{"\x1c\x70"sv, "FS p n m", Ign, 4, None, nullptr, "print NV bit image"},
    CommandRow{"\x1c\x71"sv, "FS q n [xL xH yL yH d1...dk]...", Ign, 0, None, parseNvBitImages,
               "define NV bit images"},

    CommandRow{"\x1d\x21"sv, "GS ! n", Kind::CharacterSize, 3, Byte, nullptr, "character size"},
    CommandRow{"\x1d\x24"sv, "GS $ nL nH", Ign, 4, None, nullptr, "vertical position in page mode"},
    CommandRow{"\x1d\x28\x6b"sv, "GS ( k pL pH cn fn [parameters]", Kind::TwoDimensionCode, 0, None,
               parseTwoDimensionCode,
               "QR code (cn 49), PDF417 (cn 48): size, error correction, store, print"},
    CommandRow{"\x1d\x28\x4c"sv, "GS ( L pL pH m fn [parameters]", Kind::Graphics, 0, None, parseGraphics,
               "graphics: store raster graphics (fn 112), print them (fn 50)"},
    CommandRow{"\x1d\x28"sv, "GS ( fn pL pH d1...dk", Ign, 0, None, parseExtended, "extended function"},
    CommandRow{"\x1d\x2a"sv, "GS * x y d1...d(x*y*8)", Ign, 0, None, parseDownloadedImage,
               "define downloaded bit image"},
    CommandRow{"\x1d\x2f"sv, "GS / m", Ign, 3, None, nullptr, "print downloaded bit image"},
    CommandRow{"\x1d\x38\x4c"sv, "GS 8 L p1 p2 p3 p4 m fn [parameters]", Kind::Graphics, 0, None,
               parseLongGraphics, "graphics, long form of GS ( L"},
    CommandRow{"\x1d\x38\x44"sv, "GS 8 D p1 p2 p3 p4 d1...dk", Ign, 0, None, parseLongExtended,
               "extended function, not printed"},
    CommandRow{"\x1d\x3a"sv, "GS :", Ign, 2, None, nullptr, "macro definition"},
    CommandRow{"\x1d\x42"sv, "GS B n", Kind::Reverse, 3, Byte, nullptr, "white/black reverse"},
    CommandRow{"\x1d\x43\x30"sv, "GS C 0 n m", Ign, 5, None, nullptr, "counter print mode"},
    CommandRow{"\x1d\x43\x31"sv, "GS C 1 aL aH bL bH n r", Ign, 9, None, nullptr, "counter mode"},
    CommandRow{"\x1d\x43\x32"sv, "GS C 2 nL nH", Ign, 5, None, nullptr, "counter value"},
    CommandRow{"\x1d\x45"sv, "GS E n", Ign, 3, None, nullptr, "print density"},
    CommandRow{"\x1d\x48"sv, "GS H n", Kind::HriPosition, 3, Byte, nullptr, "HRI position"},
    CommandRow{"\x1d\x49"sv, "GS I n", Ign, 3, None, nullptr, "printer ID, not answered"},
    CommandRow{"\x1d\x4c"sv, "GS L nL nH", Kind::LeftMargin, 4, Word, nullptr, "left margin"},
    CommandRow{"\x1d\x50"sv, "GS P x y", Ign, 4, None, nullptr, "motion units"},
    CommandRow{"\x1d\x54"sv, "GS T n", Ign, 3, None, nullptr, "print position to line start"},
    CommandRow{"\x1d\x56"sv, "GS V m [n]", Kind::Cut, 0, None, parseCut, "cut (and feed)"},
    CommandRow{"\x1d\x57"sv, "GS W nL nH", Kind::PrintAreaWidth, 4, Word, nullptr, "print area width"},
    CommandRow{"\x1d\x5c"sv, "GS \\ nL nH", Ign, 4, None, nullptr, "relative vertical position"},
    CommandRow{"\x1d\x5e"sv, "GS ^ r t m", Ign, 5, None, nullptr, "execute macro"},
    CommandRow{"\x1d\x61"sv, "GS a n", Kind::AutomaticStatusBack, 3, Byte, nullptr,
               "automatic status back: 4 bytes on each change of the enabled kinds"},
    CommandRow{"\x1d\x62"sv, "GS b n", Ign, 3, None, nullptr, "smoothing"},
    CommandRow{"\x1d\x63"sv, "GS c", Ign, 2, None, nullptr, "print counter"},
    CommandRow{"\x1d\x66"sv, "GS f n", Kind::HriFont, 3, Byte, nullptr, "HRI font"},
    CommandRow{"\x1d\x67\x30"sv, "GS g 0 m nL nH", Ign, 5, None, nullptr, "initialize maintenance counter"},
    CommandRow{"\x1d\x67\x32"sv, "GS g 2 m nL nH", Ign, 5, None, nullptr,
               "maintenance counter, not answered"},
    CommandRow{"\x1d\x68"sv, "GS h n", Kind::BarcodeHeight, 3, Byte, nullptr, "bar code height"},
    CommandRow{"\x1d\x6a"sv, "GS j n", Ign, 3, None, nullptr, "automatic status back for ink, not sent"},
    CommandRow{"\x1d\x6b"sv, "GS k m d1...dk NUL | GS k m n d1...dn", Kind::Barcode, 0, None, parseBarcode,
               "bar code: UPC-A, UPC-E, EAN13, EAN8, CODE39, ITF, CODABAR, CODE93, CODE128"},
    CommandRow{"\x1d\x72"sv, "GS r n", Kind::StatusTransmit, 3, Byte, nullptr,
               "status: 1 paper sensor, 2 drawer"},
    CommandRow{"\x1d\x76\x30"sv, "GS v 0 m xL xH yL yH d1...dk", Kind::RasterImage, 0, None, parseRasterImage,
               "raster bit image"},
    CommandRow{"\x1d\x77"sv, "GS w n", Kind::BarcodeWidth, 3, Byte, nullptr, "bar code module width"},
    CommandRow{"\x1d\x7a\x30"sv, "GS z 0 t1 t2", Ign, 5, None, nullptr, "online recovery wait time"},
};

// Compares the first `count` bytes, which may be fewer than the prefix has, so a buffer that is
// still too short can match as a possible beginning. `count` must not exceed either length.
bool startsWith(const QByteArray& buf, std::string_view prefix, qsizetype count)
{
    for (qsizetype i = 0; i < count; ++i)
        if (static_cast<char>(buf.at(i)) != prefix[static_cast<size_t>(i)])
            return false;
    return true;
}

Step fixedLength(const QByteArray& buf, const CommandRow& row)
{
    // This one check covers the parameter reads below, as a row's length includes its parameter
    // bytes.
    if (buf.size() < row.length)
        return needMore(row.length);
    // The parameter starts right after the selecting bytes. For 1B 24 2C 01 that is byte 2, and
    // Word gives n = 300.
    const auto p = static_cast<qsizetype>(row.prefix.size());
    int n = 0;
    switch (row.param) {
    case None:
        break;
    case Byte:
        n = static_cast<int>(at(buf, p));
        break;
    case Word:
        n = static_cast<int>(number(buf, p));
        break;
    case One:
        n = 1;
        break;
    case MinusOne:
        n = -1;
        break;
    }
    Step s = finished(buf, row.length, row.kind, n);
    // A command that is acted on is known by its kind. An ignored one shares its kind with many
    // others, so it takes the name and note of its row.
    if (row.kind == Ign) {
        s.command.name = row.name();
        s.command.note = QString::fromUtf8(row.note);
    }
    return s;
}

} // namespace

EscPosCommandTable::Step EscPosCommandTable::parse(const QByteArray& buf)
{
    const CommandRow* best = nullptr;
    // The length of the shortest prefix that the buffer is a beginning of, or 0 for none. The
    // shortest is chosen so that the caller does not take bytes that may belong to the next
    // command.
    qsizetype shortestLonger = 0;
    for (const CommandRow& row : Commands) {
        const auto length = static_cast<qsizetype>(row.prefix.size());
        // Comparing no more than what has arrived keeps rows in play whose prefix is still
        // incomplete. An empty buffer matches them all and so ends in a request for 1 byte.
        if (!startsWith(buf, row.prefix, std::min(length, buf.size())))
            continue;
        if (length <= buf.size()) {
            // The longest complete prefix wins whatever the order of the rows: 1D 28 6B matches
            // both "GS (" and "GS ( k" and takes the latter. Of two equal prefixes the earlier row
            // would stay.
            if (!best || length > static_cast<qsizetype>(best->prefix.size()))
                best = &row;
        } else if (shortestLonger == 0 || length < shortestLonger) {
            // After 1D 28 the row "GS (" already matches, but 1D 28 6B and 1D 28 4C may still
            // come, so 3 bytes are asked for before any row is used.
            shortestLonger = length;
        }
    }
    // A longer prefix may still come: wait for it.
    if (shortestLonger > 0)
        return needMore(shortestLonger);
    // ESC, FS and GS take the byte after them along, while other control bytes are dropped alone.
    // 1D 43 39 matches no row: 2 bytes are consumed and the 39 is read again, as the text "9".
    if (!best) {
        const unsigned first = at(buf, 0);
        const bool escape = first == 0x1B || first == 0x1C || first == 0x1D;
        return unknown(buf, escape && buf.size() >= 2 ? 2 : 1);
    }
    return best->parse ? best->parse(buf, *best) : fixedLength(buf, *best);
}

QStringList EscPosCommandTable::list()
{
    QStringList lines;
    for (const CommandRow& row : Commands) {
        // This row catches bad function bytes and is not a command to offer.
        if (row.kind == Kind::Malformed)
            continue;
        QStringList hex;
        // Without the cast a byte from 0x80 up could become a negative number and print as a long
        // row of hex digits.
        for (char c : row.prefix)
            hex << QStringLiteral("%1").arg(static_cast<unsigned char>(c), 2, 16, QLatin1Char('0')).toUpper();
        const QString length =
            row.parse ? QStringLiteral("varies")
                      : QStringLiteral("%1 byte%2").arg(row.length).arg(row.length == 1 ? "" : "s");
        // The negative widths pad on the right to line the columns up; longer text is not cut and
        // pushes the rest along. The calls are chained, so a syntax containing % and a digit would
        // be taken for a place marker by the next one.
        lines << QStringLiteral("%1  %2  %3  %4")
                     .arg(hex.join(QLatin1Char(' ')), -9)
                     .arg(QString::fromLatin1(row.syntax), -38)
                     .arg(length, -8)
                     .arg(QString::fromUtf8(row.note));
    }
    return lines;
}

} // namespace qv::printer
