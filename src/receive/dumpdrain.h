#pragma once

// platform
#include "platform/pane/dumptarget.h"

// receive
#include "receive/dumphost.h"
#include "receive/literaldump.h"
#include "receive/receivepace.h"

// std
#include <cstdint>

namespace qv
{

// The receive event (OnComm of MSComm1) as the window runs it, in one place. Principles of operation:
// - The bytes are read as the event defines it, one at a time while any wait, but off the run of waiting
//   bytes the host lends in place (DumpHost::waitingRun): between two yields no other code runs, so
//   nothing can tell the difference, and a byte costs no call into the component.
// - Each received byte is written at once, so the pane is up to date whenever the loop yields: with a pane
//   that takes dump bytes directly (TakesDumpBytes) as an append to its dump, whenever that is exactly what
//   the byte-by-byte algorithm (LiteralDump) would write; otherwise by that algorithm, edit by edit.
// - The loop yields where the byte-by-byte algorithm does: after a byte that leaves the caret on a
//   multiple of 160. After a yield the dump goes on at the end of the pane, whatever ran in it.
// - The bar's step and the arming of its timer happen once for all bytes between two yields: no event can
//   see them in between. The byte that reaches a yield takes its step after the yield.
// - A failing component ends the event through AbortOnTransferError; a window that unloaded in a yield is
//   not touched again.
class DumpDrain
{
public:
    template <DumpTarget Pane> static void receive(Pane& pane, std::int16_t& dumpColumn, DumpHost& host)
    {
        LiteralDump::toEnd(pane);
        // Bytes written whose bar step and timer arming are still due.
        qint64 unsettled = 0;
        const auto settle = [&host](qint64 bytes) {
            if (bytes <= 0)
                return;
            host.armBarTimer();
            host.setBarValue(ReceivePace::barAfter(host.barValue(), bytes));
        };
        for (;;) {
            // InBufferCount and Input of one byte at a time, read off the run of bytes that wait.
            QByteArrayView run;
            if (const int code = host.waitingRun(&run)) {
                settle(unsettled);
                host.abortOnTransferError(code);
                return;
            }
            if (run.isEmpty())
                break;
            qsizetype used = 0;
            bool yielded = false;
            while (used < run.size()) {
                const auto b = static_cast<std::uint8_t>(run[used++]);
                const qint64 caret = write(pane, dumpColumn, b);
                ++unsettled;
                if (caret % ReceivePace::kYieldEvery == 0) {
                    // What the yield's events see waiting is what the loop has not read.
                    host.taken(used);
                    settle(unsettled - 1);
                    unsettled = 0;
                    host.yieldToEventLoop();
                    if (host.unloaded())
                        return;
                    LiteralDump::toEnd(pane);
                    settle(1);
                    yielded = true;
                    break;
                }
            }
            if (!yielded)
                host.taken(used);
        }
        settle(unsettled);
    }

    // One byte at the caret; returns the caret afterwards.
    template <DumpTarget Pane> static qint64 write(Pane& pane, std::int16_t& dumpColumn, std::uint8_t b)
    {
        if constexpr (TakesDumpBytes<Pane>) {
            if (pane.takesByte(dumpColumn))
                return pane.takeByte(b, dumpColumn);
        }
        return LiteralDump::byte(pane, dumpColumn, b);
    }
};

} // namespace qv
