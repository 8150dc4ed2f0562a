#pragma once

// Qt
#include <QString>

namespace qv
{

// What the port link hands to the serial component, built from the texts of the setting lists.
class CommArguments
{
public:
    // "baud,parity,databits,stopbits" with no blanks: the baud rate text, the last character of the parity
    // entry, the data bits and stop bits texts. "9600", "없음 ... N", "8", "1" give "9600,N,8,1".
    [[nodiscard]] static QString build(const QString& baud, const QString& parityEntry,
                                       const QString& dataBits, const QString& stopBits);
    // The fourth character of the port name as a number ("COM2" gives 2); 0 when it is not a digit.
    [[nodiscard]] static int portNumber(const QString& portName);
};

} // namespace qv
