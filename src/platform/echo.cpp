#include "platform/echo.h"

namespace qv::echo
{

QString escaped(const QString& text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\t'))
            out += QStringLiteral("\\t");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else if (c.category() != QChar::Other_Control && c.category() != QChar::Other_Format)
            out += c;
        else if (c.unicode() <= 0xFF)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u{%1}").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

QString piece(QStringView text, qsizetype limit)
{
    if (text.size() <= limit)
        return escaped(text.toString());
    return escaped(text.first(limit).toString()) + QStringLiteral("... (%1 characters)").arg(text.size());
}

QString quoted(const QString& text)
{
    return QLatin1Char('"') + escaped(text) + QLatin1Char('"');
}

} // namespace qv::echo
