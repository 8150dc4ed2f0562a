#include "platform/pane/linebreaks.h"

// std
#include <algorithm>

namespace qv
{
namespace
{

constexpr QChar kObjectReplacement(0xFFFC);

// Rewrites text with every line break as `lineEnd`, leaving out the characters `drop` names.
template <typename Drop> QString rewrite(const QString& text, QStringView lineEnd, Drop drop)
{
    QString out;
    out.reserve(text.size() + text.size() / 8);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (LineBreaks::isBreak(c)) {
            out.append(lineEnd);
            // CR LF is one line end.
            if (c == QLatin1Char('\r') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else if (!drop(c)) {
            out.append(c);
        }
    }
    return out;
}

} // namespace

bool LineBreaks::isBreak(QChar c)
{
    return c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
           c == QChar::ParagraphSeparator;
}

QString LineBreaks::toDocument(const QString& text)
{
    // Most texts hold nothing to change (a dump cell, a typed character): no copy then.
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) {
            return c == QLatin1Char('\r') || c == QChar::LineSeparator || c == QChar::ParagraphSeparator;
        }))
        return text;
    return rewrite(text, u"\n", [](QChar) { return false; });
}

QString LineBreaks::toCrLf(const QString& text)
{
    return rewrite(text, u"\r\n", [](QChar) { return false; });
}

QString LineBreaks::fromOutside(const QString& text)
{
    return rewrite(text, u"\n", [](QChar c) { return c == kObjectReplacement; });
}

} // namespace qv
