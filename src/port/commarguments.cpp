/*
 * Builds the serial component's arguments by plain string handling, unchecked: an empty parity
 * entry gives "9600,,8,1".
 */
#include "port/commarguments.h"

namespace qv
{

QString CommArguments::build(const QString& baud, const QString& parityEntry, const QString& dataBits,
                             const QString& stopBits)
{
    const QChar comma = QLatin1Char(',');
    return baud + comma + parityEntry.right(1) + comma + dataBits + comma + stopBits;
}

int CommArguments::portNumber(const QString& portName)
{
    // Index 3 exists only from four characters on, so "COM" gives 0.
    if (portName.size() < 4)
        return 0;
    const QChar c = portName.at(3);
    return c >= QLatin1Char('0') && c <= QLatin1Char('9') ? c.unicode() - u'0' : 0;
}

} // namespace qv
