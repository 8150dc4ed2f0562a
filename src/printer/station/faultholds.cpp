/*
 * Keeps each fault's own state apart from its counts of open windows.
 */
#include "printer/station/faultholds.h"

namespace qv::printer
{

void FaultHolds::set(Fault fault, bool on)
{
    holds_[size_t(fault)].own = on;
}

void FaultHolds::open(Fault fault, bool on)
{
    Hold& hold = holds_[size_t(fault)];
    ++(on ? hold.setting : hold.clearing);
}

void FaultHolds::close(Fault fault, bool on)
{
    // `on` must be the same as at the matching open, or the other count moves.
    Hold& hold = holds_[size_t(fault)];
    --(on ? hold.setting : hold.clearing);
}

bool FaultHolds::isOn(Fault fault) const
{
    const Hold& hold = holds_[size_t(fault)];
    return hold.clearing == 0 && (hold.own || hold.setting > 0);
}

} // namespace qv::printer
