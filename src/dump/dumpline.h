#pragma once

// Qt
#include <QChar>
#include <QString>
#include <QtGlobal>

// std
#include <cstdint>

namespace qv
{

// The hex dump line in pane positions (a line end counts two): line number and two blanks at columns 0-9,
// hex cell i at 10+3i, text cell i at 59+i, CR LF at 75-76 once the next line begins.
class DumpLine
{
public:
    static constexpr int kStride = 77;     // positions from one line start to the next
    static constexpr int kWidth = 75;      // a full line without its CR LF
    static constexpr int kNumberWidth = 8; // digits of the line number
    static constexpr int kBlanks = 49;     // blanks laid out after the line number
    static constexpr int kTextColumn = 59; // column of text cell 0

    // Console colours of the dump (indices of the classic sixteen-colour palette).
    static constexpr int kHexColour = 0;
    static constexpr int kNumberColour = 1;
    static constexpr int kTextColour = 2;
    static constexpr int kMarkColour = 12;

    // A console colour as 0xRRGGBB.
    [[nodiscard]] static constexpr unsigned consoleRgb(int index)
    {
        switch (index) {
        case kNumberColour:
            return 0x000080u;
        case kTextColour:
            return 0x008000u;
        case kMarkColour:
            return 0xFF0000u;
        default:
            return 0x000000u;
        }
    }

    // The line number of the line that starts at position lineStart, with its two blanks ("00000001  ").
    [[nodiscard]] static QString lineNumber(qint64 lineStart);
    // Two upper-case hexadecimal digits.
    [[nodiscard]] static QString hexCell(std::uint8_t byte);
    // The byte itself for 32...127 (127 included), else ".".
    [[nodiscard]] static QChar textCell(std::uint8_t byte);
    // The byte shown by a hex cell, or -1 when the two characters are not hexadecimal digits.
    [[nodiscard]] static int parseHexCell(QChar high, QChar low);
};

} // namespace qv
