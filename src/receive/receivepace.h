#pragma once

// Qt
#include <QtGlobal>

namespace qv
{

// The pace of the receive loop: where it yields to the event loop, and the progress bar it steps as bytes
// arrive.
class ReceivePace
{
public:
    static constexpr int kYieldEvery = 160; // the receive loop yields at caret positions that are multiples
    static constexpr int kBarMaximum = 160;

    // The progress bar after n more bytes: it climbs by one to its maximum and then starts at 0 again.
    [[nodiscard]] static int barAfter(int value, qint64 bytes);
};

} // namespace qv
