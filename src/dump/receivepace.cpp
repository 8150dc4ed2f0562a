#include "dump/receivepace.h"

// dump
#include "dump/dumpline.h"

// std
#include <algorithm>

namespace qv
{

int ReceivePace::barAfter(int value, qint64 bytes)
{
    // value == maximum goes to 0, anything else up by one: a cycle through maximum + 1 values.
    return static_cast<int>((value + bytes) % (kBarMaximum + 1));
}

qint64 ReceivePace::bytesToYield(qint64 end, std::int16_t dumpColumn, qint64 n)
{
    constexpr qint64 kBytesPerLine = 16;
    constexpr qint64 kStride = DumpLine::kStride;
    // The characters from a caret to the next line end on the grid of lines, where a line begins.
    const auto toGrid = [](qint64 caret) { return (DumpLine::kWidth - caret % kStride + kStride) % kStride; };
    // Line by line: the caret after a line's first byte stands after its text cell (the line number, the
    // blanks and, but for the first line, the CR LF before it laid out), after each further byte one on,
    // until the line is full or the caret reaches the grid.
    qint64 fill = (DumpLine::kBlanks - dumpColumn) / 2;
    qint64 caret = end;
    qint64 counted = 0;
    while (counted < n) {
        qint64 first = caret + 1;
        qint64 inLine = std::min(kBytesPerLine - fill, toGrid(caret));
        if (caret == 0 || (caret + 2) % kStride == 0) {
            first = caret + (caret == 0 ? 0 : 2) + DumpLine::kTextColumn + 1;
            inLine = 1 + std::min(kBytesPerLine - 1, toGrid(first));
            fill = 0;
        }
        inLine = std::min(inLine, n - counted);
        if (inLine <= 0)
            break;
        const qint64 last = first + inLine - 1;
        const qint64 yieldAt = (first + kYieldEvery - 1) / kYieldEvery * kYieldEvery;
        if (yieldAt <= last)
            return counted + (yieldAt - first) + 1;
        counted += inLine;
        fill += inLine;
        caret = last;
    }
    return n;
}

} // namespace qv
