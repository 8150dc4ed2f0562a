#pragma once

#include "dumphost.h"
#include "dumpline.h"
#include "dumpmodel.h"
#include "literaldump.h"

#include <cstdint>
#include <functional>

namespace qv
{

// The receive event as the window runs it: the same pane, caret, dumpColumn, progress bar and yields as the
// byte-by-byte algorithm (LiteralDump::receive), but each stretch of bytes between two yields is planned
// by DumpModel and written as a few long formatted insertions. A plan goes on across yields in which nothing
// looked at the pane (the host brings the pane up to date before anything that might), so that a fast
// device costs one insertion per screen frame or per event rather than one per yield. Bytes the plan
// cannot take (a pane that is not a plain dump at its end) go through the literal algorithm one by one.
//
// Pane: the operations LiteralDump needs, plus selLength(), startPlan(model, dumpColumn) and apply(model).
class DumpDrain
{
public:
    template <class Pane> static void receive(Pane& pane, std::int16_t& dumpColumn, DumpHost& host)
    {
        LiteralDump::toEnd(pane);
        DumpModel model;
        bool planning = false;
        // Bytes written whose bar step and timer arming are still due: no event runs between two yields, so
        // they are done once for the lot.
        qint64 unsettled = 0;

        const auto flush = [&] {
            if (planning && model.bytes() > 0) {
                pane.apply(model);
                dumpColumn = model.dumpColumn();
            }
            planning = false;
        };
        const auto settle = [&](qint64 bytes) {
            if (bytes <= 0)
                return;
            host.armBarTimer();
            host.setBarValue(DumpLine::barAfter(host.barValue(), bytes));
        };
        const std::function<void()> bringUpToDate = flush;
        const auto fail = [&](int code) {
            flush();
            settle(unsettled);
            host.abortOnTransferError(code);
        };

        for (;;) {
            int waiting = 0;
            if (const int code = host.inBufferCount(&waiting)) {
                fail(code);
                return;
            }
            if (waiting == 0)
                break;
            if (!planning && pane.selLength() == 0 && pane.selStart() == pane.textLength()) {
                pane.startPlan(model, dumpColumn);
                planning = true;
            }
            const bool planned = planning && model.canTake();
            if (!planned)
                flush();
            std::uint8_t b = 0;
            if (const int code = host.input(&b)) {
                fail(code);
                return;
            }
            const qint64 caret = planned ? model.take(b) : LiteralDump::byte(pane, dumpColumn, b);
            ++unsettled;
            if (caret % DumpLine::kYieldEvery == 0) {
                // The byte that reached the yield position takes its bar step after the yield.
                settle(unsettled - 1);
                unsettled = 0;
                host.yieldToEventLoop(bringUpToDate);
                if (host.unloaded())
                    return;
                // Whatever ran in the yield, the dump goes on at the end. A plan still held back means
                // nothing ran that looked at the pane, and the caret stands at the plan's end already.
                if (!planning)
                    LiteralDump::toEnd(pane);
                settle(1);
            } else if (planning && model.bytes() >= kLongestPlan) {
                flush();
                settle(unsettled);
                unsettled = 0;
            }
        }
        flush();
        settle(unsettled);
    }

private:
    // A plan this long is written even if nothing looks, so that the bytes reach the pane in bounded pieces.
    static constexpr qint64 kLongestPlan = 16384;
};

} // namespace qv
