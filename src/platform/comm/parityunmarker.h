#pragma once

// Qt
#include <QByteArray>

namespace qv
{

// Undoes the kernel's marking of received bytes (PARMRK without ISTRIP): FF FF is one data byte FF, and
// FF 00 b is a byte b received with a parity or framing error (a break is FF 00 00); it is replaced by the
// replacement bytes (ParityReplace in the code page), or kept as b when there are none. A marker may be split
// across reads: its start is held back until the next read completes it. Any other byte after FF (a kernel
// never sends one) is taken as it stands, FF included.
class ParityUnmarker
{
public:
    void setReplacement(const QByteArray& replacement) { replacement_ = replacement; }
    // The bytes of one read, unmarked; a marker not complete at its end is held for the next read.
    [[nodiscard]] QByteArray unmark(const QByteArray& read);
    // Forgets a held marker (a fresh open).
    void reset() { state_ = State::Data; }

private:
    enum class State { Data, Escape, Error };

    QByteArray replacement_;
    State state_ = State::Data;
};

} // namespace qv
