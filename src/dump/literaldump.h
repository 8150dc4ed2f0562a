#pragma once

// dump
#include "dump/dumphost.h"
#include "dump/dumpline.h"
#include "dump/dumptarget.h"
#include "dump/receivebuffer.h"
#include "dump/receivepace.h"

// Qt
#include <QString>

// std
#include <cstdint>

namespace qv
{

// The receive event exactly as the dump is defined: every step an edit at the pane's caret. It is the
// reference the receive path (DumpDrain) must match character for character, and what it writes with
// wherever the pane's end is not a plain dump line.
class LiteralDump
{
public:
    // One received byte at the caret; returns the caret afterwards.
    template <DumpTarget Pane> static qint64 byte(Pane& pane, std::int16_t& dumpColumn, std::uint8_t b)
    {
        const qint64 p = pane.selStart();
        bool laidOut = false;
        if (p == 0) {
            pane.setSelColor(DumpLine::consoleRgb(DumpLine::kNumberColour));
            pane.setSelText(DumpLine::lineNumber(0));
            laidOut = true;
        } else if ((p + 2) % DumpLine::kStride == 0) {
            pane.setSelColor(DumpLine::consoleRgb(DumpLine::kNumberColour));
            pane.setSelText(QStringLiteral("\r\n"));
            const qint64 q = pane.selStart();
            pane.setSelText(DumpLine::lineNumber(q));
            laidOut = true;
        }
        if (laidOut) {
            pane.setSelColor(DumpLine::consoleRgb(DumpLine::kHexColour));
            pane.setSelText(QStringLiteral(" "));
            pane.setSelText(QString(DumpLine::kBlanks - 1, QLatin1Char(' ')));
            dumpColumn = DumpLine::kBlanks;
        }
        // The digits are black whatever colour the insertion point was left with (a mark or its repaint on
        // positions past the end colours the insertion point instead of characters).
        pane.setSelColor(DumpLine::consoleRgb(DumpLine::kHexColour));
        pane.setSelStart(pane.selStart() - dumpColumn);
        pane.setSelLength(2);
        const QString hex = DumpLine::hexCell(b);
        if (b < 16) {
            pane.setSelText(QStringLiteral("0"));
            pane.setSelText(hex.right(1));
        } else {
            pane.setSelText(hex);
        }
        dumpColumn = static_cast<std::int16_t>(dumpColumn - 2);
        pane.setSelStart(pane.selStart() + dumpColumn);
        pane.setSelColor(DumpLine::consoleRgb(DumpLine::kTextColour));
        pane.setSelText(QString(DumpLine::textCell(b)));
        pane.setSelColor(DumpLine::consoleRgb(DumpLine::kHexColour));
        return pane.selStart();
    }

    // Caret to the end, underline off there: where every receive event starts, and where the loop goes on
    // after each yield.
    template <DumpTarget Pane> static void toEnd(Pane& pane)
    {
        pane.setSelStart(pane.textLength());
        pane.setSelUnderline(false);
    }

    // The whole receive event, byte by byte.
    template <DumpTarget Pane>
    static void receive(Pane& pane, std::int16_t& dumpColumn, ReceiveBuffer& buffer, DumpHost& host)
    {
        toEnd(pane);
        for (;;) {
            int waiting = 0;
            if (const int code = buffer.inBufferCount(&waiting)) {
                host.abortOnTransferError(code);
                return;
            }
            if (waiting == 0)
                return;
            std::uint8_t b = 0;
            if (const int code = buffer.input(&b)) {
                host.abortOnTransferError(code);
                return;
            }
            const qint64 caret = byte(pane, dumpColumn, b);
            if (caret % ReceivePace::kYieldEvery == 0) {
                host.yieldToEventLoop();
                if (host.unloaded())
                    return;
                // A click or a caret movement during the yield must not make the next bytes land inside
                // earlier lines.
                toEnd(pane);
            }
            host.armBarTimer();
            const int bar = host.barValue();
            host.setBarValue(bar == ReceivePace::kBarMaximum ? 0 : bar + 1);
        }
    }
};

} // namespace qv
