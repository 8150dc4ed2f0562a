#include "check/pattern.h"

// platform
#include "platform/codepage.h"
#include "platform/echo.h"

// script
#include "script/scriptreader.h"

// Qt
#include <QStringList>

namespace qv::check
{
namespace
{

// Takes exactly two hex digits, so "1" and "123" are refused rather than padded or cut. "1B" gives
// 1 * 16 + 11 = 27.
std::optional<quint8> hexPair(QStringView word)
{
    if (word.size() != 2)
        return std::nullopt;
    const int high = ScriptReader::hexValue(word[0].unicode());
    const int low = ScriptReader::hexValue(word[1].unicode());
    if (high < 0 || low < 0)
        return std::nullopt;
    return static_cast<quint8>(high * 16 + low);
}

QString hex(quint8 byte)
{
    return QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
}

} // namespace

bool Pattern::separator(QChar c)
{
    return c == u' ' || c == u'\t' || c == u',';
}

std::optional<Pattern> Pattern::parse(QStringView text, QString* error)
{
    Pattern pattern;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        if (separator(text[i])) {
            ++i;
            continue;
        }
        if (text[i] == u'"') {
            const qsizetype close = text.indexOf(u'"', i + 1);
            if (close < 0) {
                *error = QStringLiteral("the quote at %1 is not closed").arg(echo::piece(text.mid(i)));
                return std::nullopt;
            }
            const QString quoted = text.mid(i + 1, close - i - 1).toString();
            const auto bytes = codepage::toAnsiExact(quoted);
            if (!bytes) {
                *error = QStringLiteral("\"%1\" has a character with no CP949 form").arg(echo::piece(quoted));
                return std::nullopt;
            }
            for (char b : *bytes)
                pattern.elements_.push_back({Element::Kind::Byte, static_cast<quint8>(b), 0xFF});
            i = close + 1;
            continue;
        }
        qsizetype end = i;
        while (end < n && !separator(text[end]) && text[end] != u'"')
            ++end;
        const QStringView word = text.mid(i, end - i);
        i = end;
        if (word == u"*") {
            // Two stars in a row say no more than one.
            if (pattern.elements_.empty() || pattern.elements_.back().kind != Element::Kind::Star)
                pattern.elements_.push_back({Element::Kind::Star, 0, 0});
            continue;
        }
        if (word == u"??") {
            pattern.elements_.push_back({Element::Kind::Byte, 0, 0});
            continue;
        }
        if (const auto byte = hexPair(word)) {
            pattern.elements_.push_back({Element::Kind::Byte, *byte, 0xFF});
            continue;
        }
        if (word.size() == 5 && word[2] == u'/') {
            const auto value = hexPair(word.left(2));
            const auto mask = hexPair(word.mid(3));
            if (value && mask) {
                pattern.elements_.push_back({Element::Kind::Byte, *value, *mask});
                continue;
            }
        }
        *error = QStringLiteral("'%1' is not a hex pair, ??, VV/MM, \"text\" or *").arg(echo::piece(word));
        return std::nullopt;
    }
    if (pattern.elements_.empty()) {
        *error = QStringLiteral("the pattern is empty");
        return std::nullopt;
    }
    // A star takes as few bytes as it can: alone it matches before any byte comes, and the step would pass
    // whatever the device does.
    if (pattern.fixedLength() == 0) {
        *error = QStringLiteral("* alone matches without a byte: give a byte after it");
        return std::nullopt;
    }
    return pattern;
}

QString Pattern::text() const
{
    QStringList parts;
    for (const Element& e : elements_) {
        if (e.kind == Element::Kind::Star)
            parts << QStringLiteral("*");
        else if (e.mask == 0)
            parts << QStringLiteral("??");
        else if (e.mask == 0xFF)
            parts << hex(e.value);
        else
            parts << hex(e.value) + QLatin1Char('/') + hex(e.mask);
    }
    return parts.join(QLatin1Char(' '));
}

int Pattern::fixedLength() const
{
    int count = 0;
    for (const Element& e : elements_)
        count += e.kind == Element::Kind::Byte ? 1 : 0;
    return count;
}

bool Pattern::hasStar() const
{
    for (const Element& e : elements_)
        if (e.kind == Element::Kind::Star)
            return true;
    return false;
}

} // namespace qv::check
