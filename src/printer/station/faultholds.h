#pragma once

// printer
#include "printer/commands/printerstatus.h"

// std
#include <array>

namespace qv::printer
{

// What holds each fault on while the printer runs: its own state (set at the start, by a plain event, by the
// control channel or the fault panel) and the windows of timed events ("cover-open for 2s") still open. A
// fault is on while its own state or any open window sets it, unless an open window clears it: windows that
// overlap compose, and the end of one puts back whatever the others and the fault's own state hold.
class FaultHolds
{
public:
    using Fault = PrinterStatus::Fault;

    // A change without a window: the fault's own state.
    void set(Fault fault, bool on);
    // A window that sets (or clears) the fault opens, or ends.
    void open(Fault fault, bool on);
    void close(Fault fault, bool on);
    [[nodiscard]] bool isOn(Fault fault) const;

private:
    struct Hold {
        bool own = false;
        int setting = 0;  // open windows that set the fault
        int clearing = 0; // open windows that clear it
    };
    std::array<Hold, PrinterStatus::FaultCount> holds_{};
};

} // namespace qv::printer
