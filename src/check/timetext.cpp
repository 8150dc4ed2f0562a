#include "check/timetext.h"

// platform
#include "platform/echo.h"

// std
#include <cmath>

namespace qv::check
{

std::optional<qint64> TimeText::parse(QStringView text, QString* error)
{
    QStringView number = text;
    double scale = 1;
    if (number.endsWith(u"ms")) {
        number.chop(2);
    } else if (number.endsWith(u's')) {
        number.chop(1);
        scale = 1000;
    }
    // Digits with at most one point; no sign, no exponent, no blank inside.
    int points = 0;
    int digits = 0;
    bool other = false;
    for (QChar c : number) {
        if (c == u'.')
            ++points;
        else if (c >= u'0' && c <= u'9')
            ++digits;
        else
            other = true;
    }
    if (other || digits == 0 || points > 1) {
        *error = QStringLiteral("'%1' is not a time (500, 500ms, 2s)").arg(echo::piece(text));
        return std::nullopt;
    }
    if (scale == 1 && points == 1) {
        *error = QStringLiteral("'%1': milliseconds are whole numbers").arg(echo::piece(text));
        return std::nullopt;
    }
    const double ms = number.toDouble() * scale;
    if (ms > double(kLongestMs)) {
        *error = QStringLiteral("'%1' is longer than a day").arg(echo::piece(text));
        return std::nullopt;
    }
    return static_cast<qint64>(std::llround(ms));
}

QString TimeText::formatMs(double ms)
{
    return QString::number(ms, 'f', 1) + QStringLiteral(" ms");
}

} // namespace qv::check
