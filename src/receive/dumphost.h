#pragma once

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
};

} // namespace qv
