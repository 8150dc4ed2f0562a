#pragma once

// Qt
#include <QByteArray>

namespace qv::printer
{

// Finds the real-time requests in the byte stream as a printer's receive side does: wherever they stand,
// also inside another command's parameters or image data, and while the printer is busy or stopped by a
// fault. Recognised: DLE EOT n (n 1..4), DLE ENQ n (n 0..2) and DLE DC4 8 1 3 20 1 6 2 8.
class RealTimeScanner
{
public:
    // Takes the next byte; returns the request it completes, or an empty array.
    [[nodiscard]] QByteArray push(char byte);
    void reset() { partial_.clear(); }

    // True when the bytes are one whole request the scanner answers.
    [[nodiscard]] static bool recognises(const QByteArray& bytes)
    {
        return couldStart(bytes) && complete(bytes);
    }

private:
    [[nodiscard]] static bool couldStart(const QByteArray& bytes);
    [[nodiscard]] static bool complete(const QByteArray& bytes);

    QByteArray partial_;
};

} // namespace qv::printer
