#pragma once

// platform
#include "platform/errorcodes.h"

// Qt
#include <QByteArrayView>

// std
#include <cstdint>

namespace qv
{

// What the receive loop needs from its surroundings: the serial component's receive buffer, the yield, the
// window's end, the failure exit, the progress bar and its timer. Every call that can fail returns 0 or a
// code of errorcodes.h.
class DumpHost
{
public:
    virtual ~DumpHost() = default;

    // Bytes waiting in the receive buffer.
    [[nodiscard]] virtual int inBufferCount(int* count) = 0;
    // Takes the next waiting byte.
    [[nodiscard]] virtual int input(std::uint8_t* byte) = 0;
    // What the receive loop reads instead, the same bytes without two calls a byte: the oldest waiting
    // bytes that lie together, in place (empty when none wait; a failure as inBufferCount or input would
    // give it), of which taken(n) then takes the first n. The run stays valid until taken or a yield. By
    // default one byte, through inBufferCount and input.
    [[nodiscard]] virtual int waitingRun(QByteArrayView* run)
    {
        *run = {};
        int count = 0;
        if (const int code = inBufferCount(&count))
            return code;
        if (count == 0)
            return err::Ok;
        if (const int code = input(&one_))
            return code;
        *run = QByteArrayView(reinterpret_cast<const char*>(&one_), 1);
        return err::Ok;
    }
    // By default the byte was taken by input already.
    virtual void taken(qsizetype /*n*/) {}
    // Handles every waiting event of the window, then returns. The pane is up to date at every yield.
    virtual void yieldToEventLoop() = 0;
    // True once the window has unloaded (during a yield): the loop must stop touching it.
    [[nodiscard]] virtual bool unloaded() const = 0;
    // The common end of a failed transfer.
    virtual void abortOnTransferError(int code) = 0;
    // Arms the progress bar's timer for 1000 ms.
    virtual void armBarTimer() = 0;
    [[nodiscard]] virtual int barValue() const = 0;
    virtual void setBarValue(int value) = 0;

private:
    std::uint8_t one_ = 0;
};

} // namespace qv
