/*
 * Describes the ESC/POS language as a constexpr table, in which a row ties a byte prefix to a
 * command kind, a length or parser, a note and, for many rows, a describer for the log. A parser
 * gets the buffer from the command's first byte and answers with a Step: more bytes are needed,
 * the command is finished, or it is malformed after a given number of bytes. Parsers keep nothing
 * between calls, so they start again from the prefix whenever more input has come. The fields a
 * parser fills in, chiefly n, m and data, are what the describer later reads, so the two must
 * agree on their meaning. CommandSet::escPos() hands the table out.
 */
#include "printer/commands/commandset.h"

// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/commandparsing.h"

// std
#include <array>
#include <string_view>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;
using Step = CommandStep;
using namespace parsing;
using namespace std::literals;

// "GS ( k": the name of a command whose function byte is part of it (a printable byte, or hex).
QString functionName(const char* prefix, unsigned fn)
{
    // The space is left out of the printable range because it would be invisible at the end of a
    // name. Function byte 0x41 after "GS (" gives "GS ( A", while 0x05 gives "GS ( 05" and 0x20
    // gives "GS ( 20".
    const QString f = fn > 0x20 && fn < 0x7F
                          ? QString(QChar(fn))
                          : QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
    return QString::fromLatin1(prefix) + QLatin1Char(' ') + f;
}

// The length depends on n, so the row cannot state it: n from 1 to 4 ends the command at three
// bytes, while 7 and 8 take a fourth.
Step parseStatusRequest(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned n = at(buf, 2);
    if (n >= 1 && n <= 4)
        return finished(buf, 3, Kind::StatusRequest, static_cast<int>(n));
    // The fourth byte is waited for but not looked at. Ending the command at three bytes would
    // leave that byte to be read as the start of something else.
    if (n == 7 || n == 8) {
        if (buf.size() < 4)
            return needMore(4);
        return named(buf, 4, Kind::Ignored, row.name(), "ink status, not answered");
    }
    return malformed(buf, 3, row.name(), "no such status");
}

// ESC & and FS q: `count` records from byte `start` on, each a header of `header` bytes that tells how many
// data bytes follow it (`size` of the header's offset; -1 for a header out of range). The whole run is one
// command, which the printer ignores.
Step parseRecords(const QByteArray& buf, const CommandRow& row, qsizetype start, unsigned count,
                  qsizetype header, qint64 (*size)(const QByteArray&, qsizetype), const char* tooLarge)
{
    // i is the offset of the current record's header. After the last record it is the length of
    // the whole command, and with a count of 0 it stays at start, so FS q with n = 0 is complete
    // at its three bytes.
    qsizetype i = start;
    for (unsigned record = 0; record < count; ++record) {
        // The header must be complete before size() reads it. The total asked for is only what is
        // known so far, and it grows as further headers arrive.
        if (buf.size() < i + header)
            return needMore(i + header);
        const qint64 data = size(buf, i);
        // The limit is put on the whole run, not on one record, and is tested in 64 bits before
        // the size is narrowed below. A bad record ends the command right after its header,
        // because the place where its data would end cannot be relied on.
        if (data < 0 || i + header + data > CommandDecoder::MaxData)
            return malformed(buf, i + header, row.name(), tooLarge);
        // This may step past the bytes received so far. The header check of the next round notices
        // that, and for the last record the check after the loop does.
        i += header + static_cast<qsizetype>(data);
    }
    if (buf.size() < i)
        return needMore(i);
    return named(buf, i, Kind::Ignored, row.name(), row.note);
}

// The total follows from the widths, one character after the other. With y = 3 and c1 = c2 = 65, a
// width of 12 gives 5 + 1 + 36 = 42 bytes. A width of 0 is accepted and adds its width byte alone.
Step parseUserCharacters(const QByteArray& buf, const CommandRow& row)
{
    // ESC & y c1 c2, then for each character c1..c2 a width x (at most 12) and y*x bytes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned y = at(buf, 2), c1 = at(buf, 3), c2 = at(buf, 4);
    // The order of c1 and c2 has to be checked before the count is formed: the values are
    // unsigned, so c2 - c1 + 1 would wrap to a huge count for a reversed range.
    if (y < 1 || y > 3 || c1 < 32 || c2 > 126 || c1 > c2)
        return malformed(buf, 5, row.name(), "bad user-defined character range");
    // The lambda captures nothing, as it must convert to the plain function pointer parseRecords
    // takes. That is why it reads y from byte 2 again instead of using the variable above.
    const auto size = [](const QByteArray& b, qsizetype i) -> qint64 {
        return at(b, i) > 12 ? -1 : qint64(at(b, 2)) * at(b, i);
    };
    return parseRecords(buf, row, 5, c2 - c1 + 1, 1, size, "user-defined character too wide");
}

// The two length bytes count columns, not bytes, so the mode has to be known before the data can
// be measured. With m = 33, nL = 0x40 and nH = 1 there are 320 columns, 960 data bytes and 965
// bytes in all.
Step parseBitImage(const QByteArray& buf, const CommandRow& row)
{
    // ESC * m nL nH d1 ... dk: one byte a column in the 8-dot modes, three in the 24-dot modes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned m = at(buf, 2);
    const qint64 columns = number(buf, 3);
    qint64 k;
    if (m == 0 || m == 1)
        k = columns;
    else if (m == 32 || m == 33)
        k = columns * 3;
    else
        return malformed(buf, 5, row.name(), "no such bit image mode");
    // The command's n takes the mode and its m takes the column count, which is the reverse of
    // what the letters in the syntax suggest. The describer bitImage() depends on this order.
    Step s = withData(buf, 5, k, Kind::BitImage, row.name(), "");
    s.command.n = static_cast<int>(m);
    s.command.m = static_cast<int>(columns);
    return s;
}

Step parseNvBitImages(const QByteArray& buf, const CommandRow& row)
{
    // FS q n, then n images: xL xH yL yH and x*y*8 bytes each.
    if (buf.size() < 3)
        return needMore(3);
    // Two 16-bit sizes multiplied by 8 can reach about 34 thousand million, well past 32 bits. The
    // result therefore goes back as a qint64, and parseRecords compares it with the limit before
    // narrowing it.
    const auto size = [](const QByteArray& b, qsizetype i) -> qint64 {
        return number(b, i) * number(b, i + 2) * 8;
    };
    return parseRecords(buf, row, 3, at(buf, 2), 4, size, "NV bit images too large");
}

// FS ( fn pL pH ... and GS ( fn pL pH ...: a function byte, then a two-byte length of what follows.
Step parseExtended(const QByteArray& buf, const CommandRow& row)
{
    // Three bytes of command and function and two of length make the five-byte header. The length
    // counts what comes after these five, so a length of 3 makes a command of eight bytes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned fn = at(buf, 2);
    Step s = withData(buf, 5, number(buf, 3), Kind::Ignored, row.name(), row.note);
    // The name from the row is replaced by one with the actual function byte, so that the log
    // tells the extended functions apart. The FS and GS rows share this parser, and the first byte
    // of the prefix says which of them matched.
    s.command.name = functionName(row.prefix[0] == 0x1C ? "FS (" : "GS (", fn);
    return s;
}

// GS ( L and GS 8 L, the graphics: after the length come m (48) and the function fn. Storing raster
// graphics (fn 112) and printing what is stored (fn 50, or 2) are Graphics commands with `n` the function
// and `data` what follows fn; the other functions (NV graphics, capacities) are skipped.
Step graphics(const QByteArray& buf, const CommandRow& row, qsizetype header, qint64 length)
{
    // A length below 2 has no room for m and fn, so it must be turned away before they are read;
    // with a length of 1, the size passed to mid() further down would also be -1, which means the
    // rest of the buffer. Lengths above the limit leave here too, before the conversion to
    // qsizetype.
    if (length > CommandDecoder::MaxData || length < 2)
        return withData(buf, header, length, Kind::Ignored, row.name(), "graphics, not printed");
    const qsizetype total = header + static_cast<qsizetype>(length);
    if (buf.size() < total)
        return needMore(total);
    const unsigned m = at(buf, header);
    const unsigned fn = at(buf, header + 1);
    // A function that is not handled still takes up its full length, so its payload is not read as
    // text or as other commands.
    if (m != 48 || (fn != 112 && fn != 50 && fn != 2))
        return named(buf, total, Kind::Ignored, row.name(), "graphics function, not printed");
    // Function 2 is stored as 50, so that whoever reads the command has a single value to test for
    // printing.
    Step s = finished(buf, total, Kind::Graphics, static_cast<int>(fn == 2 ? 50 : fn));
    s.command.name = row.name();
    // The data starts behind m and fn and ends with this command, even if the buffer holds more.
    // For GS ( L with a length of 12 the total is 17, and the data is the 10 bytes from offset 7.
    s.command.data = buf.mid(header + 2, total - header - 2);
    return s;
}

// The header of 5 is the three prefix bytes and a two-byte length. Everything after it is laid out
// as in the long form, so both leave the rest to graphics().
Step parseGraphics(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 5)
        return needMore(5);
    return graphics(buf, row, 5, number(buf, 3));
}

// The same as parseGraphics() with a four-byte length, which makes the header 7 bytes. Such a
// length can claim up to 4294967295 bytes, which is why graphics() takes it as a qint64.
Step parseLongGraphics(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 7)
        return needMore(7);
    return graphics(buf, row, 7, number(buf, 3, 4));
}

// GS ( k pL pH cn fn ...: the 2D codes. At least cn and fn follow the length.
Step parseTwoDimensionCode(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 5)
        return needMore(5);
    const qint64 length = number(buf, 3);
    if (length > CommandDecoder::MaxData)
        return withData(buf, 5, length, Kind::Ignored, row.name(), "");
    const qsizetype total = 5 + static_cast<qsizetype>(length);
    if (buf.size() < total)
        return needMore(total);
    // This is tested after the wait for the whole command, so that a length of 0 or 1 is rejected
    // together with the byte it announces, and that byte is not read as new input. From here on,
    // offsets 5 and 6 are known to belong to the command.
    if (length < 2)
        return malformed(buf, total, row.name(), "no symbol and function");
    // The command's n is cn, the kind of symbol, and its m is fn, the function. twoDimensionCode()
    // passes them on in that order.
    Step s = finished(buf, total, Kind::TwoDimensionCode, static_cast<int>(at(buf, 5)),
                      static_cast<int>(at(buf, 6)));
    s.command.name = row.name();
    s.command.data = buf.mid(7);
    return s;
}

// The data is x*y*8 bytes after a four-byte header. With x = 48 and y = 2 that is 768 bytes, so
// 772 in all; if x or y is 0, the header is the whole command.
Step parseDownloadedImage(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 4)
        return needMore(4);
    return withData(buf, 4, qint64(at(buf, 2)) * at(buf, 3) * 8, Kind::Ignored, row.name(), row.note);
}

// Seven bytes are the three of the prefix and the four of the length, which counts what follows
// them.
Step parseLongExtended(const QByteArray& buf, const CommandRow& row)
{
    // GS 8 D p1 p2 p3 p4 ...: a four-byte length.
    if (buf.size() < 7)
        return needMore(7);
    return withData(buf, 7, number(buf, 3, 4), Kind::Ignored, row.name(), row.note);
}

// The same prefix starts a three-byte and a four-byte form, and m decides between them. The modes
// 48 and 49 are the digits 0 and 1 and mean the same as the numbers 0 and 1.
Step parseCut(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned m = at(buf, 2);
    if (m == 0 || m == 1 || m == 48 || m == 49)
        return finished(buf, 3, Kind::Cut, static_cast<int>(m));
    // These modes also carry an amount n, kept as the command's m. The bytes 1D 56 42 03 give a
    // command with n = 66 and m = 3, and after the first three of them the parser has to ask for
    // the fourth.
    if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104)
        return buf.size() < 4
                   ? needMore(4)
                   : finished(buf, 4, Kind::Cut, static_cast<int>(m), static_cast<int>(at(buf, 3)));
    return malformed(buf, 3, row.name(), "no such cut mode");
}

// The value of m selects one of two layouts. Up to 6 the data runs to a NUL, and from 65 to 73 a
// count byte comes first. Values between and above these are rejected after three bytes, since
// nothing tells how long such a command would be.
Step parseBarcode(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned m = at(buf, 2);
    if (m <= 6) {
        // Data up to a NUL. A control byte inside means the NUL was lost: the bar code is rejected there,
        // and the control byte is read as the command it starts, so one missing NUL costs one bar code.
        constexpr qsizetype maxData = 255;
        // The search starts at the first data byte on every call, as no position is kept from the
        // call before. The length limit below keeps this repeated work small.
        for (qsizetype i = 3; i < buf.size(); ++i) {
            const unsigned b = at(buf, i);
            if (b == 0) {
                Step s = finished(buf, i + 1, Kind::Barcode, static_cast<int>(m));
                s.command.data = buf.mid(3, i - 3);
                return s;
            }
            // The count passed on is i and not i + 1, which leaves the control byte in the input.
            // For 1D 6B 04 31 32 1B 40, five bytes are dropped and ESC @ is still carried out.
            if (b < 0x20)
                return malformed(buf, i, row.name(), "bar code data not ended by NUL");
            // i - 3 + 1 is the number of data bytes up to this one. At the 255th, i is 257 and the
            // next byte decides: a NUL ends a bar code of full length, any other byte rejects the
            // first 258 bytes, and if it has not arrived the parser goes on waiting.
            if (i - 3 + 1 >= maxData && i + 1 < buf.size() && at(buf, i + 1) != 0)
                return malformed(buf, i + 1, row.name(), "bar code data too long");
        }
        // No total can be given here, because the place of the NUL is not known yet.
        return needMore();
    }
    // In this form the count byte alone sets the end, so the data may hold NUL and control bytes.
    // A count of 0 gives a finished command with empty data.
    if (m >= 65 && m <= 73) {
        if (buf.size() < 4)
            return needMore(4);
        const qsizetype n = at(buf, 3);
        if (buf.size() < 4 + n)
            return needMore(4 + n);
        Step s = finished(buf, 4 + n, Kind::Barcode, static_cast<int>(m), static_cast<int>(n));
        s.command.data = buf.mid(4, n);
        return s;
    }
    return malformed(buf, 3, row.name(), "no such bar code system");
}

// The eight-byte header is the three-byte prefix, m, and two sizes of two bytes each. The width
// counts bytes of eight dots and not dots, which is why the describer of this command multiplies
// it by 8.
Step parseRasterImage(const QByteArray& buf, const CommandRow& row)
{
    // GS v 0 m xL xH yL yH d1 ... dk: x bytes a row, y rows.
    if (buf.size() < 8)
        return needMore(8);
    return parsing::rasterImage(buf, row, 8, number(buf, 4), number(buf, 6));
}

// A function byte this command does not have.
Step parseNoSuchFunction(const QByteArray& buf, const CommandRow& row)
{
    // When just DLE DC4 has arrived, this row is the longest match, so it has to ask for the
    // function byte before it rejects anything. A third byte of 01, 02, 07 or 08 then matches one
    // of the longer prefixes instead.
    if (buf.size() < 3)
        return needMore(3);
    return malformed(buf, 3, row.name(), row.note);
}

// What the parameters of a command mean, for the log.

// One of the names, by a parameter given either way; "ignored" out of range.
QString oneOf(int n, std::initializer_list<const char*> names)
{
    // The index is checked at both ends before names is read, so a negative result and one past
    // the last name both give "ignored". A describer thus sets the valid range just by the number
    // of names it passes.
    const int i = zeroOrDigit(n);
    return i >= 0 && i < static_cast<int>(names.size()) ? QString::fromLatin1(names.begin()[i])
                                                        : QStringLiteral("ignored");
}

// The bits are independent and are listed together: 0x30 gives "double height, double width".
QString printModes(int n)
{
    QStringList modes;
    if (n & 0x01)
        modes << QStringLiteral("font B");
    if (n & 0x08)
        modes << QStringLiteral("emphasized");
    if (n & 0x10)
        modes << QStringLiteral("double height");
    if (n & 0x20)
        modes << QStringLiteral("double width");
    if (n & 0x80)
        modes << QStringLiteral("underline");
    // Font A is named when none of the other modes is set. A value of 0x08 therefore reads
    // "emphasized", with no mention of the font.
    if (modes.isEmpty())
        modes << QStringLiteral("font A");
    return modes.join(QStringLiteral(", "));
}

// The cases are the four values that parseStatusRequest() accepts as a StatusRequest; a value
// added there needs its text here, or the log just says "status".
QString statusName(int n)
{
    switch (n) {
    case 1:
        return QStringLiteral("printer status");
    case 2:
        return QStringLiteral("off-line cause");
    case 3:
        return QStringLiteral("error cause");
    case 4:
        return QStringLiteral("paper sensor");
    default:
        return QStringLiteral("status");
    }
}

QString twoDimensionName(int cn, int fn, qsizetype dataSize)
{
    // One parameter byte precedes the symbol data in a store function, so it is not counted as
    // stored. The lower bound keeps empty data from being shown as -1 bytes.
    const qsizetype stored = std::max<qsizetype>(dataSize - 1, 0);
    // The kind of symbol has to be settled first, as the same function number differs between the
    // two: 67 is the module size of a QR code but the module width of PDF417.
    if (cn == 49) {
        switch (fn) {
        case 65:
            return QStringLiteral("QR code model");
        case 67:
            return QStringLiteral("QR code module size");
        case 69:
            return QStringLiteral("QR code error correction");
        case 80:
            return QStringLiteral("QR code store %1 bytes").arg(stored);
        case 81:
            return QStringLiteral("QR code print");
        case 82:
            return QStringLiteral("QR code size, not answered");
        default:
            return QStringLiteral("QR code, no such function");
        }
    }
    if (cn == 48) {
        switch (fn) {
        case 65:
            return QStringLiteral("PDF417 columns");
        case 66:
            return QStringLiteral("PDF417 rows");
        case 67:
            return QStringLiteral("PDF417 module width");
        case 68:
            return QStringLiteral("PDF417 row height");
        case 69:
            return QStringLiteral("PDF417 error correction");
        case 70:
            return QStringLiteral("PDF417 options");
        case 80:
            return QStringLiteral("PDF417 store %1 bytes").arg(stored);
        case 81:
            return QStringLiteral("PDF417 print");
        case 82:
            return QStringLiteral("PDF417 size, not answered");
        default:
            return QStringLiteral("PDF417, no such function");
        }
    }
    return QStringLiteral("2D code, not printed");
}

// The groups cover the modes that parseCut() accepts. A mode added there without a case here is
// logged as a plain "cut".
QString cutName(int m)
{
    switch (m) {
    case 0:
    case 48:
        return QStringLiteral("full cut");
    case 1:
    case 49:
        return QStringLiteral("partial cut");
    case 65:
    case 103:
        return QStringLiteral("feed and full cut");
    case 66:
    case 104:
        return QStringLiteral("feed and partial cut");
    case 97:
        return QStringLiteral("full cut at the cutting position");
    case 98:
        return QStringLiteral("partial cut at the cutting position");
    default:
        return QStringLiteral("cut");
    }
}

// The describers of the rows: each says its command's mnemonic, parameters and meaning.
QString statusRequest(const EscPosCommand& c)
{
    return said(c, 1, statusName(c.n));
}
QString enquiry(const EscPosCommand& c)
{
    return said(c, 1,
                c.n == 2   ? QStringLiteral("recover, clear buffers")
                : c.n == 1 ? QStringLiteral("recover and go on")
                           : QStringLiteral("real-time request"));
}
// The row's prefix already takes in the function byte 08, so the text is put together by hand.
// Dropping two of the ten raw bytes leaves 08 and the seven bytes d1 to d7.
QString clearBuffers(const EscPosCommand& c)
{
    // The function byte is shown as a parameter, as the manuals write the request.
    return QStringLiteral("DLE DC4 ") + hexBytes(c.raw.mid(2)) + QStringLiteral(" (clear buffers)");
}
QString characterSpacing(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("character spacing %1 dots").arg(c.n));
}
QString printMode(const EscPosCommand& c)
{
    return said(c, 1, printModes(c.n));
}
QString absolutePosition(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("position %1 dots").arg(c.n));
}
// Here n is the mode and m the number of columns, as parseBitImage() stores them. Three parameter
// bytes are shown, m, nL and nH, which keeps the image data out of the log.
QString bitImage(const EscPosCommand& c)
{
    return said(c, 3, QStringLiteral("bit image, %1 columns of %2 dots").arg(c.m).arg(c.n >= 32 ? 24 : 8));
}
QString underline(const EscPosCommand& c)
{
    return said(c, 1, oneOf(c.n, {"underline off", "underline 1 dot", "underline 2 dots"}));
}
QString lineSpacing(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("line spacing %1 dots").arg(c.n));
}
QString emphasized(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("emphasized ") + onOff(c.n));
}
QString doubleStrike(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("double-strike ") + onOff(c.n));
}
QString feedDots(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("print and feed %1 dots").arg(c.n));
}
QString feedLines(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("print and feed %1 lines").arg(c.n));
}
// Testing the lowest bit serves both ways of giving the parameter: 49, the digit 1, is odd like 1,
// and 48 is even like 0.
QString selectFont(const EscPosCommand& c)
{
    return said(c, 1, (c.n & 1) ? QStringLiteral("font B") : QStringLiteral("font A"));
}
// The two lowest bits are enough for numbers and digits alike: 48 & 3 is 0, so off, while 49 and
// 50 leave 1 and 2, so on.
QString rotation(const EscPosCommand& c)
{
    return said(
        c, 1, (c.n & 3) ? QStringLiteral("90 degree rotation on") : QStringLiteral("90 degree rotation off"));
}
QString justification(const EscPosCommand& c)
{
    return said(c, 1, oneOf(c.n, {"left", "centre", "right"}));
}
// The -1 stands in place of a fixed parameter count, because this describer serves ESC i and ESC
// m, which have no parameters, as well as GS V with one or two.
QString cut(const EscPosCommand& c)
{
    return said(c, -1, cutName(c.n));
}
QString codeTable(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("code table ") + codeTableName(c.n));
}
QString upsideDown(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("upside-down ") + onOff(c.n));
}
// Bits 4 to 6 hold the width and bits 0 to 2 the height, each stored as one less than the factor.
// 0x25 therefore means width 3 and height 6, and 0 is the normal size.
QString characterSize(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("width %1, height %2").arg(((c.n >> 4) & 7) + 1).arg((c.n & 7) + 1));
}
QString twoDimensionCode(const EscPosCommand& c)
{
    return said(c, -1, twoDimensionName(c.n, c.m, c.data.size()));
}
QString graphics(const EscPosCommand& c)
{
    // Both graphics prefixes are three bytes long, so their size alone cannot tell them apart. The
    // second byte, 0x38, marks the form with the four-byte length.
    const qsizetype header = c.row->prefix.size() == 3 && c.raw.startsWith("\x1d\x38") ? 7 : 5;
    // Counts the parameter bytes to show: the length bytes, then m and fn, and for a store the
    // eight bytes that describe the image. That is 12 for GS ( L with fn 112 and 4 with fn 50,
    // while the long form has two more; the raster data stays out of the log.
    const qsizetype shown = header - 3 + 2 + (c.n == 112 ? 8 : 0);
    if (c.n != 112)
        return said(c, shown, QStringLiteral("print the stored graphics"));
    // Reads a word with its low byte first, or 0 when the data is too short to hold it. The casts
    // matter where char is signed: without them a byte of 0xF0 would count as -16. Offsets are
    // relative to data, which begins after fn, so the width is at 4 and the height at 6.
    const auto word = [&c](qsizetype i) {
        return i + 1 < c.data.size()
                   ? static_cast<unsigned char>(c.data[i]) + static_cast<unsigned char>(c.data[i + 1]) * 256
                   : 0;
    };
    return said(c, shown, QStringLiteral("store graphics %1 x %2 dots").arg(word(4)).arg(word(6)));
}
QString reverse(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("reverse ") + onOff(c.n));
}
QString hriPosition(const EscPosCommand& c)
{
    return said(c, 1, oneOf(c.n, {"HRI not printed", "HRI above", "HRI below", "HRI above and below"}));
}
QString leftMargin(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("left margin %1 dots").arg(c.n));
}
QString printAreaWidth(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("print area width %1 dots").arg(c.n));
}
// The parameter is a set of bits, one for each kind of status, so any value other than 0 counts as
// on.
QString automaticStatusBack(const EscPosCommand& c)
{
    return said(c, 1,
                c.n == 0 ? QStringLiteral("automatic status back off")
                         : QStringLiteral("automatic status back on"));
}
QString hriFont(const EscPosCommand& c)
{
    return said(c, 1, (c.n & 1) ? QStringLiteral("HRI font B") : QStringLiteral("HRI font A"));
}
QString barcodeHeight(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("bar code height %1 dots").arg(c.n));
}
// The counted form has two parameter bytes before its data, m and the count, and the NUL-ended
// form has just m. The limit of 65 is the one parseBarcode() uses to separate them.
QString barcode(const EscPosCommand& c)
{
    return head(c, c.n >= 65 ? 2 : 1) + QLatin1Char(' ') + barcodeSystemName(c.n) + QLatin1Char(' ') +
           quotedData(c.data);
}
// ESC v shares this describer although it has no parameter. Its row supplies MinusOne, which
// matches neither 2 nor the digit 2, so it is logged as a paper sensor status.
QString statusTransmit(const EscPosCommand& c)
{
    return said(c, 1,
                (c.n == 2 || c.n == '2') ? QStringLiteral("drawer status")
                                         : QStringLiteral("paper sensor status"));
}
QString printerId(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("printer ID %1").arg(c.n));
}
// n is the width in bytes and m the number of rows, so a row of 48 bytes is shown as 384 dots. The
// five parameter bytes shown are m and the two sizes, without the image.
QString rasterImage(const EscPosCommand& c)
{
    return said(c, 5, QStringLiteral("raster image %1 x %2 dots").arg(c.n * 8).arg(c.m));
}
QString moduleWidth(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("module width %1 dots").arg(c.n));
}

using enum CommandRow::Param;
// An ignored command still needs its exact length in the table, or its parameters would be read as
// text or as further commands. In the rows below, the number after the kind is that length with
// the prefix included, so ESC W has 2 + 8 = 10, and 0 leaves the length to the parser named in the
// row. The sv suffix matters for NUL: it keeps the zero byte as a prefix of length 1, where a
// plain C string would be empty.
constexpr Kind Ign = Kind::Ignored;

// Every ESC/POS command the printer knows. The decoder picks the entry with the longest prefix that the bytes
// received start with; `--list-commands` prints this table.
constexpr std::array Commands = {
    CommandRow{"\x00"sv, "NUL", Kind::Nul, 1, None, nullptr, "ignored", mnemonicOnly},
    CommandRow{"\x09"sv, "HT", Kind::HorizontalTab, 1, None, nullptr, "horizontal tab", mnemonicOnly},
    CommandRow{"\x0a"sv, "LF", Kind::LineFeed, 1, None, nullptr, "print and line feed", mnemonicOnly},
    CommandRow{"\x0c"sv, "FF", Kind::FormFeed, 1, None, nullptr,
               "print in page mode (ignored in standard mode)", mnemonicOnly},
    CommandRow{"\x0d"sv, "CR", Kind::CarriageReturn, 1, None, nullptr, "carriage return", mnemonicOnly},
    CommandRow{"\x18"sv, "CAN", Ign, 1, None, nullptr, "cancel page mode data"},

    CommandRow{"\x10\x04"sv, "DLE EOT n", Kind::StatusRequest, 0, None, parseStatusRequest,
               "real-time status: 1 printer, 2 off-line cause, 3 error cause, 4 roll paper sensor",
               statusRequest},
    CommandRow{"\x10\x05"sv, "DLE ENQ n", Kind::RealTimeRequest, 3, Byte, nullptr,
               "real-time request: 1 recover and go on, 2 recover after clearing the buffers", enquiry},
    CommandRow{"\x10\x14"sv, "DLE DC4 fn", Kind::Malformed, 0, None, parseNoSuchFunction, "no such function"},
    CommandRow{"\x10\x14\x01"sv, "DLE DC4 1 m t", Ign, 5, None, nullptr, "real-time pulse (no drawer)"},
    CommandRow{"\x10\x14\x02"sv, "DLE DC4 2 a b", Ign, 5, None, nullptr, "power off"},
    CommandRow{"\x10\x14\x07"sv, "DLE DC4 7 m", Ign, 4, None, nullptr, "buzzer"},
    CommandRow{"\x10\x14\x08"sv, "DLE DC4 8 d1 d2 d3 d4 d5 d6 d7", Kind::RealTimeRequest, 10, None, nullptr,
               "clear buffers, answered 37 25 00", clearBuffers},

    CommandRow{"\x1b\x0c"sv, "ESC FF", Ign, 2, None, nullptr, "print in page mode"},
    CommandRow{"\x1b\x20"sv, "ESC SP n", Kind::CharacterSpacing, 3, Byte, nullptr, "character spacing",
               characterSpacing},
    CommandRow{"\x1b\x21"sv, "ESC ! n", Kind::PrintMode, 3, Byte, nullptr, "print modes", printMode},
    CommandRow{"\x1b\x24"sv, "ESC $ nL nH", Kind::AbsolutePosition, 4, Word, nullptr,
               "absolute print position", absolutePosition},
    CommandRow{"\x1b\x25"sv, "ESC % n", Ign, 3, None, nullptr, "user-defined character set"},
    CommandRow{"\x1b\x26"sv, "ESC & y c1 c2 [x d1...d(y*x)]...", Ign, 0, None, parseUserCharacters,
               "define user-defined characters"},
    CommandRow{"\x1b\x2a"sv, "ESC * m nL nH d1...dk", Kind::BitImage, 0, None, parseBitImage, "bit image",
               bitImage},
    CommandRow{"\x1b\x2d"sv, "ESC - n", Kind::Underline, 3, Byte, nullptr, "underline", underline},
    CommandRow{"\x1b\x32"sv, "ESC 2", Kind::DefaultLineSpacing, 2, None, nullptr, "default line spacing",
               byNote},
    CommandRow{"\x1b\x33"sv, "ESC 3 n", Kind::LineSpacing, 3, Byte, nullptr, "line spacing", lineSpacing},
    CommandRow{"\x1b\x3d"sv, "ESC = n", Ign, 3, None, nullptr, "select peripheral device"},
    CommandRow{"\x1b\x3f"sv, "ESC ? n", Ign, 3, None, nullptr, "cancel user-defined character"},
    CommandRow{"\x1b\x40"sv, "ESC @", Kind::Initialize, 2, None, nullptr, "initialize", byNote},
    CommandRow{"\x1b\x44"sv, "ESC D n1...nk NUL", Kind::TabPositions, 0, None, parseTabPositions,
               "horizontal tab positions", tabPositions},
    CommandRow{"\x1b\x45"sv, "ESC E n", Kind::Emphasized, 3, Byte, nullptr, "emphasized", emphasized},
    CommandRow{"\x1b\x47"sv, "ESC G n", Kind::DoubleStrike, 3, Byte, nullptr, "double-strike", doubleStrike},
    CommandRow{"\x1b\x4a"sv, "ESC J n", Kind::FeedDots, 3, Byte, nullptr, "print and feed n dots", feedDots},
    CommandRow{"\x1b\x4b"sv, "ESC K n", Ign, 3, None, nullptr, "print and reverse feed"},
    CommandRow{"\x1b\x4c"sv, "ESC L", Ign, 2, None, nullptr, "select page mode"},
    CommandRow{"\x1b\x4d"sv, "ESC M n", Kind::SelectFont, 3, Byte, nullptr, "character font", selectFont},
    CommandRow{"\x1b\x52"sv, "ESC R n", Ign, 3, None, nullptr, "international character set"},
    CommandRow{"\x1b\x53"sv, "ESC S", Ign, 2, None, nullptr, "select standard mode"},
    CommandRow{"\x1b\x54"sv, "ESC T n", Ign, 3, None, nullptr, "print direction in page mode"},
    CommandRow{"\x1b\x56"sv, "ESC V n", Kind::Rotation, 3, Byte, nullptr, "90 degree clockwise rotation",
               rotation},
    CommandRow{"\x1b\x57"sv, "ESC W xL xH yL yH dxL dxH dyL dyH", Ign, 10, None, nullptr,
               "print area in page mode"},
    CommandRow{"\x1b\x5c"sv, "ESC \\ nL nH", Ign, 4, None, nullptr, "relative print position"},
    CommandRow{"\x1b\x61"sv, "ESC a n", Kind::Justification, 3, Byte, nullptr,
               "justification (at the start of a line)", justification},
    CommandRow{"\x1b\x63\x33"sv, "ESC c 3 n", Ign, 4, None, nullptr,
               "paper sensors for the paper-end signal"},
    CommandRow{"\x1b\x63\x34"sv, "ESC c 4 n", Ign, 4, None, nullptr, "paper sensors that stop printing"},
    CommandRow{"\x1b\x63\x35"sv, "ESC c 5 n", Ign, 4, None, nullptr, "panel buttons"},
    CommandRow{"\x1b\x64"sv, "ESC d n", Kind::FeedLines, 3, Byte, nullptr, "print and feed n lines",
               feedLines},
    CommandRow{"\x1b\x65"sv, "ESC e n", Ign, 3, None, nullptr, "print and reverse feed lines"},
    CommandRow{"\x1b\x69"sv, "ESC i", Kind::Cut, 2, One, nullptr, "partial cut", cut},
    CommandRow{"\x1b\x6d"sv, "ESC m", Kind::Cut, 2, One, nullptr, "partial cut", cut},
    CommandRow{"\x1b\x70"sv, "ESC p m t1 t2", Ign, 5, None, nullptr, "drawer pulse"},
    CommandRow{"\x1b\x72"sv, "ESC r n", Ign, 3, None, nullptr, "print colour"},
    CommandRow{"\x1b\x74"sv, "ESC t n", Kind::CodeTable, 3, Byte, nullptr,
               "character code table outside Korean mode (PC437, WPC1252, PC866, ...)", codeTable},
    CommandRow{"\x1b\x75"sv, "ESC u n", Ign, 3, None, nullptr, "peripheral status, not answered"},
    CommandRow{"\x1b\x76"sv, "ESC v", Kind::StatusTransmit, 2, MinusOne, nullptr,
               "paper sensor status, answered", statusTransmit},
    CommandRow{"\x1b\x7b"sv, "ESC { n", Kind::UpsideDown, 3, Byte, nullptr,
               "upside-down printing (at the start of a line)", upsideDown},

    CommandRow{"\x1c\x21"sv, "FS ! n", Ign, 3, None, nullptr, "Korean character print modes"},
    CommandRow{"\x1c\x26"sv, "FS &", Kind::CharacterMode, 2, One, nullptr,
               "Korean character mode on (CP949 text)", byNote},
    CommandRow{"\x1c\x28"sv, "FS ( fn pL pH d1...dk", Ign, 0, None, parseExtended, "extended function"},
    CommandRow{"\x1c\x2d"sv, "FS - n", Ign, 3, None, nullptr, "Korean character underline"},
    CommandRow{"\x1c\x2e"sv, "FS .", Kind::CharacterMode, 2, None, nullptr,
               "Korean character mode off (ESC t table)", byNote},
    CommandRow{"\x1c\x32"sv, "FS 2 c1 c2 d1...d72", Ign, 4 + 72, None, nullptr,
               "define user Korean character"},
    CommandRow{"\x1c\x43"sv, "FS C n", Ign, 3, None, nullptr, "character code system"},
    CommandRow{"\x1c\x53"sv, "FS S n1 n2", Ign, 4, None, nullptr, "Korean character spacing"},
    CommandRow{"\x1c\x57"sv, "FS W n", Ign, 3, None, nullptr, "Korean character quadruple size"},
    CommandRow{"\x1c\x70"sv, "FS p n m", Ign, 4, None, nullptr, "print NV bit image"},
    CommandRow{"\x1c\x71"sv, "FS q n [xL xH yL yH d1...dk]...", Ign, 0, None, parseNvBitImages,
               "define NV bit images"},

    CommandRow{"\x1d\x21"sv, "GS ! n", Kind::CharacterSize, 3, Byte, nullptr, "character size",
               characterSize},
    CommandRow{"\x1d\x24"sv, "GS $ nL nH", Ign, 4, None, nullptr, "vertical position in page mode"},
    CommandRow{"\x1d\x28\x6b"sv, "GS ( k pL pH cn fn [parameters]", Kind::TwoDimensionCode, 0, None,
               parseTwoDimensionCode,
               "2D code: QR code (cn 49), PDF417 (cn 48); size, error correction, store, print",
               twoDimensionCode},
    CommandRow{"\x1d\x28\x4c"sv, "GS ( L pL pH m fn [parameters]", Kind::Graphics, 0, None, parseGraphics,
               "graphics: store raster graphics (fn 112), print them (fn 50)", graphics},
    CommandRow{"\x1d\x28"sv, "GS ( fn pL pH d1...dk", Ign, 0, None, parseExtended, "extended function"},
    CommandRow{"\x1d\x2a"sv, "GS * x y d1...d(x*y*8)", Ign, 0, None, parseDownloadedImage,
               "define downloaded bit image"},
    CommandRow{"\x1d\x2f"sv, "GS / m", Ign, 3, None, nullptr, "print downloaded bit image"},
    CommandRow{"\x1d\x38\x4c"sv, "GS 8 L p1 p2 p3 p4 m fn [parameters]", Kind::Graphics, 0, None,
               parseLongGraphics, "graphics, long form of GS ( L", graphics},
    CommandRow{"\x1d\x38\x44"sv, "GS 8 D p1 p2 p3 p4 d1...dk", Ign, 0, None, parseLongExtended,
               "extended function, not printed"},
    CommandRow{"\x1d\x3a"sv, "GS :", Ign, 2, None, nullptr, "macro definition"},
    CommandRow{"\x1d\x42"sv, "GS B n", Kind::Reverse, 3, Byte, nullptr, "white/black reverse", reverse},
    CommandRow{"\x1d\x43\x30"sv, "GS C 0 n m", Ign, 5, None, nullptr, "counter print mode"},
    CommandRow{"\x1d\x43\x31"sv, "GS C 1 aL aH bL bH n r", Ign, 9, None, nullptr, "counter mode"},
    CommandRow{"\x1d\x43\x32"sv, "GS C 2 nL nH", Ign, 5, None, nullptr, "counter value"},
    CommandRow{"\x1d\x45"sv, "GS E n", Ign, 3, None, nullptr, "print density"},
    CommandRow{"\x1d\x48"sv, "GS H n", Kind::HriPosition, 3, Byte, nullptr, "HRI position", hriPosition},
    CommandRow{"\x1d\x49"sv, "GS I n", Kind::PrinterId, 3, Byte, nullptr,
               "printer ID: 1 model, 2 type, 3 version, 65-69 firmware, maker, model name, serial, fonts",
               printerId},
    CommandRow{"\x1d\x4c"sv, "GS L nL nH", Kind::LeftMargin, 4, Word, nullptr, "left margin", leftMargin},
    CommandRow{"\x1d\x50"sv, "GS P x y", Ign, 4, None, nullptr, "motion units"},
    CommandRow{"\x1d\x54"sv, "GS T n", Ign, 3, None, nullptr, "print position to line start"},
    CommandRow{"\x1d\x56"sv, "GS V m [n]", Kind::Cut, 0, None, parseCut, "cut (and feed)", cut},
    CommandRow{"\x1d\x57"sv, "GS W nL nH", Kind::PrintAreaWidth, 4, Word, nullptr, "print area width",
               printAreaWidth},
    CommandRow{"\x1d\x5c"sv, "GS \\ nL nH", Ign, 4, None, nullptr, "relative vertical position"},
    CommandRow{"\x1d\x5e"sv, "GS ^ r t m", Ign, 5, None, nullptr, "execute macro"},
    CommandRow{"\x1d\x61"sv, "GS a n", Kind::AutomaticStatusBack, 3, Byte, nullptr,
               "automatic status back: 4 bytes on each change of the enabled kinds", automaticStatusBack},
    CommandRow{"\x1d\x62"sv, "GS b n", Ign, 3, None, nullptr, "smoothing"},
    CommandRow{"\x1d\x63"sv, "GS c", Ign, 2, None, nullptr, "print counter"},
    CommandRow{"\x1d\x66"sv, "GS f n", Kind::HriFont, 3, Byte, nullptr, "HRI font", hriFont},
    CommandRow{"\x1d\x67\x30"sv, "GS g 0 m nL nH", Ign, 5, None, nullptr, "initialize maintenance counter"},
    CommandRow{"\x1d\x67\x32"sv, "GS g 2 m nL nH", Ign, 5, None, nullptr,
               "maintenance counter, not answered"},
    CommandRow{"\x1d\x68"sv, "GS h n", Kind::BarcodeHeight, 3, Byte, nullptr, "bar code height",
               barcodeHeight},
    CommandRow{"\x1d\x6a"sv, "GS j n", Ign, 3, None, nullptr, "automatic status back for ink, not sent"},
    CommandRow{"\x1d\x6b"sv, "GS k m d1...dk NUL | GS k m n d1...dn", Kind::Barcode, 0, None, parseBarcode,
               "bar code: UPC-A, UPC-E, EAN13, EAN8, CODE39, ITF, CODABAR, CODE93, CODE128", barcode},
    CommandRow{"\x1d\x72"sv, "GS r n", Kind::StatusTransmit, 3, Byte, nullptr,
               "status: 1 paper sensor, 2 drawer", statusTransmit},
    CommandRow{"\x1d\x76\x30"sv, "GS v 0 m xL xH yL yH d1...dk", Kind::RasterImage, 0, None, parseRasterImage,
               "raster bit image", rasterImage},
    CommandRow{"\x1d\x77"sv, "GS w n", Kind::BarcodeWidth, 3, Byte, nullptr, "bar code module width",
               moduleWidth},
    CommandRow{"\x1d\x7a\x30"sv, "GS z 0 t1 t2", Ign, 5, None, nullptr, "online recovery wait time"},
};

} // namespace

// The set is a constexpr object with static storage, as is the table behind it, so the reference
// stays valid for the whole run and the first call builds nothing. For the link to the other
// command set, the address of CommandSet::star is stored, which needs no call here.
const CommandSet& CommandSet::escPos()
{
    // ESC, FS and GS begin the two-byte commands.
    static constexpr CommandSet set("ESC/POS", Commands, "\x1b\x1c\x1d", {.other = &CommandSet::star});
    return set;
}

} // namespace qv::printer
