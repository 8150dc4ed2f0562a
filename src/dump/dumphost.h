#pragma once

namespace qv
{

// What the receive loop needs of the window around it, besides the bytes (ReceivedBytes): the yield, the
// window's end, the failure exit, the progress bar and its timer.
class DumpHost
{
public:
    virtual ~DumpHost() = default;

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
