/*
 * Turns a decoded printer command into one readable log line. describe() chooses by kind: it
 * writes the mnemonic, takes the parameter bytes in hexadecimal from `raw`, and puts a meaning
 * worked out from `n`, `m` and `data` in parentheses. The small helpers above it translate single
 * parameters into words. Nothing is parsed again or changed here, so the line is only as right as
 * the fields that were filled in before.
 */
#include "printer/commands/escposcommand.h"

// printer
#include "printer/commands/codetable.h"

// Qt
#include <QStringList>

// std
#include <algorithm>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;

// Keeps a log line short: beyond `cap` bytes just the total is given, so 20 bytes show as 16 pairs
// followed by " ... (20 bytes)". The cast to unsigned char keeps bytes from 0x80 up from being
// read as negative numbers.
QString hexBytes(QByteArrayView bytes, qsizetype cap = 16)
{
    QStringList parts;
    for (qsizetype i = 0; i < bytes.size() && i < cap; ++i)
        parts << QStringLiteral("%1")
                     .arg(static_cast<unsigned char>(bytes[i]), 2, 16, QLatin1Char('0'))
                     .toUpper();
    QString s = parts.join(QLatin1Char(' '));
    if (bytes.size() > cap)
        s += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return s;
}

// Two digits are a minimum, so 10 gives "0A"; callers pass single bytes.
QString hex(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString quoted(const QString& text)
{
    QString s = text;
    // Backslashes go first; in the other order, those added in front of quotes would be doubled
    // again.
    s.replace(QLatin1Char('\\'), QLatin1String("\\\\"));
    s.replace(QLatin1Char('"'), QLatin1String("\\\""));
    return QLatin1Char('"') + s + QLatin1Char('"');
}

// Bar code data as text, with bytes outside printable ASCII written as \xHH.
QString quotedData(const QByteArray& data)
{
    QString s;
    for (char ch : data) {
        const auto b = static_cast<unsigned char>(ch);
        // Backslash and quote are escaped as well, so a literal backslash in the data cannot be
        // mistaken for the start of a \xHH. The bytes 41 0D come out as "A\x0D".
        if (b == '\\' || b == '"')
            s += QLatin1Char('\\') + QString(QLatin1Char(ch));
        else if (b >= 0x20 && b < 0x7F)
            s += QLatin1Char(ch);
        else
            s += QStringLiteral("\\x") + hex(b);
    }
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString onOff(int n)
{
    // Only the lowest bit counts, so the digit '1' (0x31) is on and '0' (0x30) is off, just like 1
    // and 0.
    return (n & 1) ? QStringLiteral("on") : QStringLiteral("off");
}

QString printModes(int n)
{
    if (n == 0)
        return QStringLiteral("font A");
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
    // Reached when none of the named bits is set, as with n = 0x02. When others are set, font A is
    // not mentioned: 0x30 gives "double height, double width".
    if (modes.isEmpty())
        modes << QStringLiteral("font A");
    return modes.join(QStringLiteral(", "));
}

QString underline(int n)
{
    switch (n) {
    case 0:
    // The parameter may be the number or its ASCII digit, so 0 and 48 mean the same; the two
    // functions below follow the same rule. Other values are reported as ignored.
    case '0':
        return QStringLiteral("underline off");
    case 1:
    case '1':
        return QStringLiteral("underline 1 dot");
    case 2:
    case '2':
        return QStringLiteral("underline 2 dots");
    default:
        return QStringLiteral("ignored");
    }
}

QString justification(int n)
{
    switch (n) {
    case 0:
    case '0':
        return QStringLiteral("left");
    case 1:
    case '1':
        return QStringLiteral("centre");
    case 2:
    case '2':
        return QStringLiteral("right");
    default:
        return QStringLiteral("ignored");
    }
}

QString hriPosition(int n)
{
    switch (n) {
    case 0:
    case '0':
        return QStringLiteral("HRI not printed");
    case 1:
    case '1':
        return QStringLiteral("HRI above");
    case 2:
    case '2':
        return QStringLiteral("HRI below");
    case 3:
    case '3':
        return QStringLiteral("HRI above and below");
    default:
        return QStringLiteral("ignored");
    }
}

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
    // `cn` picks the symbol and `fn` the function within it; the same `fn` can differ in meaning,
    // as 67 is the module size for QR and the module width for PDF417.
    if (cn == 49) {
        switch (fn) {
        case 65:
            return QStringLiteral("QR code model");
        case 67:
            return QStringLiteral("QR code module size");
        case 69:
            return QStringLiteral("QR code error correction");
        case 80:
            // The first data byte is a parameter and not part of the stored content, so 11 bytes
            // are reported as 10. The lower bound keeps empty data from showing as -1.
            return QStringLiteral("QR code store %1 bytes").arg(std::max<qsizetype>(dataSize - 1, 0));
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
            return QStringLiteral("PDF417 store %1 bytes").arg(std::max<qsizetype>(dataSize - 1, 0));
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

QString codeTableName(int n)
{
    const CodeTable* table = CodeTable::find(n);
    // A number without a table is shown as the number itself, so the log still tells what was
    // requested.
    return table ? QString::fromLatin1(table->name) : QStringLiteral("%1").arg(n);
}

QString cutName(int m)
{
    switch (m) {
    case 0:
    // 48 and 49 are the ASCII digits for 0 and 1. The larger values are letters: 'A' and 'B', 'a'
    // and 'b', 'g' and 'h'.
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

} // namespace

// The first form counts from 0 and the second from 65 in the same order, so m and m + 65 name the
// same system for 0 to 6. CODE93 and CODE128 exist in the second form alone: 72 and 73 are known,
// 7 and 8 are not.
QString barcodeSystemName(int m)
{
    switch (m) {
    case 0:
    case 65:
        return QStringLiteral("UPC-A");
    case 1:
    case 66:
        return QStringLiteral("UPC-E");
    case 2:
    case 67:
        return QStringLiteral("EAN13");
    case 3:
    case 68:
        return QStringLiteral("EAN8");
    case 4:
    case 69:
        return QStringLiteral("CODE39");
    case 5:
    case 70:
        return QStringLiteral("ITF");
    case 6:
    case 71:
        return QStringLiteral("CODABAR");
    case 72:
        return QStringLiteral("CODE93");
    case 73:
        return QStringLiteral("CODE128");
    default:
        return QStringLiteral("unknown");
    }
}

QString EscPosCommand::describe() const
{
    const auto withMeaning = [](const QString& head, const QString& meaning) {
        return head + QStringLiteral(" (") + meaning + QLatin1Char(')');
    };
    // The byte after a two-byte command prefix. A shorter `raw` gives an empty string, so a unit
    // built without its bytes is still described and nothing is read past the end.
    const QString p1 = raw.size() >= 3 ? hex(static_cast<unsigned char>(raw[2])) : QString();
    // Needs both parameter bytes; with just one present it is empty and does not fall back to
    // `p1`.
    const QString p12 =
        raw.size() >= 4 ? p1 + QLatin1Char(' ') + hex(static_cast<unsigned char>(raw[3])) : QString();
    // There is no default case, so a compiler that checks switches over enums can point out a new
    // Kind that has no description yet.
    switch (kind) {
    case Kind::Text:
        return QStringLiteral("TEXT ") + quoted(text);
    case Kind::LineFeed:
        return QStringLiteral("LF");
    case Kind::CarriageReturn:
        return QStringLiteral("CR");
    case Kind::FormFeed:
        return QStringLiteral("FF");
    case Kind::HorizontalTab:
        return QStringLiteral("HT");
    case Kind::TabPositions:
        // The bytes come from `raw`, so the terminating NUL is listed too if it was consumed.
        return withMeaning(QStringLiteral("ESC D ") + hexBytes(raw.mid(2)), QStringLiteral("tab positions"));
    case Kind::Nul:
        return QStringLiteral("NUL");
    case Kind::Initialize:
        return QStringLiteral("ESC @ (initialize)");
    case Kind::PrintMode:
        return withMeaning(QStringLiteral("ESC ! ") + p1, printModes(n));
    case Kind::Emphasized:
        return withMeaning(QStringLiteral("ESC E ") + p1, QStringLiteral("emphasized ") + onOff(n));
    case Kind::DoubleStrike:
        return withMeaning(QStringLiteral("ESC G ") + p1, QStringLiteral("double-strike ") + onOff(n));
    case Kind::Underline:
        return withMeaning(QStringLiteral("ESC - ") + p1, underline(n));
    case Kind::Justification:
        return withMeaning(QStringLiteral("ESC a ") + p1, justification(n));
    case Kind::FeedLines:
        return withMeaning(QStringLiteral("ESC d ") + p1, QStringLiteral("print and feed %1 lines").arg(n));
    case Kind::FeedDots:
        return withMeaning(QStringLiteral("ESC J ") + p1, QStringLiteral("print and feed %1 dots").arg(n));
    case Kind::LineSpacing:
        return withMeaning(QStringLiteral("ESC 3 ") + p1, QStringLiteral("line spacing %1 dots").arg(n));
    case Kind::DefaultLineSpacing:
        return QStringLiteral("ESC 2 (default line spacing)");
    case Kind::CharacterSpacing:
        return withMeaning(QStringLiteral("ESC SP ") + p1,
                           QStringLiteral("character spacing %1 dots").arg(n));
    case Kind::SelectFont:
        return withMeaning(QStringLiteral("ESC M ") + p1,
                           (n & 1) ? QStringLiteral("font B") : QStringLiteral("font A"));
    case Kind::AbsolutePosition:
        return withMeaning(QStringLiteral("ESC $ ") + p12, QStringLiteral("position %1 dots").arg(n));
    case Kind::BitImage:
        // Shows the mode and the two count bytes but not the image. Modes from 32 up use 24 dots
        // per column and lower ones 8, so n = 33 with m = 100 reads "100 columns of 24 dots".
        return withMeaning(QStringLiteral("ESC * ") + hexBytes(raw.mid(2, 3)),
                           QStringLiteral("bit image, %1 columns of %2 dots").arg(m).arg(n >= 32 ? 24 : 8));
    case Kind::CharacterSize:
        // Width is in the high half and height in the low half, each stored as one less than the
        // factor. n = 0x21 gives width 3, height 2.
        return withMeaning(QStringLiteral("GS ! ") + p1,
                           QStringLiteral("width %1, height %2").arg(((n >> 4) & 7) + 1).arg((n & 7) + 1));
    case Kind::Reverse:
        return withMeaning(QStringLiteral("GS B ") + p1, QStringLiteral("reverse ") + onOff(n));
    case Kind::HriPosition:
        return withMeaning(QStringLiteral("GS H ") + p1, hriPosition(n));
    case Kind::HriFont:
        return withMeaning(QStringLiteral("GS f ") + p1,
                           (n & 1) ? QStringLiteral("HRI font B") : QStringLiteral("HRI font A"));
    case Kind::BarcodeHeight:
        return withMeaning(QStringLiteral("GS h ") + p1, QStringLiteral("bar code height %1 dots").arg(n));
    case Kind::BarcodeWidth:
        return withMeaning(QStringLiteral("GS w ") + p1, QStringLiteral("module width %1 dots").arg(n));
    case Kind::Barcode:
        // From 65 up a length byte follows the type, so both are shown: CODE128 with ten data
        // bytes starts "GS k 49 0A". The older form has no length byte and shows the type alone.
        return QStringLiteral("GS k ") + (n >= 65 ? p12 : p1) + QLatin1Char(' ') + barcodeSystemName(n) +
               QLatin1Char(' ') + quotedData(data);
    case Kind::Cut:
        // The two ESC cuts have no parameter, so their second byte completes the mnemonic and the
        // meaning is a partial cut whatever `n` holds.
        if (raw.startsWith('\x1b'))
            return withMeaning(QStringLiteral("ESC ") + QLatin1Char(raw[1]), cutName(1));
        // The fourth byte is the feed amount and is present for some modes only.
        return withMeaning(QStringLiteral("GS V ") + (raw.size() >= 4 ? p12 : p1), cutName(n));
    case Kind::LeftMargin:
        return withMeaning(QStringLiteral("GS L ") + p12, QStringLiteral("left margin %1 dots").arg(n));
    case Kind::PrintAreaWidth:
        return withMeaning(QStringLiteral("GS W ") + p12, QStringLiteral("print area width %1 dots").arg(n));
    case Kind::RasterImage:
        // Skips the three bytes of the mnemonic and shows the mode and both sizes. `n` counts
        // bytes across, eight dots each, while `m` already counts dots: n = 48 gives a width of
        // 384.
        return withMeaning(QStringLiteral("GS v 0 ") + hexBytes(raw.mid(3, 5)),
                           QStringLiteral("raster image %1 x %2 dots").arg(n * 8).arg(m));
    case Kind::Graphics: {
        // The number of bytes before the function's own parameters: three for the mnemonic plus a
        // length of four bytes in GS 8 L or two in GS ( L.
        const qsizetype header = raw.startsWith("\x1d\x38") ? 7 : 5;
        // Shows the length, the two bytes that select the function and, for a store, the eight
        // bytes that end with the image size. That is at most 4 + 2 + 8 = 14 bytes, below the cap
        // of 16, so no image data are shown.
        const QString head = (header == 7 ? QStringLiteral("GS 8 L ") : QStringLiteral("GS ( L ")) +
                             hexBytes(raw.mid(3, header - 3 + 2 + (n == 112 ? 8 : 0)), 16);
        if (n != 112)
            return withMeaning(head, QStringLiteral("print the stored graphics"));
        // Reads two bytes, low byte first: 80 01 gives 128 + 256 = 384. If either byte is missing
        // the result is 0, so a short store command is still described.
        const auto word = [this](qsizetype i) {
            return i + 1 < data.size()
                       ? static_cast<unsigned char>(data[i]) + static_cast<unsigned char>(data[i + 1]) * 256
                       : 0;
        };
        // Four bytes of settings come before the size, which puts the width at offset 4 and the
        // height at 6.
        return withMeaning(head, QStringLiteral("store graphics %1 x %2 dots").arg(word(4)).arg(word(6)));
    }
    case Kind::StatusRequest:
        return withMeaning(QStringLiteral("DLE EOT ") + p1, statusName(n));
    case Kind::RealTimeRequest:
        // Two commands share this kind and the second byte tells them apart: 0x05 is ENQ, anything
        // else is described as DC4.
        if (raw.size() >= 3 && static_cast<unsigned char>(raw[1]) == 0x05)
            return withMeaning(QStringLiteral("DLE ENQ ") + p1,
                               n == 2   ? QStringLiteral("recover, clear buffers")
                               : n == 1 ? QStringLiteral("recover and go on")
                                        : QStringLiteral("real-time request"));
        return withMeaning(QStringLiteral("DLE DC4 ") + hexBytes(raw.mid(2)),
                           QStringLiteral("clear buffers"));
    case Kind::AutomaticStatusBack:
        return withMeaning(QStringLiteral("GS a ") + p1, n == 0 ? QStringLiteral("automatic status back off")
                                                                : QStringLiteral("automatic status back on"));
    case Kind::TwoDimensionCode:
        // For this kind `n` holds the symbol and `m` the function. The hexadecimal part starts at
        // the length bytes and is cut at 16, so long stored content does not fill the log.
        return withMeaning(QStringLiteral("GS ( k ") + hexBytes(raw.mid(3)),
                           twoDimensionName(n, m, data.size()));
    case Kind::CodeTable:
        return withMeaning(QStringLiteral("ESC t ") + p1, QStringLiteral("code table ") + codeTableName(n));
    case Kind::UpsideDown:
        return withMeaning(QStringLiteral("ESC { ") + p1, QStringLiteral("upside-down ") + onOff(n));
    case Kind::Rotation:
        // Any of the two low bits turns rotation on, so 1, 2 and their ASCII digits count as on,
        // and 0 and '0' as off.
        return withMeaning(QStringLiteral("ESC V ") + p1, (n & 3) ? QStringLiteral("90 degree rotation on")
                                                                  : QStringLiteral("90 degree rotation off"));
    case Kind::StatusTransmit:
        // ESC v has no parameter, so it returns before `p1` and `n` are used.
        if (raw.startsWith('\x1b'))
            return QStringLiteral("ESC v (paper sensor status)");
        return withMeaning(QStringLiteral("GS r ") + p1, (n == 2 || n == '2')
                                                             ? QStringLiteral("drawer status")
                                                             : QStringLiteral("paper sensor status"));
    case Kind::Ignored:
    case Kind::Malformed: {
        // Each word of the name stands for one byte, so counting the spaces tells where the
        // parameters begin: "ESC p" covers two bytes, "GS ( k" three. A name with another spacing
        // would shift the bytes shown after it.
        const qsizetype nameBytes = name.count(QLatin1Char(' ')) + 1;
        QString s = kind == Kind::Malformed ? QStringLiteral("malformed ") + name : name;
        if (raw.size() > nameBytes)
            s += QLatin1Char(' ') + hexBytes(raw.mid(nameBytes));
        QString meaning = note;
        if (skipped > 0)
            meaning += QStringLiteral(", %1 data bytes skipped").arg(skipped);
        if (!meaning.isEmpty())
            s += QStringLiteral(" (") + meaning + QLatin1Char(')');
        return s;
    }
    case Kind::Unknown:
        return QStringLiteral("unknown ") + hexBytes(raw);
    case Kind::Truncated: {
        // `raw` can be empty here; a different wording then avoids a line that ends in a bare
        // "truncated ".
        QString s =
            raw.isEmpty() ? QStringLiteral("truncated data") : QStringLiteral("truncated ") + hexBytes(raw);
        if (!note.isEmpty())
            s += QStringLiteral(" (") + note + QLatin1Char(')');
        return s;
    }
    }
    // Each case above returns, so this is reached only for a value that has no case, and it gives
    // an empty line.
    return QString();
}

} // namespace qv::printer
