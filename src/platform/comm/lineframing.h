#pragma once

// Qt
#include <QString>
#include <QtGlobal>

// std
#include <optional>

namespace qv
{

// A serial line's framing as the Settings text gives it ("baud,parity,databits,stopbits"), and the time the
// line needs for a number of bytes at it. Plain values: the check command reads a settings step with it
// before any port is there, and the serial component sets the device from it.
struct LineFraming {
    enum class Parity { None, Even, Odd, Mark, Space };

    qint32 baud = 9600;
    Parity parity = Parity::None;
    int dataBits = 8; // 5 to 8
    // Linux has one framing bit for this (CSTOPB): two stop bits, or one and a half with five data bits (as
    // the 8250 family sends it).
    bool twoStopBits = false;

    // "baud,parity,databits,stopbits", no blanks: e.g. "9600,N,8,1", "115200,O,7,2", "300,E,5,1.5". Parity
    // N, E, O, M (mark) or S (space), in either case; data bits 5 to 8; stop bits 1, 1.5 with five data bits
    // only, or 2 with six to eight. Nothing for any other text.
    [[nodiscard]] static std::optional<LineFraming> parse(const QString& text);

    // Start bit, data bits, parity bit and stop bits (1.5 counted as 2).
    [[nodiscard]] int bitsPerByte() const
    {
        return 1 + dataBits + (parity == Parity::None ? 0 : 1) + (twoStopBits ? 2 : 1);
    }
    // Milliseconds the line needs for the given number of bytes, rounded up.
    [[nodiscard]] qint64 lineTimeMs(qint64 bytes) const
    {
        return (bytes * bitsPerByte() * 1000 + baud - 1) / baud;
    }
};

} // namespace qv
