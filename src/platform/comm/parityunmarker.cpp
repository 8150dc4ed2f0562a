/*
 * Runs received bytes through a three-state machine that turns the kernel's error markers back
 * into plain data. The state outlives each call, so one port's reads must all pass through the
 * same object, in order.
 */
#include "platform/comm/parityunmarker.h"

namespace qv
{

QByteArray ParityUnmarker::unmark(const QByteArray& read)
{
    QByteArray out;
    out.reserve(read.size());
    for (const char c : read) {
        const auto b = static_cast<unsigned char>(c);
        switch (state_) {
        case State::Data:
            if (b == 0xFF)
                state_ = State::Escape;
            else
                out.append(c);
            break;
        case State::Escape:
            if (b == 0xFF) {
                out.append(c);
                state_ = State::Data;
            } else if (b == 0x00) {
                // Nothing is put out yet, as the next byte completes the marker: FF 00 41 gives
                // the replacement, or 41 without one.
                state_ = State::Error;
            } else {
                out.append('\xFF');
                out.append(c);
                state_ = State::Data;
            }
            break;
        case State::Error:
            if (replacement_.isEmpty())
                out.append(c);
            else
                out.append(replacement_);
            state_ = State::Data;
            break;
        }
    }
    return out;
}

} // namespace qv
