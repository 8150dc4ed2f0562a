#include "printer/commands/commandset.h"

// printer
#include "printer/commands/codetable.h"
#include "printer/commands/commanddecoder.h"
#include "printer/commands/commandparsing.h"

// std
#include <array>
#include <string_view>

// Star Line Mode and StarPRNT, as the receipt libraries send them: the same kinds of command as ESC/POS, so
// that the paper draws them alike, under other bytes. Parameters that Star gives in other units (margins in
// columns, line spacing in millimetres, bar code widths by mode) become the dots the paper works in.
namespace qv::printer
{
// A namespace of its own rather than an anonymous one: the ESC/POS table's rows have the same names, and a
// unity build compiles both tables as one file.
namespace star
{

using Kind = EscPosCommand::Kind;
using Step = CommandStep;
using namespace parsing;
using namespace std::literals;

// The Font A cell: Star gives margins in its columns.
constexpr int ColumnDots = 12;
// The paper fed to the cutter by ESC d 2 and 3: the distance from the head to the blade.
constexpr int CutterFeed = 24;

// ESC GS t n: Star's own numbering of the code tables, as ESC t numbers them (-1: not built in).
int escPosTable(unsigned star)
{
    switch (star) {
    case 0:
    case 1:
    case 3:
        return 0; // PC437
    case 4:
        return 19; // PC858
    case 5:
        return 18; // PC852
    case 6:
        return 3; // PC860
    case 7:
        return 35; // PC861
    case 8:
        return 4; // PC863
    case 9:
        return 5; // PC865
    case 10:
        return 17; // PC866
    case 11:
        return 34; // PC855
    case 12:
        return 13; // PC857
    case 15:
        return 14; // PC737
    case 16:
        return 11; // PC851
    case 17:
        return 38; // PC869
    case 32:
        return 16; // WPC1252
    case 33:
        return 45; // WPC1250
    case 34:
        return 46; // WPC1251
    default:
        return -1;
    }
}

// ESC b n1: Star's bar code types as GS k's long form numbers them.
int escPosBarcode(unsigned type)
{
    static constexpr std::array<int, 9> systems = {66, 65, 68, 67, 69, 70, 73, 72, 71};
    const unsigned t = type >= '0' ? type - '0' : type;
    return t < systems.size() ? systems[t] : -1;
}

// ESC b n3: the narrowest bar in dots. The modes of the UPC/EAN/CODE128/CODE93 family are 1 to 3 (2 to 4
// dots); those of CODE39, ITF and NW-7 run to 9 in three widths a ratio.
int barcodeModule(unsigned mode)
{
    const unsigned m = mode >= '0' ? mode - '0' : mode;
    if (m < 1 || m > 9)
        return 0;
    return 2 + static_cast<int>((m - 1) % 3);
}

Step parseSize(const QByteArray& buf, const CommandRow& row)
{
    // ESC i n1 n2: n1 height - 1, n2 width - 1, each 0 to 5 (or the digit).
    if (buf.size() < 4)
        return needMore(4);
    const int h = zeroOrDigit(static_cast<int>(at(buf, 2)));
    const int w = zeroOrDigit(static_cast<int>(at(buf, 3)));
    if (h < 0 || h > 5 || w < 0 || w > 5)
        return malformed(buf, 4, row.name(), "size must be 0 to 5 each way");
    return finished(buf, 4, Kind::CharacterSize, w << 4 | h);
}

Step parseFont(const QByteArray& buf, const CommandRow&)
{
    // ESC RS F n: 0 font A, 1 font B, 2 font C; B and C are the narrow font here.
    if (buf.size() < 4)
        return needMore(4);
    const int n = zeroOrDigit(static_cast<int>(at(buf, 3)));
    return finished(buf, 4, Kind::SelectFont, n == 0 ? 0 : 1, n);
}

Step parseCodeTable(const QByteArray& buf, const CommandRow&)
{
    if (buf.size() < 4)
        return needMore(4);
    const unsigned star = at(buf, 3);
    const int table = escPosTable(star);
    // A number no table has keeps the table before, as the decoder does for ESC t.
    return finished(buf, 4, Kind::CodeTable, table < 0 ? 1000 + static_cast<int>(star) : table,
                    static_cast<int>(star));
}

Step parseCharacterSpacing(const QByteArray& buf, const CommandRow&)
{
    if (buf.size() < 3)
        return needMore(3);
    return finished(buf, 3, Kind::CharacterSpacing, zeroOrDigit(static_cast<int>(at(buf, 2))));
}

Step parseLineSpacing(const QByteArray& buf, const CommandRow& row)
{
    // ESC 0: 3 mm; ESC z n: 0 3 mm, 1 4 mm.
    if (row.length == 2)
        return buf.size() < 2 ? needMore(2) : finished(buf, 2, Kind::LineSpacing, 24);
    if (buf.size() < 3)
        return needMore(3);
    const int n = zeroOrDigit(static_cast<int>(at(buf, 2)));
    if (n != 0 && n != 1)
        return malformed(buf, 3, row.name(), "line spacing must be 0 or 1");
    return finished(buf, 3, Kind::LineSpacing, n == 0 ? 24 : 32);
}

Step parseFeedDots(const QByteArray& buf, const CommandRow&)
{
    // ESC J n: n quarter millimetres, two dots each.
    if (buf.size() < 3)
        return needMore(3);
    return finished(buf, 3, Kind::FeedDots, 2 * static_cast<int>(at(buf, 2)));
}

Step parseLeftMargin(const QByteArray& buf, const CommandRow&)
{
    if (buf.size() < 3)
        return needMore(3);
    return finished(buf, 3, Kind::LeftMargin, ColumnDots * static_cast<int>(at(buf, 2)));
}

Step parseRightMargin(const QByteArray& buf, const CommandRow&)
{
    // ESC Q n: the print area ends at column n from the paper's left.
    if (buf.size() < 3)
        return needMore(3);
    return finished(buf, 3, Kind::RightMargin, ColumnDots * static_cast<int>(at(buf, 2)));
}

Step parseCut(const QByteArray& buf, const CommandRow& row)
{
    // ESC d n: 0 full cut, 1 partial cut, 2 and 3 the same after a feed to the cutter.
    if (buf.size() < 3)
        return needMore(3);
    const int n = zeroOrDigit(static_cast<int>(at(buf, 2)));
    static constexpr std::array<int, 4> modes = {0, 1, 65, 66};
    if (n < 0 || n > 3)
        return malformed(buf, 3, row.name(), "no such cut mode");
    return finished(buf, 3, Kind::Cut, modes[static_cast<size_t>(n)], n >= 2 ? CutterFeed : 0);
}

Step parseBarcode(const QByteArray& buf, const CommandRow& row)
{
    // ESC b n1 n2 n3 n4 d1...dk RS: type, HRI (1 or 3 none, 2 or 4 below), mode, height.
    constexpr qsizetype header = 6;
    constexpr qsizetype maxData = 255;
    if (buf.size() < header)
        return needMore(header);
    const int system = escPosBarcode(at(buf, 2));
    const int hri = zeroOrDigit(static_cast<int>(at(buf, 3)));
    const int module = barcodeModule(at(buf, 4));
    const int height = static_cast<int>(at(buf, 5));
    for (qsizetype i = header; i < buf.size(); ++i) {
        if (at(buf, i) == 0x1E) {
            if (system < 0)
                return malformed(buf, i + 1, row.name(), "no such bar code type");
            if (hri < 1 || hri > 4 || module == 0 || height == 0)
                return malformed(buf, i + 1, row.name(), "bar code parameters out of range");
            Step s = finished(buf, i + 1, Kind::StarBarcode, system,
                              height | module << 8 | ((hri == 2 || hri == 4) ? 1 << 12 : 0));
            s.command.data = buf.mid(header, i - header);
            return s;
        }
        if (i - header >= maxData)
            return malformed(buf, i, row.name(), "bar code data not ended by RS");
    }
    return needMore();
}

// ESC GS y and ESC GS x: the QR and PDF417 settings as GS ( k writes them, so that the paper draws both
// languages' symbols alike. `fn` the GS ( k function, `data` its parameter bytes.
Step symbolStep(const QByteArray& buf, qsizetype length, int cn, int fn, const QByteArray& data)
{
    Step s = finished(buf, length, Kind::TwoDimensionCode, cn, fn);
    s.command.data = data;
    return s;
}

// The data of a QR code (cn 49) or PDF417 (cn 48) after a header of headerLength bytes, stored as GS ( k
// function 80 stores it.
Step symbolData(const QByteArray& buf, const CommandRow& row, qsizetype headerLength, qint64 length, int cn)
{
    Step s = withData(buf, headerLength, length, Kind::TwoDimensionCode, row.name(), "");
    if (s.done && s.command.kind == Kind::TwoDimensionCode) {
        s.command.n = cn;
        s.command.m = 80;
        s.command.data.prepend('0');
    }
    return s;
}

Step parseQrSetting(const QByteArray& buf, const CommandRow& row)
{
    // ESC GS y S 0 n model (1, 2), S 1 n level (0-3), S 2 n cell (1-8).
    if (buf.size() < 6)
        return needMore(6);
    const auto n = static_cast<char>(at(buf, 5));
    switch (at(buf, 4)) {
    case '0':
        return symbolStep(buf, 6, 49, 65, QByteArray(1, static_cast<char>('0' + n)));
    case '1':
        if (n > 3)
            return malformed(buf, 6, row.name(), "no such error correction level");
        return symbolStep(buf, 6, 49, 69, QByteArray(1, static_cast<char>('0' + n)));
    case '2':
        return symbolStep(buf, 6, 49, 67, QByteArray(1, n));
    default:
        return malformed(buf, 5, row.name(), "no such QR code setting");
    }
}

Step parseQrData(const QByteArray& buf, const CommandRow& row)
{
    // ESC GS y D 1 0 nL nH d1...dk: the data, the printer choosing how to encode it.
    if (buf.size() < 8)
        return needMore(8);
    if (at(buf, 4) != '1' || at(buf, 5) != 0)
        return malformed(buf, 6, row.name(), "only the automatic data setting (1 0) is built in");
    return symbolData(buf, row, 8, number(buf, 6), 49);
}

Step parsePdfSetting(const QByteArray& buf, const CommandRow& row)
{
    // ESC GS x S 0 n p1 p2 size (n 1: p1 rows, p2 columns; n 0: an aspect ratio), S 1 n security level
    // (0-8), S 2 n module width, S 3 n row height in module widths.
    if (buf.size() < 6)
        return needMore(6);
    const auto n = static_cast<char>(at(buf, 5));
    switch (at(buf, 4)) {
    case '0': {
        if (buf.size() < 8)
            return needMore(8);
        // The rows follow from the data and the columns; only the columns are kept.
        const char columns = n == 1 ? static_cast<char>(at(buf, 7)) : '\0';
        return symbolStep(buf, 8, 48, 65, QByteArray(1, columns));
    }
    case '1':
        return symbolStep(buf, 6, 48, 69, QByteArrayLiteral("0") + static_cast<char>('0' + n));
    case '2':
        return symbolStep(buf, 6, 48, 67, QByteArray(1, n));
    case '3':
        return symbolStep(buf, 6, 48, 68, QByteArray(1, n));
    default:
        return malformed(buf, 5, row.name(), "no such PDF417 setting");
    }
}

Step parsePdfData(const QByteArray& buf, const CommandRow& row)
{
    // ESC GS x D nL nH d1...dk
    if (buf.size() < 6)
        return needMore(6);
    return symbolData(buf, row, 6, number(buf, 4), 48);
}

Step parseSymbolPrint(const QByteArray& buf, const CommandRow&)
{
    return symbolStep(buf, 4, buf.at(2) == 'y' ? 49 : 48, 81, {});
}

Step parseColumnImage(const QByteArray& buf, const CommandRow& row)
{
    // ESC X nL nH d1...d(3n): n columns of 24 dots, three bytes a column, the top dot in the high bit. The
    // image goes into the line, as ESC * 33 does.
    if (buf.size() < 4)
        return needMore(4);
    const qint64 columns = number(buf, 2);
    Step s = withData(buf, 4, columns * 3, Kind::BitImage, row.name(), "");
    if (s.command.kind == Kind::BitImage) {
        s.command.n = 33;
        s.command.m = static_cast<int>(columns);
    }
    return s;
}

Step parseBandImage(const QByteArray& buf, const CommandRow& row)
{
    // ESC k n1 n2 d1...d(24n): 24 rows of n bytes. Turned into the columns of ESC * 33, which goes into
    // the line as the band does on the printer.
    if (buf.size() < 4)
        return needMore(4);
    const qint64 widthBytes = number(buf, 2);
    Step s = withData(buf, 4, widthBytes * 24, Kind::BitImage, row.name(), "");
    if (s.command.kind != Kind::BitImage)
        return s;
    const auto bytes = static_cast<qsizetype>(widthBytes);
    QByteArray columns(bytes * 8 * 3, '\0');
    const QByteArray& rows = s.command.data;
    for (qsizetype y = 0; y < 24; ++y)
        for (qsizetype x = 0; x < bytes * 8; ++x)
            if (static_cast<unsigned char>(rows[y * bytes + x / 8]) & (0x80 >> (x % 8)))
                columns[x * 3 + y / 8] = static_cast<char>(columns[x * 3 + y / 8] | (0x80 >> (y % 8)));
    s.command.data = columns;
    s.command.n = 33;
    s.command.m = static_cast<int>(bytes * 8);
    return s;
}

Step parseRaster(const QByteArray& buf, const CommandRow& row)
{
    // ESC GS S m xL xH yL yH n d1...dk: m 1 (monochrome), x bytes a row, y rows, n 0.
    if (buf.size() < 9)
        return needMore(9);
    if (at(buf, 3) != 1)
        return malformed(buf, 9, row.name(), "only monochrome raster images (m = 1) are built in");
    return parsing::rasterImage(buf, row, 9, number(buf, 4), number(buf, 6));
}

Step parseRasterRow(const QByteArray& buf, const CommandRow& row)
{
    // In raster mode, b nL nH d1...dn: one row of dots.
    if (buf.size() < 3)
        return needMore(3);
    return parsing::rasterImage(buf, row, 3, number(buf, 1), 1);
}

Step parseRasterParameter(const QByteArray& buf, const CommandRow& row)
{
    // In raster mode, ESC * r X n NUL: the number n written in decimal digits.
    constexpr qsizetype maxDigits = 8;
    const auto from = static_cast<qsizetype>(row.prefix.size());
    for (qsizetype i = from; i < buf.size(); ++i) {
        const unsigned b = at(buf, i);
        if (b == 0) {
            const int n = buf.mid(from, i - from).toInt();
            Step s = finished(buf, i + 1, row.kind, n);
            if (row.kind == Kind::Ignored) {
                s.command.name = row.name();
                s.command.note = QString::fromUtf8(row.note);
            }
            return s;
        }
        if (b < '0' || b > '9' || i - from >= maxDigits)
            return malformed(buf, i, row.name(), "parameter not ended by NUL");
    }
    return needMore();
}

// The describers of the Star rows.
QString initialize(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("initialize"));
}
QString bold(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("bold ") + onOff(c.n));
}
QString inverse(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("inverse ") + onOff(c.n));
}
QString upsideDown(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("upside-down ") + onOff(c.n));
}
QString underline(const EscPosCommand& c)
{
    const int n = zeroOrDigit(c.n);
    return said(c, 1,
                n == 0 ? QStringLiteral("underline off")
                       : QStringLiteral("underline %1 dot%2").arg(n).arg(n == 1 ? "" : "s"));
}
QString size(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("width %1, height %2").arg(((c.n >> 4) & 7) + 1).arg((c.n & 7) + 1));
}
QString font(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("font %1").arg(QChar('A' + std::clamp(c.m, 0, 2))));
}
QString alignment(const EscPosCommand& c)
{
    static const char* const names[] = {"left", "centre", "right"};
    const int n = zeroOrDigit(c.n);
    return said(c, 1, n >= 0 && n <= 2 ? QString::fromLatin1(names[n]) : QStringLiteral("ignored"));
}
QString absolutePosition(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("position %1 dots").arg(c.n));
}
QString relativePosition(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("%1 dots to the right").arg(c.n));
}
QString leftMargin(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("left margin %1 columns").arg(c.n / ColumnDots));
}
QString rightMargin(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("print area to column %1").arg(c.n / ColumnDots));
}
QString codeTable(const EscPosCommand& c)
{
    return said(c, 1,
                CodeTable::find(c.n) ? QStringLiteral("code table ") + codeTableName(c.n)
                                     : QStringLiteral("code table %1, not built in").arg(c.m));
}
QString characterSpacing(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("character spacing %1 dots").arg(c.n));
}
QString lineSpacing(const EscPosCommand& c)
{
    return said(c, -1, QStringLiteral("line spacing %1 dots").arg(c.n));
}
QString feedLines(const EscPosCommand& c)
{
    return said(c, 1, QStringLiteral("feed %1 lines").arg(c.n));
}
QString feedDots(const EscPosCommand& c)
{
    return said(c, -1, QStringLiteral("feed %1 dots").arg(c.n));
}
QString cut(const EscPosCommand& c)
{
    const bool partial = c.n == 1 || c.n == 66;
    return said(c, -1,
                QString(c.m > 0 ? QStringLiteral("feed and ") : QString()) +
                    (partial ? QStringLiteral("partial cut") : QStringLiteral("full cut")));
}
QString barcode(const EscPosCommand& c)
{
    return head(c, 4) + QLatin1Char(' ') + barcodeSystemName(c.n) + QLatin1Char(' ') + quotedData(c.data);
}
QString qrCode(const EscPosCommand& c)
{
    const int p = c.data.isEmpty() ? 0 : static_cast<unsigned char>(c.data[0]);
    switch (c.m) {
    case 65:
        return said(c, -1, QStringLiteral("QR code model %1").arg(p - '0'));
    case 69:
        return said(
            c, -1,
            QStringLiteral("QR code error correction %1").arg(QChar("LMQH"[std::clamp(p - '0', 0, 3)])));
    case 67:
        return said(c, -1, QStringLiteral("QR code cell %1 dots").arg(p));
    case 80:
        return said(c, 4, QStringLiteral("QR code store %1 bytes").arg(c.data.size() - 1));
    default:
        return said(c, -1, QStringLiteral("QR code print"));
    }
}
QString pdf417(const EscPosCommand& c)
{
    const int p = c.data.isEmpty() ? 0 : static_cast<unsigned char>(c.data[c.data.size() - 1]);
    switch (c.m) {
    case 65:
        return said(c, -1, p ? QStringLiteral("PDF417 %1 columns").arg(p) : QStringLiteral("PDF417 size"));
    case 69:
        return said(c, -1, QStringLiteral("PDF417 security level %1").arg(p - '0'));
    case 67:
        return said(c, -1, QStringLiteral("PDF417 module width %1 dots").arg(p));
    case 68:
        return said(c, -1, QStringLiteral("PDF417 row height %1 modules").arg(p));
    case 80:
        return said(c, 2, QStringLiteral("PDF417 store %1 bytes").arg(c.data.size() - 1));
    default:
        return said(c, -1, QStringLiteral("PDF417 print"));
    }
}
QString columnImage(const EscPosCommand& c)
{
    return said(c, 2, QStringLiteral("bit image, %1 columns of 24 dots").arg(c.m));
}
QString rasterImage(const EscPosCommand& c)
{
    return said(c, c.row->prefix.size() == 1 ? 2 : 6,
                QStringLiteral("raster image %1 x %2 dots").arg(c.n * 8).arg(c.m));
}
QString rasterMode(const EscPosCommand& c)
{
    return said(c, 0, c.n ? QStringLiteral("raster mode on") : QStringLiteral("raster mode off"));
}
QString automaticStatus(const EscPosCommand& c)
{
    return said(c, 1,
                c.n == 0 ? QStringLiteral("automatic status off") : QStringLiteral("automatic status on"));
}
QString statusRequest(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("automatic status, asked"));
}
QString jobEnd(const EscPosCommand& c)
{
    return said(c, 0, QStringLiteral("end of job, counted"));
}

using enum CommandRow::Param;
constexpr Kind Ign = Kind::Ignored;

// Every Star command the printer knows, outside raster mode.
constexpr std::array Commands = {
    CommandRow{"\x00"sv, "NUL", Kind::Nul, 1, None, nullptr, "ignored", mnemonicOnly},
    CommandRow{"\x04"sv, "EOT", Ign, 1, None, nullptr, "end of the print data"},
    CommandRow{"\x07"sv, "BEL", Ign, 1, None, nullptr, "drawer 1 pulse (no drawer)"},
    CommandRow{"\x09"sv, "HT", Kind::HorizontalTab, 1, None, nullptr, "horizontal tab", mnemonicOnly},
    CommandRow{"\x0a"sv, "LF", Kind::LineFeed, 1, None, nullptr, "print and line feed", mnemonicOnly},
    CommandRow{"\x0b"sv, "VT", Ign, 1, None, nullptr, "vertical tab (no positions set)"},
    CommandRow{"\x0c"sv, "FF", Kind::FormFeed, 1, None, nullptr, "form feed (ignored on a roll)",
               mnemonicOnly},
    CommandRow{"\x0d"sv, "CR", Kind::CarriageReturn, 1, None, nullptr, "carriage return", mnemonicOnly},
    CommandRow{"\x0f"sv, "SI", Kind::UpsideDown, 1, One, nullptr, "upside-down printing on", upsideDown},
    CommandRow{"\x12"sv, "DC2", Kind::UpsideDown, 1, None, nullptr, "upside-down printing off", upsideDown},
    CommandRow{"\x17"sv, "ETB", Kind::JobEnd, 1, None, nullptr, "end of a job: steps the job counter",
               jobEnd},
    CommandRow{"\x18"sv, "CAN", Ign, 1, None, nullptr, "cancel the print data of the line"},
    CommandRow{"\x1a"sv, "SUB", Ign, 1, None, nullptr, "drawer 2 pulse (no drawer)"},

    CommandRow{"\x1b\x06\x01"sv, "ESC ACK SOH", Kind::StatusRequest, 3, One, nullptr,
               "automatic status, answered at once", statusRequest},
    CommandRow{"\x1b\x07"sv, "ESC BEL n1 n2", Ign, 4, None, nullptr, "drawer pulse times"},
    CommandRow{"\x1b\x1d\x03"sv, "ESC GS ETX s n1 n2", Ign, 6, None, nullptr, "end of document"},
    CommandRow{"\x1b\x1d\x41"sv, "ESC GS A nL nH", Kind::AbsolutePosition, 5, Word, nullptr,
               "absolute position (dots)", absolutePosition},
    CommandRow{"\x1b\x1d\x50"sv, "ESC GS P n", Ign, 4, None, nullptr, "page mode (0) or line mode (1)"},
    CommandRow{"\x1b\x1d\x52"sv, "ESC GS R nL nH", Kind::RelativePosition, 5, Word, nullptr,
               "relative position (dots)", relativePosition},
    CommandRow{"\x1b\x1d\x53"sv, "ESC GS S m xL xH yL yH n d1...dk", Kind::RasterImage, 0, None, parseRaster,
               "raster image", rasterImage},
    CommandRow{"\x1b\x1d\x61"sv, "ESC GS a n", Kind::Justification, 4, Byte, nullptr,
               "alignment: 0 left, 1 centre, 2 right", alignment},
    CommandRow{"\x1b\x1d\x74"sv, "ESC GS t n", Kind::CodeTable, 0, None, parseCodeTable,
               "code table by Star's numbers (1 PC437, 4 PC858, 32 WPC1252, ...)", codeTable},
    CommandRow{"\x1b\x1d\x78\x53"sv, "ESC GS x S n ...", Kind::TwoDimensionCode, 0, None, parsePdfSetting,
               "PDF417 settings: 0 size, 1 security level, 2 module width, 3 row height", pdf417},
    CommandRow{"\x1b\x1d\x78\x44"sv, "ESC GS x D nL nH d1...dk", Kind::TwoDimensionCode, 0, None,
               parsePdfData, "PDF417 data", pdf417},
    CommandRow{"\x1b\x1d\x78\x50"sv, "ESC GS x P", Kind::TwoDimensionCode, 4, None, parseSymbolPrint,
               "PDF417 print", pdf417},
    CommandRow{"\x1b\x1d\x79\x53"sv, "ESC GS y S n m", Kind::TwoDimensionCode, 0, None, parseQrSetting,
               "QR code settings: 0 model, 1 error correction, 2 cell size", qrCode},
    CommandRow{"\x1b\x1d\x79\x44"sv, "ESC GS y D 1 0 nL nH d1...dk", Kind::TwoDimensionCode, 0, None,
               parseQrData, "QR code data", qrCode},
    CommandRow{"\x1b\x1d\x79\x50"sv, "ESC GS y P", Kind::TwoDimensionCode, 4, None, parseSymbolPrint,
               "QR code print", qrCode},
    CommandRow{"\x1b\x1e\x46"sv, "ESC RS F n", Kind::SelectFont, 0, None, parseFont, "font: 0 A, 1 B, 2 C",
               font},
    CommandRow{"\x1b\x1e\x52"sv, "ESC RS R n", Ign, 4, None, nullptr, "character set of Thai"},
    CommandRow{"\x1b\x1e\x61"sv, "ESC RS a n", Kind::AutomaticStatusBack, 4, Byte, nullptr,
               "automatic status: bit 0 on each change, bit 1 on ETB", automaticStatus},
    CommandRow{"\x1b\x20"sv, "ESC SP n", Kind::CharacterSpacing, 0, None, parseCharacterSpacing,
               "character spacing", characterSpacing},
    CommandRow{"\x1b\x2a\x72\x41"sv, "ESC * r A", Kind::RasterMode, 4, One, nullptr, "enter raster mode",
               rasterMode},
    CommandRow{"\x1b\x2d"sv, "ESC - n", Kind::Underline, 3, Byte, nullptr, "underline", underline},
    CommandRow{"\x1b\x30"sv, "ESC 0", Kind::LineSpacing, 2, None, parseLineSpacing, "line spacing 3 mm",
               lineSpacing},
    CommandRow{"\x1b\x34"sv, "ESC 4", Kind::Reverse, 2, One, nullptr, "inverse on", inverse},
    CommandRow{"\x1b\x35"sv, "ESC 5", Kind::Reverse, 2, None, nullptr, "inverse off", inverse},
    CommandRow{"\x1b\x40"sv, "ESC @", Kind::Initialize, 2, None, nullptr, "initialize", initialize},
    CommandRow{"\x1b\x44"sv, "ESC D n1...nk NUL", Kind::TabPositions, 0, None, parseTabPositions,
               "horizontal tab positions", tabPositions},
    CommandRow{"\x1b\x45"sv, "ESC E", Kind::Emphasized, 2, One, nullptr, "bold on", bold},
    CommandRow{"\x1b\x46"sv, "ESC F", Kind::Emphasized, 2, None, nullptr, "bold off", bold},
    CommandRow{"\x1b\x4a"sv, "ESC J n", Kind::FeedDots, 0, None, parseFeedDots, "feed n/4 mm", feedDots},
    CommandRow{"\x1b\x51"sv, "ESC Q n", Kind::RightMargin, 0, None, parseRightMargin,
               "right margin at column n", rightMargin},
    CommandRow{"\x1b\x52"sv, "ESC R n", Ign, 3, None, nullptr, "international character set"},
    CommandRow{"\x1b\x58"sv, "ESC X nL nH d1...d(3n)", Kind::BitImage, 0, None, parseColumnImage,
               "bit image, 24 dots high", columnImage},
    CommandRow{"\x1b\x61"sv, "ESC a n", Kind::FeedLines, 3, Byte, nullptr, "feed n lines", feedLines},
    CommandRow{"\x1b\x62"sv, "ESC b n1 n2 n3 n4 d1...dk RS", Kind::StarBarcode, 0, None, parseBarcode,
               "bar code: UPC-E, UPC-A, EAN8, EAN13, CODE39, ITF, CODE128, CODE93, NW-7", barcode},
    CommandRow{"\x1b\x64"sv, "ESC d n", Kind::Cut, 0, None, parseCut,
               "cut: 0 full, 1 partial, 2 and 3 after a feed", cut},
    CommandRow{"\x1b\x69"sv, "ESC i n1 n2", Kind::CharacterSize, 0, None, parseSize,
               "character size: height and width - 1", size},
    CommandRow{"\x1b\x6b"sv, "ESC k n1 n2 d1...d(24n)", Kind::BitImage, 0, None, parseBandImage,
               "raster band, 24 dots high", columnImage},
    CommandRow{"\x1b\x6c"sv, "ESC l n", Kind::LeftMargin, 0, None, parseLeftMargin, "left margin in columns",
               leftMargin},
    CommandRow{"\x1b\x73"sv, "ESC s n1 n2", Ign, 4, None, nullptr, "Kanji character spacing"},
    CommandRow{"\x1b\x7a"sv, "ESC z n", Kind::LineSpacing, 3, None, parseLineSpacing,
               "line spacing: 0 3 mm, 1 4 mm", lineSpacing},
};

// Raster mode, between ESC * r A and ESC * r B: every byte is a command.
constexpr std::array RasterCommands = {
    CommandRow{"\x17"sv, "ETB", Kind::JobEnd, 1, None, nullptr, "end of a job: steps the job counter",
               jobEnd},
    CommandRow{"\x1b\x06\x01"sv, "ESC ACK SOH", Kind::StatusRequest, 3, One, nullptr,
               "automatic status, answered at once", statusRequest},
    CommandRow{"\x1b\x0c\x00"sv, "ESC FF NUL", Kind::Cut, 3, None, nullptr, "end of the page: cut", cut},
    CommandRow{"\x1b\x1d\x03"sv, "ESC GS ETX s n1 n2", Ign, 6, None, nullptr, "end of document"},
    CommandRow{"\x1b\x1e\x61"sv, "ESC RS a n", Kind::AutomaticStatusBack, 4, Byte, nullptr,
               "automatic status: bit 0 on each change, bit 1 on ETB", automaticStatus},
    CommandRow{"\x1b\x2a\x72\x41"sv, "ESC * r A", Ign, 4, None, nullptr, "enter raster mode (already in it)"},
    CommandRow{"\x1b\x2a\x72\x42"sv, "ESC * r B", Kind::RasterMode, 4, None, nullptr, "quit raster mode",
               rasterMode},
    CommandRow{"\x1b\x2a\x72\x43"sv, "ESC * r C", Ign, 4, None, nullptr, "clear the raster data"},
    CommandRow{"\x1b\x2a\x72\x45"sv, "ESC * r E n NUL", Ign, 0, None, parseRasterParameter,
               "end of transmission mode"},
    CommandRow{"\x1b\x2a\x72\x46"sv, "ESC * r F n NUL", Ign, 0, None, parseRasterParameter, "form feed mode"},
    CommandRow{"\x1b\x2a\x72\x50"sv, "ESC * r P n NUL", Ign, 0, None, parseRasterParameter,
               "page length (0: continuous)"},
    CommandRow{"\x1b\x2a\x72\x51"sv, "ESC * r Q n NUL", Ign, 0, None, parseRasterParameter, "print quality"},
    CommandRow{"\x1b\x2a\x72\x52"sv, "ESC * r R", Ign, 4, None, nullptr, "initialize raster mode"},
    CommandRow{"\x1b\x2a\x72\x54"sv, "ESC * r T n NUL", Ign, 0, None, parseRasterParameter, "top margin"},
    CommandRow{"\x1b\x2a\x72\x59"sv, "ESC * r Y n NUL", Kind::FeedDots, 0, None, parseRasterParameter,
               "feed n dots", feedDots},
    CommandRow{"\x1b\x40"sv, "ESC @", Kind::Initialize, 2, None, nullptr, "initialize, raster mode ends",
               initialize},
    CommandRow{"\x1b\x2a\x72\x6d\x6c"sv, "ESC * r m l n NUL", Ign, 0, None, parseRasterParameter,
               "left margin"},
    CommandRow{"\x1b\x2a\x72\x6d\x72"sv, "ESC * r m r n NUL", Ign, 0, None, parseRasterParameter,
               "right margin"},
    CommandRow{"\x62"sv, "b nL nH d1...dn", Kind::RasterImage, 0, None, parseRasterRow, "one row of dots",
               rasterImage},
};

} // namespace star

const CommandSet& CommandSet::star()
{
    static constexpr CommandSet set("Star", star::Commands, "\x1b",
                                    {.other = &CommandSet::escPos, .mode = &CommandSet::starRaster});
    return set;
}

const CommandSet& CommandSet::starRaster()
{
    static constexpr CommandSet set("Star", star::RasterCommands, "\x1b",
                                    {.text = false, .mode = &CommandSet::star});
    return set;
}

} // namespace qv::printer
