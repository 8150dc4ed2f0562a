#pragma once

#include "dumphost.h"
#include "dumpline.h"

#include <QString>

#include <cstdint>

namespace qv
{

// The receive event exactly as the dump is defined: every step an edit at the pane's caret. It is the
// reference the fast writer must match character for character, and its fallback for panes that are not a
// plain dump. Pane: selStart(), textLength(), setSelStart(), setSelLength(), setSelText(),
// setSelUnderline() and setSelConsoleColour(console colour index).
class LiteralDump
{
public:
    // One received byte at the caret; returns the caret afterwards.
    template <class Pane> static qint64 byte(Pane& pane, std::int16_t& dumpColumn, std::uint8_t b)
    {
        const qint64 p = pane.selStart();
        bool laidOut = false;
        if (p == 0) {
            pane.setSelConsoleColour(DumpLine::kNumberColour);
            pane.setSelText(DumpLine::lineNumber(0));
            laidOut = true;
        } else if ((p + 2) % DumpLine::kStride == 0) {
            pane.setSelConsoleColour(DumpLine::kNumberColour);
            pane.setSelText(QStringLiteral("\r\n"));
            const qint64 q = pane.selStart();
            pane.setSelText(DumpLine::lineNumber(q));
            laidOut = true;
        }
        if (laidOut) {
            pane.setSelConsoleColour(DumpLine::kHexColour);
            pane.setSelText(QStringLiteral(" "));
            pane.setSelText(QString(DumpLine::kBlanks - 1, QLatin1Char(' ')));
            dumpColumn = DumpLine::kBlanks;
        }
        // The digits are black whatever colour the insertion point was left with (a mark or its repaint on
        // positions past the end colours the insertion point instead of characters).
        pane.setSelConsoleColour(DumpLine::kHexColour);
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
        pane.setSelConsoleColour(DumpLine::kTextColour);
        pane.setSelText(QString(DumpLine::textCell(b)));
        pane.setSelConsoleColour(DumpLine::kHexColour);
        return pane.selStart();
    }

    // Caret to the end, underline off there: where every receive event starts, and where the loop goes on
    // after each yield.
    template <class Pane> static void toEnd(Pane& pane)
    {
        pane.setSelStart(pane.textLength());
        pane.setSelUnderline(false);
    }

    // The whole receive event, byte by byte.
    template <class Pane> static void receive(Pane& pane, std::int16_t& dumpColumn, DumpHost& host)
    {
        toEnd(pane);
        // Every edit is written at once: nothing is ever held back.
        const std::function<void()> upToDate = [] {};
        for (;;) {
            int waiting = 0;
            if (const int code = host.inBufferCount(&waiting)) {
                host.abortOnTransferError(code);
                return;
            }
            if (waiting == 0)
                return;
            std::uint8_t b = 0;
            if (const int code = host.input(&b)) {
                host.abortOnTransferError(code);
                return;
            }
            const qint64 caret = byte(pane, dumpColumn, b);
            if (caret % DumpLine::kYieldEvery == 0) {
                host.yieldToEventLoop(upToDate);
                if (host.unloaded())
                    return;
                // A click or a caret movement during the yield must not make the next bytes land inside
                // earlier lines.
                toEnd(pane);
            }
            host.armBarTimer();
            const int bar = host.barValue();
            host.setBarValue(bar == DumpLine::kBarMaximum ? 0 : bar + 1);
        }
    }
};

} // namespace qv
