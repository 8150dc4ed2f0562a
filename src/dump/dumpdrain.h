#pragma once

// dump
#include "dump/dumphost.h"
#include "dump/dumptarget.h"
#include "dump/literaldump.h"
#include "dump/receivedbytes.h"
#include "dump/receivepace.h"

// Qt
#include <QByteArrayView>

// std
#include <algorithm>
#include <cstdint>

namespace qv
{

// The receive event (OnComm of MSComm1) as the window runs it, in one place. Principles of operation:
// - The bytes are read as the event defines it, one at a time while any wait, but off the run of waiting
//   bytes the port lends in place (ReceivedBytes): between two yields no other code runs, so nothing can
//   tell the difference, and a byte costs no call into the component. The bytes come from the port itself;
//   the host is the window around the loop.
// - Each received byte is written at once, so the pane is up to date whenever the loop yields: with a pane
//   that takes dump bytes directly (TakesDumpBytes) as an append to its dump, whenever that is exactly what
//   the byte-by-byte algorithm (LiteralDump) would write; otherwise by that algorithm, edit by edit. The
//   bytes the pane takes so up to the next yield go in with one call (write).
// - The loop yields where the byte-by-byte algorithm does: after a byte that leaves the caret on a
//   multiple of 160. After a yield the dump goes on at the end of the pane, whatever ran in it.
// - The bar's step and the arming of its timer happen once for all bytes between two yields: no event can
//   see them in between. The byte that reaches a yield takes its step after the yield, with the bytes that
//   follow it.
// - A failing component ends the event through AbortOnTransferError; a window that unloaded in a yield is
//   not touched again.
class DumpDrain
{
public:
    template <DumpTarget Pane, ReceivedBytes Port>
    static void receive(Pane& pane, std::int16_t& dumpColumn, Port& port, DumpHost& host)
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
            if (const int code = port.receivedRun(&run)) {
                settle(unsettled);
                host.abortOnTransferError(code);
                return;
            }
            if (run.isEmpty())
                break;
            qsizetype used = 0;
            bool yielded = false;
            while (used < run.size()) {
                const Written w = write(pane, dumpColumn, run.sliced(used));
                used += w.bytes;
                unsettled += w.bytes;
                if (w.caret % ReceivePace::kYieldEvery == 0) {
                    // What the yield's events see waiting is what the loop has not read.
                    port.takeReceived(used);
                    settle(unsettled - 1);
                    unsettled = 1;
                    host.yieldToEventLoop();
                    if (host.unloaded())
                        return;
                    LiteralDump::toEnd(pane);
                    yielded = true;
                    break;
                }
            }
            if (!yielded)
                port.takeReceived(used);
        }
        settle(unsettled);
    }

    struct Written {
        qsizetype bytes = 0;
        qint64 caret = 0;
    };

    // The first of the bytes (not empty) at the caret, and with it, where the pane takes them directly,
    // those that follow up to the next yield or to where the pane stops taking them; returns how many were
    // written and the caret afterwards.
    template <DumpTarget Pane>
    static Written write(Pane& pane, std::int16_t& dumpColumn, QByteArrayView bytes)
    {
        if constexpr (TakesDumpBytes<Pane>) {
            if (const qint64 takeable = pane.takeableBytes(dumpColumn); takeable > 0) {
                const qint64 n = ReceivePace::bytesToYield(pane.textLength(), dumpColumn,
                                                           std::min<qint64>(takeable, bytes.size()));
                const qint64 caret = pane.takeBytes(bytes.first(static_cast<qsizetype>(n)), dumpColumn);
                return {static_cast<qsizetype>(n), caret};
            }
        }
        return {1, LiteralDump::byte(pane, dumpColumn, static_cast<std::uint8_t>(bytes[0]))};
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
