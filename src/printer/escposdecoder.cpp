/*
 * Decodes an ESC/POS byte stream, fed in chunks of whatever size, into text runs and commands in
 * the order of their bytes. feed() gathers bytes from 0x20 up in text_; a control byte closes the
 * run and starts a command in pending_, which parse() examines from its first byte again as more
 * bytes arrive. The parse functions keep no state: they return a Step that either asks for more
 * bytes or gives the finished command and the length it used. Data too large to keep is counted
 * down in skipRemaining_ across calls. At the end of the stream, finish() reports the last text
 * and a half-received command.
 */
#include "escposdecoder.h"

#include "codepage.h"

#include <optional>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;

// The outcome of looking at the bytes of one command received so far.
struct Step {
    // While this is false, feed() looks at need alone; the command may be partly filled in and is
    // ignored.
    bool done = false;
    qsizetype need = 0; // when not done: the total length needed, or 0 when unknown (one more byte)
    // Counted from the start of the buffer and at least 1 in a finished step, so that feed() gets
    // further. It may be less than the buffer holds.
    qsizetype consumed = 0;
    qint64 skip = 0; // data bytes that follow and are skipped unread
    EscPosCommand command;
};

// The cast keeps bytes from 0x80 up positive where char is signed, so 0xE0 reads as 224 and not
// -32. The index must lie inside the buffer, which is why the parsers compare buf.size() before
// they read.
unsigned at(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b.at(i));
}

// The total counts from the start of the command, not the bytes still missing: with 2 of 5 bytes
// received, the caller passes 5.
Step needMore(qsizetype total = 0)
{
    Step s;
    s.need = total;
    return s;
}

// length must not exceed buf.size(), because left() would quietly give a raw shorter than the
// consumed count says.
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

Step named(const QByteArray& buf, qsizetype length, Kind kind, const char* name, const char* note)
{
    Step s = finished(buf, length, kind);
    s.command.name = QString::fromLatin1(name);
    s.command.note = QString::fromUtf8(note);
    return s;
}

// A command of fixed length whose effect the simulated paper does not show.
Step ignored(const QByteArray& buf, qsizetype length, const char* name, const char* note)
{
    // Even a command without effect must arrive whole, or its parameters would be taken for text
    // or new commands: ESC p waits for 5 bytes.
    if (buf.size() < length)
        return needMore(length);
    return named(buf, length, Kind::Ignored, name, note);
}

Step fixed(const QByteArray& buf, qsizetype length, Kind kind, int n = 0, int m = 0)
{
    if (buf.size() < length)
        return needMore(length);
    return finished(buf, length, kind, n, m);
}

// For two code bytes and one parameter, which goes into n as received, 0 to 255, with no range
// check here.
Step simple(const QByteArray& buf, Kind kind)
{
    if (buf.size() < 3)
        return needMore(3);
    return finished(buf, 3, kind, static_cast<int>(at(buf, 2)));
}

// The length says how much to give up, not how long the command really is: the bytes after it are
// decoded again as text or commands.
Step unknown(const QByteArray& buf, qsizetype length)
{
    return finished(buf, length, Kind::Unknown);
}

Step malformed(const QByteArray& buf, qsizetype length, const char* name, const char* note)
{
    return named(buf, length, Kind::Malformed, name, note);
}

// A header of headerLength bytes followed by dataLength data bytes: kept when small, skipped when large.
Step withData(const QByteArray& buf, qsizetype headerLength, qint64 dataLength, Kind kind, const char* name,
              const char* note)
{
    // Tested before waiting for data, so an oversized block is not gathered in pending_. The
    // command is finished as soon as its header is in, with raw holding just the header, and
    // feed() then drops the next dataLength bytes.
    if (dataLength > EscPosDecoder::MaxData) {
        Step s = named(buf, headerLength, Kind::Ignored, name, "data too large to keep");
        s.skip = dataLength;
        s.command.skipped = dataLength;
        return s;
    }
    const qsizetype total = headerLength + static_cast<qsizetype>(dataLength);
    if (buf.size() < total)
        return needMore(total);
    Step s = named(buf, total, kind, name, note);
    s.command.data = buf.mid(headerLength, static_cast<qsizetype>(dataLength));
    return s;
}

// "GS ( k": the name of a command whose function byte is part of it (a printable byte, or hex).
QString functionName(const char* prefix, unsigned fn)
{
    // A space is written as hex too. With the prefix "GS (", the function byte 'k' gives "GS ( k",
    // 0x03 gives "GS ( 03" and 0x1A gives "GS ( 1A".
    const QString f = fn > 0x20 && fn < 0x7F
                          ? QString(QChar(fn))
                          : QStringLiteral("%1").arg(fn, 2, 16, QLatin1Char('0')).toUpper();
    return QString::fromLatin1(prefix) + QLatin1Char(' ') + f;
}

// For EOT and DC4 the third byte decides the length, so it is read before the rest is asked for:
// DLE DC4 takes 5 bytes for function 1 but 10 for function 8.
Step parseDle(const QByteArray& buf)
{
    if (buf.size() < 2)
        return needMore(2);
    switch (at(buf, 1)) {
    case 0x04: { // EOT n
        if (buf.size() < 3)
            return needMore(3);
        const unsigned n = at(buf, 2);
        if (n >= 1 && n <= 4)
            return finished(buf, 3, Kind::StatusRequest, static_cast<int>(n));
        if (n == 7 || n == 8)
            return ignored(buf, 4, "DLE EOT", "ink status, not answered");
        return malformed(buf, 3, "DLE EOT", "no such status");
    }
    case 0x05:
        return ignored(buf, 3, "DLE ENQ", "real-time request");
    case 0x14: {
        if (buf.size() < 3)
            return needMore(3);
        switch (at(buf, 2)) {
        case 1:
            return ignored(buf, 5, "DLE DC4", "real-time pulse");
        case 2:
            return ignored(buf, 5, "DLE DC4", "power off");
        case 7:
            return ignored(buf, 4, "DLE DC4", "buzzer");
        case 8:
            return ignored(buf, 10, "DLE DC4", "clear buffers");
        default:
            return malformed(buf, 3, "DLE DC4", "no such function");
        }
    }
    default:
        // Only the DLE is given up, as the byte after it may start a command of its own: DLE ESC @
        // gives an unknown command and then an Initialize.
        return unknown(buf, 1);
    }
}

Step parseTabPositions(const QByteArray& buf)
{
    // ESC D n1 ... nk NUL: at most 32 ascending columns; a byte that is not greater than the one before
    // ends the setting and is read as ordinary data.
    qsizetype i = 2;
    unsigned previous = 0;
    while (true) {
        // The length is known only once the end is found, so no total is given: feed() adds one
        // byte and the scan runs again.
        if (i >= buf.size())
            return needMore();
        const unsigned b = at(buf, i);
        if (b == 0) {
            ++i;
            break;
        }
        // 1B 44 08 10 05 ends after 4 bytes with columns 8 and 16, and 05 is decoded again. The
        // NUL test comes first so that the NUL closing a full list of 32 columns still belongs to
        // the command.
        if (b <= previous || i - 2 >= 32)
            break;
        previous = b;
        ++i;
    }
    Step s = finished(buf, i, Kind::TabPositions);
    s.command.data = buf.mid(2, i - 2);
    // raw keeps the terminator, data does not. Columns are greater than 0, so a trailing zero can
    // only be the terminator. ESC D NUL leaves data empty.
    if (s.command.data.endsWith('\0'))
        s.command.data.chop(1);
    return s;
}

Step parseUserCharacters(const QByteArray& buf)
{
    // ESC & y c1 c2, then for each character c1..c2 a width x and y*x bytes.
    if (buf.size() < 5)
        return needMore(5);
    const unsigned y = at(buf, 2), c1 = at(buf, 3), c2 = at(buf, 4);
    if (y < 1 || y > 3 || c1 < 32 || c2 > 126 || c1 > c2)
        return malformed(buf, 5, "ESC &", "bad user-defined character range");
    // The widths are spread through the data, so each must be read to find the next. With y = 3
    // and one character of width 12, the loop first asks for 6 bytes to see the width, i becomes 5
    // + 1 + 36 = 42, and ignored() waits for those 42 bytes.
    qsizetype i = 5;
    for (unsigned c = c1; c <= c2; ++c) {
        if (i >= buf.size())
            return needMore(i + 1);
        const unsigned x = at(buf, i);
        if (x > 12)
            return malformed(buf, i + 1, "ESC &", "user-defined character too wide");
        i += 1 + static_cast<qsizetype>(y * x);
    }
    return ignored(buf, i, "ESC &", "define user-defined characters");
}

Step parseEsc(const QByteArray& buf)
{
    if (buf.size() < 2)
        return needMore(2);
    switch (at(buf, 1)) {
    case 0x0C:
        return ignored(buf, 2, "ESC FF", "print in page mode");
    case 0x20:
        return simple(buf, Kind::CharacterSpacing);
    case 0x21:
        return simple(buf, Kind::PrintMode);
    case 0x24:
        if (buf.size() < 4)
            return needMore(4);
        // Low byte first: 2C 01 gives 44 + 256 = 300.
        return finished(buf, 4, Kind::AbsolutePosition, static_cast<int>(at(buf, 2) + at(buf, 3) * 256));
    case 0x25:
        return ignored(buf, 3, "ESC %", "user-defined character set");
    case 0x26:
        return parseUserCharacters(buf);
    case 0x2A: { // ESC * m nL nH d1 ... dk
        if (buf.size() < 5)
            return needMore(5);
        const unsigned m = at(buf, 2);
        const qint64 columns = at(buf, 3) + at(buf, 4) * 256;
        // Counts data bytes, not columns: modes 32 and 33 send three bytes for each column, modes
        // 0 and 1 send one. Mode 33 with nL = 0x40 and nH = 1 means 320 columns and 960 bytes.
        // Another mode is refused, as its data length cannot be worked out.
        qint64 k;
        if (m == 0 || m == 1)
            k = columns;
        else if (m == 32 || m == 33)
            k = columns * 3;
        else
            return malformed(buf, 5, "ESC *", "no such bit image mode");
        Step s = withData(buf, 5, k, Kind::BitImage, "ESC *", "");
        // Set here because withData() knows nothing of the image's shape; a block too large to
        // keep still reports its mode and columns.
        s.command.n = static_cast<int>(m);
        s.command.m = static_cast<int>(columns);
        return s;
    }
    case 0x2D:
        return simple(buf, Kind::Underline);
    case 0x32:
        return fixed(buf, 2, Kind::DefaultLineSpacing);
    case 0x33:
        return simple(buf, Kind::LineSpacing);
    case 0x3D:
        return ignored(buf, 3, "ESC =", "select peripheral device");
    case 0x3F:
        return ignored(buf, 3, "ESC ?", "cancel user-defined character");
    case 0x40:
        return fixed(buf, 2, Kind::Initialize);
    case 0x44:
        return parseTabPositions(buf);
    case 0x45:
        return simple(buf, Kind::Emphasized);
    case 0x47:
        return simple(buf, Kind::DoubleStrike);
    case 0x4A:
        return simple(buf, Kind::FeedDots);
    case 0x4B:
        return ignored(buf, 3, "ESC K", "print and reverse feed");
    case 0x4C:
        return ignored(buf, 2, "ESC L", "select page mode");
    case 0x4D:
        return simple(buf, Kind::SelectFont);
    case 0x52:
        return ignored(buf, 3, "ESC R", "international character set");
    case 0x53:
        return ignored(buf, 2, "ESC S", "select standard mode");
    case 0x54:
        return ignored(buf, 3, "ESC T", "print direction in page mode");
    case 0x56:
        return ignored(buf, 3, "ESC V", "90 degree rotation");
    case 0x57:
        return ignored(buf, 10, "ESC W", "print area in page mode");
    case 0x5C:
        return ignored(buf, 4, "ESC \\", "relative print position");
    case 0x61:
        return simple(buf, Kind::Justification);
    case 0x63: {
        if (buf.size() < 3)
            return needMore(3);
        const unsigned fn = at(buf, 2);
        if (fn == '3' || fn == '4')
            return ignored(buf, 4, "ESC c", "paper sensors");
        if (fn == '5')
            return ignored(buf, 4, "ESC c", "panel buttons");
        // Two bytes are given up though three were read, so the function byte is decoded again.
        return unknown(buf, 2);
    }
    case 0x64:
        return simple(buf, Kind::FeedLines);
    case 0x65:
        return ignored(buf, 3, "ESC e", "print and reverse feed lines");
    case 0x69:
        // ESC i and ESC m both arrive as a Cut with n = 1, the same value that GS V 1 gives.
        return fixed(buf, 2, Kind::Cut, 1);
    case 0x6D:
        return fixed(buf, 2, Kind::Cut, 1);
    case 0x70:
        return ignored(buf, 5, "ESC p", "drawer pulse");
    case 0x72:
        return ignored(buf, 3, "ESC r", "print colour");
    case 0x74:
        return ignored(buf, 3, "ESC t", "character code table");
    case 0x75:
        return ignored(buf, 3, "ESC u", "peripheral status, not answered");
    case 0x76:
        // There is no parameter here; -1 tells this request apart from GS r, whose n is 0 to 255.
        return fixed(buf, 2, Kind::StatusTransmit, -1);
    case 0x7B:
        return ignored(buf, 3, "ESC {", "upside-down printing");
    default:
        return unknown(buf, 2);
    }
}

Step parseNvBitImages(const QByteArray& buf)
{
    // FS q n, then n images: xL xH yL yH and x*y*8 bytes each.
    if (buf.size() < 3)
        return needMore(3);
    // With zero images the loop does not run and the command ends after its 3 bytes.
    const unsigned images = at(buf, 2);
    qsizetype i = 3;
    for (unsigned image = 0; image < images; ++image) {
        if (buf.size() < i + 4)
            return needMore(i + 4);
        const qint64 x = at(buf, i) + at(buf, i + 1) * 256;
        const qint64 y = at(buf, i + 2) + at(buf, i + 3) * 256;
        // Needs 64 bits: 65535 * 65535 * 8 is over 34 billion. An image with x = 2 and y = 3 has
        // 48 data bytes and takes 52 with its size fields.
        const qint64 size = x * y * 8;
        // i already includes the images before this one, so MaxData limits the whole definition.
        // The test comes before any wait for the image data and bounds the value that is cast
        // below.
        if (i + 4 + size > EscPosDecoder::MaxData)
            return malformed(buf, i + 4, "FS q", "NV bit images too large");
        i += 4 + static_cast<qsizetype>(size);
    }
    return ignored(buf, i, "FS q", "define NV bit images");
}

Step parseFs(const QByteArray& buf)
{
    if (buf.size() < 2)
        return needMore(2);
    switch (at(buf, 1)) {
    case 0x21:
        return ignored(buf, 3, "FS !", "Korean character print modes");
    case 0x26:
        return ignored(buf, 2, "FS &", "Korean character mode on");
    case 0x28: {
        // The function byte and the 16-bit length must be in before the size is known; the length
        // counts the bytes after this 5-byte header.
        if (buf.size() < 5)
            return needMore(5);
        Step s = withData(buf, 5, at(buf, 3) + at(buf, 4) * 256, Kind::Ignored, "FS (", "extended function");
        s.command.name = functionName("FS (", at(buf, 2));
        return s;
    }
    case 0x2D:
        return ignored(buf, 3, "FS -", "Korean character underline");
    case 0x2E:
        return ignored(buf, 2, "FS .", "Korean character mode off");
    case 0x32:
        return ignored(buf, 4 + 72, "FS 2", "define user Korean character");
    case 0x43:
        return ignored(buf, 3, "FS C", "character code system");
    case 0x53:
        return ignored(buf, 4, "FS S", "Korean character spacing");
    case 0x57:
        return ignored(buf, 3, "FS W", "Korean character quadruple size");
    case 0x70:
        return ignored(buf, 4, "FS p", "print NV bit image");
    case 0x71:
        return parseNvBitImages(buf);
    default:
        return unknown(buf, 2);
    }
}

// Bar codes come in two forms: m from 0 to 6 ends its data with NUL, m from 65 to 73 gives the
// length in the fourth byte. In the second form control bytes may stand in the data, because the
// count finds the end and not the content.
Step parseBarcode(const QByteArray& buf)
{
    if (buf.size() < 3)
        return needMore(3);
    const unsigned m = at(buf, 2);
    if (m <= 6) {
        // Data up to a NUL. A control byte inside means the NUL was lost: the bar code is rejected there,
        // and the control byte is read as the command it starts, so one missing NUL costs one bar code.
        constexpr qsizetype maxData = 255;
        // Each new byte starts this scan again from the first data byte; the limit on the data
        // bounds both that work and pending_.
        for (qsizetype i = 3; i < buf.size(); ++i) {
            const unsigned b = at(buf, i);
            if (b == 0) {
                Step s = finished(buf, i + 1, Kind::Barcode, static_cast<int>(m));
                s.command.data = buf.mid(3, i - 3);
                return s;
            }
            // 1D 6B 02 31 32 33 0A is rejected after 6 bytes, and the 0A then comes out as a line
            // feed.
            if (b < 0x20)
                return malformed(buf, i, "GS k", "bar code data not ended by NUL");
            // The 255th data byte is at i = 257. Looking one byte ahead lets exactly 255 data
            // bytes followed by NUL pass; until that next byte arrives, the loop ends and
            // needMore() waits for it.
            if (i - 3 + 1 >= maxData && i + 1 < buf.size() && at(buf, i + 1) != 0)
                return malformed(buf, i + 1, "GS k", "bar code data too long");
        }
        return needMore();
    }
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
    return malformed(buf, 3, "GS k", "no such bar code system");
}

Step parseGs(const QByteArray& buf)
{
    if (buf.size() < 2)
        return needMore(2);
    switch (at(buf, 1)) {
    case 0x21:
        return simple(buf, Kind::CharacterSize);
    case 0x24:
        return ignored(buf, 4, "GS $", "vertical position in page mode");
    case 0x28: {
        if (buf.size() < 5)
            return needMore(5);
        const unsigned fn = at(buf, 2);
        const char* note = fn == 'k'   ? "2D code, not printed"
                           : fn == 'L' ? "graphics, not printed"
                                       : "extended function";
        Step s = withData(buf, 5, at(buf, 3) + at(buf, 4) * 256, Kind::Ignored, "GS (", note);
        s.command.name = functionName("GS (", fn);
        return s;
    }
    case 0x2A: {
        if (buf.size() < 4)
            return needMore(4);
        return withData(buf, 4, qint64(at(buf, 2)) * at(buf, 3) * 8, Kind::Ignored, "GS *",
                        "define downloaded bit image");
    }
    case 0x2F:
        return ignored(buf, 3, "GS /", "print downloaded bit image");
    case 0x38: {
        if (buf.size() < 3)
            return needMore(3);
        const unsigned fn = at(buf, 2);
        if (fn != 'L' && fn != 'D')
            return unknown(buf, 2);
        if (buf.size() < 7)
            return needMore(7);
        // A 32-bit length, lowest byte first, held in 64 bits so that values up to 4294967295 stay
        // positive. 00 00 01 00 gives 65536.
        const qint64 p =
            at(buf, 3) + (qint64(at(buf, 4)) << 8) + (qint64(at(buf, 5)) << 16) + (qint64(at(buf, 6)) << 24);
        Step s = withData(buf, 7, p, Kind::Ignored, "GS 8", "extended function, not printed");
        s.command.name = functionName("GS 8", fn);
        return s;
    }
    case 0x3A:
        return ignored(buf, 2, "GS :", "macro definition");
    case 0x42:
        return simple(buf, Kind::Reverse);
    case 0x43: {
        if (buf.size() < 3)
            return needMore(3);
        switch (at(buf, 2)) {
        case '0':
            return ignored(buf, 5, "GS C", "counter print mode");
        case '1':
            return ignored(buf, 9, "GS C", "counter mode");
        case '2':
            return ignored(buf, 5, "GS C", "counter value");
        default:
            return unknown(buf, 2);
        }
    }
    case 0x45:
        return ignored(buf, 3, "GS E", "print density");
    case 0x48:
        return simple(buf, Kind::HriPosition);
    case 0x49:
        return ignored(buf, 3, "GS I", "printer ID, not answered");
    case 0x4C:
        if (buf.size() < 4)
            return needMore(4);
        return finished(buf, 4, Kind::LeftMargin, static_cast<int>(at(buf, 2) + at(buf, 3) * 256));
    case 0x50:
        return ignored(buf, 4, "GS P", "motion units");
    case 0x54:
        return ignored(buf, 3, "GS T", "print position to line start");
    case 0x56: {
        if (buf.size() < 3)
            return needMore(3);
        const unsigned m = at(buf, 2);
        // These modes end after three bytes, while those below carry a fourth byte that goes into
        // m. A wrong length here would print that byte or swallow the next one. GS V 66 3 gives n
        // = 66 and m = 3.
        if (m == 0 || m == 1 || m == 48 || m == 49)
            return finished(buf, 3, Kind::Cut, static_cast<int>(m));
        if (m == 65 || m == 66 || m == 97 || m == 98 || m == 103 || m == 104)
            return buf.size() < 4
                       ? needMore(4)
                       : finished(buf, 4, Kind::Cut, static_cast<int>(m), static_cast<int>(at(buf, 3)));
        return malformed(buf, 3, "GS V", "no such cut mode");
    }
    case 0x57:
        if (buf.size() < 4)
            return needMore(4);
        return finished(buf, 4, Kind::PrintAreaWidth, static_cast<int>(at(buf, 2) + at(buf, 3) * 256));
    case 0x5C:
        return ignored(buf, 4, "GS \\", "relative vertical position");
    case 0x5E:
        return ignored(buf, 5, "GS ^", "execute macro");
    case 0x61:
        return ignored(buf, 3, "GS a", "automatic status back, not sent");
    case 0x62:
        return ignored(buf, 3, "GS b", "smoothing");
    case 0x63:
        return ignored(buf, 2, "GS c", "print counter");
    case 0x66:
        return simple(buf, Kind::HriFont);
    case 0x67: {
        if (buf.size() < 3)
            return needMore(3);
        if (at(buf, 2) == '0')
            return ignored(buf, 5, "GS g", "initialize maintenance counter");
        if (at(buf, 2) == '2')
            return ignored(buf, 5, "GS g", "maintenance counter, not answered");
        return unknown(buf, 2);
    }
    case 0x68:
        return simple(buf, Kind::BarcodeHeight);
    case 0x6A:
        return ignored(buf, 3, "GS j", "automatic status back for ink, not sent");
    case 0x6B:
        return parseBarcode(buf);
    case 0x72:
        return simple(buf, Kind::StatusTransmit);
    case 0x76: {
        if (buf.size() < 3)
            return needMore(3);
        if (at(buf, 2) != '0')
            return unknown(buf, 2);
        if (buf.size() < 8)
            return needMore(8);
        // The width is in bytes, so 48 by 100 means 4800 data bytes after the 8-byte header. The
        // largest product does not fit a signed 32-bit integer. The byte at index 3 stays in raw
        // and is not interpreted.
        const qint64 widthBytes = at(buf, 4) + at(buf, 5) * 256;
        const qint64 height = at(buf, 6) + at(buf, 7) * 256;
        Step s = withData(buf, 8, widthBytes * height, Kind::RasterImage, "GS v 0", "");
        s.command.n = static_cast<int>(widthBytes);
        s.command.m = static_cast<int>(height);
        return s;
    }
    case 0x77:
        return simple(buf, Kind::BarcodeWidth);
    case 0x7A: {
        if (buf.size() < 3)
            return needMore(3);
        if (at(buf, 2) != '0')
            return unknown(buf, 2);
        return ignored(buf, 5, "GS z", "online recovery wait time");
    }
    default:
        return unknown(buf, 2);
    }
}

// buf starts with a control byte (below 0x20).
Step parse(const QByteArray& buf)
{
    // The buffer must not be empty. The same command is parsed again with a longer buffer until a
    // step is done, so a parser must reach its result from the bytes alone.
    switch (at(buf, 0)) {
    case 0x00:
        return finished(buf, 1, Kind::Nul);
    case 0x09:
        return finished(buf, 1, Kind::HorizontalTab);
    case 0x0A:
        return finished(buf, 1, Kind::LineFeed);
    case 0x0C:
        return finished(buf, 1, Kind::FormFeed);
    case 0x0D:
        return finished(buf, 1, Kind::CarriageReturn);
    case 0x10:
        return parseDle(buf);
    case 0x18:
        return named(buf, 1, Kind::Ignored, "CAN", "cancel page mode data");
    case 0x1B:
        return parseEsc(buf);
    case 0x1C:
        return parseFs(buf);
    case 0x1D:
        return parseGs(buf);
    default:
        return unknown(buf, 1);
    }
}

// The byte alone does not settle whether a two-byte character begins, since second bytes can lie
// in the same range; feed() therefore also looks at textLead_.
bool isCp949Lead(unsigned b)
{
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

// feed() calls this before it begins a command, so the text comes out ahead of it. An empty run
// gives no entry. raw keeps the received bytes beside the converted text.
void EscPosDecoder::emitText(std::vector<EscPosCommand>& out)
{
    if (text_.isEmpty())
        return;
    EscPosCommand c;
    c.kind = Kind::Text;
    c.raw = text_;
    c.text = qv::codepage::fromAnsi(text_);
    out.push_back(std::move(c));
    text_.clear();
    textLead_ = false;
}

// Chunks may be cut anywhere, since text_, pending_ and the skip count survive between calls. A
// byte goes to a running skip first, then to an open command, then to text. The result holds what
// these bytes completed; text still being gathered waits for a control byte, a full run,
// flushText() or finish().
std::vector<EscPosCommand> EscPosDecoder::feed(QByteArrayView bytes)
{
    std::vector<EscPosCommand> out;
    qsizetype i = 0;
    const qsizetype size = bytes.size();
    while (i < size) {
        if (skipRemaining_ > 0) {
            // A skipped block may span several calls: with 5000 bytes to skip and a chunk of 1000,
            // 4000 remain for the next ones.
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(skipRemaining_, size - i));
            skipRemaining_ -= take;
            i += take;
            continue;
        }
        if (pending_.isEmpty()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x20) {
                text_.append(static_cast<char>(b));
                // True after the first half of a two-byte character. The byte following a lead
                // counts as its second half even when it lies in the lead range: B0 A1 sets the
                // flag and clears it again.
                textLead_ = !textLead_ && isCp949Lead(b);
                ++i;
                // A run that reaches MaxTextRun on a lead byte takes one more byte, so that this
                // limit does not cut a character in two.
                if (text_.size() >= MaxTextRun && !textLead_)
                    emitText(out);
                continue;
            }
            emitText(out);
        }
        // Take one byte, or as many as the command is known to still need.
        pending_.append(bytes[i]);
        ++i;
        while (true) {
            Step step = parse(pending_);
            if (!step.done) {
                // With need at 0 the inner loop is left and the outer one adds a single byte.
                // Otherwise no more is taken than the command asks for; if the chunk runs out
                // first, pending_ waits for the next call.
                if (step.need > pending_.size() && i < size) {
                    const qsizetype take = std::min(step.need - pending_.size(), size - i);
                    pending_.append(bytes.sliced(i, take).data(), take);
                    i += take;
                    continue;
                }
                break;
            }
            out.push_back(std::move(step.command));
            skipRemaining_ = step.skip;
            // Stays unchanged while skipRemaining_ falls, so that finish() can tell how much
            // arrived.
            skipTotal_ = step.skip;
            // A command may end before the bytes taken so far (a rejected bar code gives its control byte
            // back): those bytes are read again from the start.
            const QByteArray rest = pending_.mid(step.consumed);
            // Must happen before the nested call, which would otherwise append to the finished
            // command. rest is shorter than pending_ was, so the recursion ends. The nested call
            // may leave a new command open in pending_, and the outer loop carries on with it.
            pending_.clear();
            if (!rest.isEmpty()) {
                std::vector<EscPosCommand> again = feed(rest);
                for (auto& c : again)
                    out.push_back(std::move(c));
            }
            break;
        }
    }
    return out;
}

// Hands out the gathered text without waiting for a control byte. An open command or a running
// skip is left as it is, so feed() can go on afterwards.
std::vector<EscPosCommand> EscPosDecoder::flushText()
{
    std::vector<EscPosCommand> out;
    emitText(out);
    return out;
}

// Ends the stream and empties the state, so the next feed() starts afresh.
std::vector<EscPosCommand> EscPosDecoder::finish()
{
    std::vector<EscPosCommand> out;
    emitText(out);
    // Only one of the two can hold: a skip begins with pending_ emptied, and no byte enters
    // pending_ until the skip is over.
    if (!pending_.isEmpty() || skipRemaining_ > 0) {
        EscPosCommand c;
        c.kind = Kind::Truncated;
        c.raw = pending_;
        if (skipRemaining_ > 0) {
            // If 5000 bytes were to be skipped and 2000 came, skipped is 2000 and the note reads
            // "3000 of 5000 data bytes missing".
            c.skipped = skipTotal_ - skipRemaining_;
            c.note = QStringLiteral("%1 of %2 data bytes missing").arg(skipRemaining_).arg(skipTotal_);
        }
        out.push_back(std::move(c));
    }
    pending_.clear();
    skipRemaining_ = 0;
    skipTotal_ = 0;
    return out;
}

} // namespace qv::printer
