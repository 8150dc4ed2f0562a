#pragma once

// Qt
#include <QString>

namespace qv
{

// The printer self-test page as a send script: six lines joined by CR LF, ESC/POS commands around texts
// that name the kind of port in use.
class TestScript
{
public:
    // "패러렐 통신" for the port name "LPT1" exactly, "시리얼 통신" for any other.
    [[nodiscard]] static QString portWord(const QString& portName);
    [[nodiscard]] static QString build(const QString& portWord);
};

} // namespace qv
