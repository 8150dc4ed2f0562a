#pragma once

// Qt
#include <QtGlobal>

// std
#include <cstdint>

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
    // Of n bytes laid out as plain dump lines after the pane's end `end` (a line begins there when end is 0
    // or on the grid of lines, else the line there continues where dumpColumn says), how many up to and
    // including the first that leaves the caret on a yield; n when none does.
    [[nodiscard]] static qint64 bytesToYield(qint64 end, std::int16_t dumpColumn, qint64 n);
};

} // namespace qv
