/*
 * Builds the outcomes that a command table's parsers return and the strings its describers log. A
 * parser looks at a buffer that starts with the command's first byte and gives back either a
 * finished step, with the length consumed and the command filled in, or a request for more bytes.
 * Nothing is kept between calls, so a parse with more bytes starts over from the first one. The
 * describers work from the finished command alone and reach its mnemonic through the row pointer,
 * which must be set by then.
 */
#include "printer/commands/commandparsing.h"

// printer
#include "printer/commands/codetable.h"
#include "printer/commands/commanddecoder.h"

// Qt
#include <QStringList>

namespace qv::printer::parsing
{

using Kind = EscPosCommand::Kind;

// Runs from the highest byte down, multiplying what it has by 256 at each step: the bytes 34 12
// give 0x12 * 256 + 0x34 = 4660. The caller must already hold all the bytes read here.
qint64 number(const QByteArray& b, qsizetype i, int bytes)
{
    qint64 n = 0;
    for (int k = bytes - 1; k >= 0; --k)
        n = n * 256 + at(b, i + k);
    return n;
}

CommandStep needMore(qsizetype total)
{
    CommandStep s;
    s.need = total;
    return s;
}

CommandStep finished(const QByteArray& buf, qsizetype length, Kind kind, int n, int m)
{
    CommandStep s;
    s.done = true;
    s.consumed = length;
    s.command.kind = kind;
    s.command.raw = buf.left(length);
    s.command.n = n;
    s.command.m = m;
    return s;
}

CommandStep named(const QByteArray& buf, qsizetype length, Kind kind, const QString& name, const char* note)
{
    CommandStep s = finished(buf, length, kind);
    s.command.name = name;
    s.command.note = QString::fromUtf8(note);
    return s;
}

CommandStep malformed(const QByteArray& buf, qsizetype length, const QString& name, const char* note)
{
    return named(buf, length, Kind::Malformed, name, note);
}

CommandStep withData(const QByteArray& buf, qsizetype headerLength, qint64 dataLength, Kind kind,
                     const QString& name, const char* note)
{
    // The limit is tested on the 64-bit length, before the casts below can narrow it. Exactly
    // MaxData bytes are still kept; one more ends the command at its header, and skip tells how
    // many data bytes follow.
    if (dataLength > CommandDecoder::MaxData) {
        CommandStep s = named(buf, headerLength, Kind::Ignored, name, "data too large to keep");
        s.skip = dataLength;
        s.command.skipped = dataLength;
        return s;
    }
    const qsizetype total = headerLength + static_cast<qsizetype>(dataLength);
    if (buf.size() < total)
        return needMore(total);
    CommandStep s = named(buf, total, kind, name, note);
    s.command.data = buf.mid(headerLength, static_cast<qsizetype>(dataLength));
    return s;
}

CommandStep rasterImage(const QByteArray& buf, const CommandRow& row, qsizetype headerLength,
                        qint64 widthBytes, qint64 height)
{
    CommandStep s = withData(buf, headerLength, widthBytes * height, Kind::RasterImage, row.name(), "");
    // Set whatever the outcome, so an image too large to keep still carries its dimensions.
    s.command.n = static_cast<int>(widthBytes);
    s.command.m = static_cast<int>(height);
    return s;
}

// The row's length counts the selecting bytes too, so a Byte row must be at least one longer than
// its prefix and a Word row two; otherwise the reads below could pass the end of the buffer.
CommandStep fixedLength(const QByteArray& buf, const CommandRow& row)
{
    if (buf.size() < row.length)
        return needMore(row.length);
    const auto p = static_cast<qsizetype>(row.prefix.size());
    int n = 0;
    switch (row.param) {
    case CommandRow::Param::None:
        break;
    case CommandRow::Param::Byte:
        n = static_cast<int>(at(buf, p));
        break;
    case CommandRow::Param::Word:
        n = static_cast<int>(number(buf, p));
        break;
    case CommandRow::Param::One:
        n = 1;
        break;
    case CommandRow::Param::MinusOne:
        n = -1;
        break;
    }
    CommandStep s = finished(buf, row.length, row.kind, n);
    // describe() prints an Ignored command from its own name and note, not through the row.
    if (row.kind == Kind::Ignored) {
        s.command.name = row.name();
        s.command.note = QString::fromUtf8(row.note);
    }
    return s;
}

QString hex(int value)
{
    return QStringLiteral("%1").arg(value, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexBytes(QByteArrayView bytes, qsizetype cap)
{
    QStringList parts;
    for (qsizetype i = 0; i < bytes.size() && i < cap; ++i)
        parts << hex(static_cast<unsigned char>(bytes[i]));
    QString s = parts.join(QLatin1Char(' '));
    if (bytes.size() > cap)
        s += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return s;
}

QString head(const EscPosCommand& c, qsizetype params)
{
    QString s = c.row->name();
    const auto from = static_cast<qsizetype>(c.row->prefix.size());
    // Clamped because sliced() and first() require a range inside the bytes.
    const QByteArrayView rest = QByteArrayView(c.raw).sliced(std::min(from, c.raw.size()));
    const QByteArrayView shown = params < 0 ? rest : rest.first(std::min(params, rest.size()));
    if (!shown.isEmpty())
        s += QLatin1Char(' ') + hexBytes(shown);
    return s;
}

QString said(const EscPosCommand& c, qsizetype params, const QString& meaning)
{
    return head(c, params) + QStringLiteral(" (") + meaning + QLatin1Char(')');
}

CommandStep parseTabPositions(const QByteArray& buf, const CommandRow&)
{
    // ESC D n1 ... nk NUL: at most 32 ascending columns; a byte that is not greater than the one before
    // ends the setting and is read as ordinary data.
    qsizetype i = 2;
    unsigned previous = 0;
    while (true) {
        // The length is unknown until the list ends, so this asks for just one more byte.
        if (i >= buf.size())
            return needMore();
        const unsigned b = at(buf, i);
        if (b == 0) {
            ++i;
            break;
        }
        // The ending byte is not consumed: after ESC D 8 16, another 8 stops at i = 4 and is left
        // for the next read. After 32 columns any byte but NUL stops it too.
        if (b <= previous || i - 2 >= 32)
            break;
        previous = b;
        ++i;
    }
    CommandStep s = finished(buf, i, Kind::TabPositions);
    s.command.data = buf.mid(2, i - 2);
    // A column is never 0, so a NUL at the end can only be the terminator.
    if (s.command.data.endsWith('\0'))
        s.command.data.chop(1);
    return s;
}

QString onOff(int n)
{
    // Only the lowest bit counts, so 2 is off, and the digits '0' (48) and '1' (49) read as off
    // and on.
    return (n & 1) ? QStringLiteral("on") : QStringLiteral("off");
}

int zeroOrDigit(int n)
{
    return n >= '0' ? n - '0' : n;
}

QString quotedData(const QByteArray& data)
{
    QString s;
    for (char ch : data) {
        const auto b = static_cast<unsigned char>(ch);
        // The backslash is escaped as well, so that a literal \x in the data cannot be mistaken
        // for an escaped byte.
        if (b == '\\' || b == '"')
            s += QLatin1Char('\\') + QString(QLatin1Char(ch));
        else if (b >= 0x20 && b < 0x7F)
            s += QLatin1Char(ch);
        else
            s += QStringLiteral("\\x") + hex(b);
    }
    return QLatin1Char('"') + s + QLatin1Char('"');
}

QString codeTableName(int n)
{
    const CodeTable* table = CodeTable::find(n);
    return table ? QString::fromLatin1(table->name) : QStringLiteral("%1").arg(n);
}

QString mnemonicOnly(const EscPosCommand& c)
{
    return head(c, 0);
}
QString byNote(const EscPosCommand& c)
{
    return said(c, -1, QString::fromUtf8(c.row->note));
}
QString tabPositions(const EscPosCommand& c)
{
    return said(c, -1, QStringLiteral("tab positions"));
}
} // namespace qv::printer::parsing
