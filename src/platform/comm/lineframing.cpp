/*
 * Turns a settings text into a LineFraming by checking its four fields from left to right, giving
 * nullopt at the first bad one.
 */
#include "platform/comm/lineframing.h"

// Qt
#include <QStringList>

// std
#include <algorithm>

namespace qv
{

std::optional<LineFraming> LineFraming::parse(const QString& text)
{
    const QStringList fields = text.split(QLatin1Char(','));
    if (fields.size() != 4)
        return std::nullopt;
    const QString& baudText = fields[0];
    // Eight digits at most (99999999) fit a qint32, so toInt cannot overflow; the digit test also
    // refuses signs and blanks.
    if (baudText.isEmpty() || baudText.size() > 8 ||
        !std::all_of(baudText.begin(), baudText.end(), [](QChar c) { return c >= u'0' && c <= u'9'; }))
        return std::nullopt;
    const qint32 baud = baudText.toInt();
    // Zero passes the digit test, but lineTimeMs divides by baud.
    if (baud <= 0)
        return std::nullopt;

    LineFraming s;
    s.baud = baud;
    const QString parity = fields[1].toUpper();
    if (parity == u"N")
        s.parity = Parity::None;
    else if (parity == u"E")
        s.parity = Parity::Even;
    else if (parity == u"O")
        s.parity = Parity::Odd;
    else if (parity == u"M")
        s.parity = Parity::Mark;
    else if (parity == u"S")
        s.parity = Parity::Space;
    else
        return std::nullopt;

    const QString& data = fields[2];
    if (data.size() != 1 || data[0] < u'5' || data[0] > u'8')
        return std::nullopt;
    s.dataBits = data[0].unicode() - u'0';

    const QString& stop = fields[3];
    // The data bits decide which long stop is valid: "300,E,5,1.5" sets twoStopBits, "300,E,5,2"
    // is refused.
    const bool five = s.dataBits == 5;
    if (stop == u"1")
        s.twoStopBits = false;
    else if ((stop == u"1.5" && five) || (stop == u"2" && !five))
        s.twoStopBits = true;
    else
        return std::nullopt;
    return s;
}

} // namespace qv
