/*
 * Feeds each result of a fixed series of property calls, and then of the port opening, through one
 * function that remembers the first failure for the caller to ask about afterwards.
 */
#include "port/commopening.h"

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

namespace qv
{

void CommOpening::step(int code)
{
    // failed_ still holds the state before this step, so of the results Ok, A, Ok, B only A is
    // kept.
    if (code != err::Ok && !failed_) {
        firstFailure_ = code;
        firstReason_ = comm_.lastFailureReason();
    }
    failed_ = failed_ || code != err::Ok;
}

void CommOpening::configure(const Line& line)
{
    step(comm_.setCommPort(line.port));
    step(comm_.setDTREnable(false));
    step(comm_.setDispatch28(false));
    step(comm_.setHandshaking(line.handshaking));
    step(comm_.setInBufferSize(1024));
    step(comm_.setInputLen(line.inputLen));
    step(comm_.setInputMode(1));
    step(comm_.setNullDiscard(false));
    step(comm_.setOutBufferSize(512));
    step(comm_.setParityReplace(QStringLiteral("?")));
    step(comm_.setRThreshold(1));
    step(comm_.setRTSEnable(false));
    step(comm_.setSettings(line.settings));
    step(comm_.setSThreshold(0));
}

void CommOpening::open()
{
    step(comm_.setPortOpen(true));
}

} // namespace qv
