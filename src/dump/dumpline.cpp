#include "dump/dumpline.h"

namespace qv
{

QString DumpLine::lineNumber(qint64 lineStart)
{
    return QStringLiteral("%1  ").arg(lineStart / kStride + 1, kNumberWidth, 10, QLatin1Char('0'));
}

QString DumpLine::hexCell(std::uint8_t byte)
{
    static constexpr char kDigits[] = "0123456789ABCDEF";
    const QChar cell[2] = {QLatin1Char(kDigits[byte >> 4]), QLatin1Char(kDigits[byte & 0xF])};
    return QString(cell, 2);
}

QChar DumpLine::textCell(std::uint8_t byte)
{
    return byte >= 32 && byte <= 127 ? QChar(byte) : QLatin1Char('.');
}

int DumpLine::parseHexCell(QChar high, QChar low)
{
    auto digit = [](QChar c) {
        const ushort u = c.unicode();
        if (u >= '0' && u <= '9')
            return u - '0';
        if (u >= 'A' && u <= 'F')
            return u - 'A' + 10;
        return -1;
    };
    const int h = digit(high);
    const int l = digit(low);
    return h < 0 || l < 0 ? -1 : h * 16 + l;
}

} // namespace qv
