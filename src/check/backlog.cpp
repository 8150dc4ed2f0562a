/*
 * Keeps received bytes in one buffer beside a list of arrivals whose ends are absolute stream
 * positions, so letting go of bytes at the front only advances consumed_ and never renumbers the
 * list.
 */
#include "check/backlog.h"

// std
#include <algorithm>

namespace qv::check
{

void Backlog::append(QByteArrayView bytes, qint64 ns)
{
    // Once a byte is lost, keeping later ones would join bytes that never followed one another.
    const qsizetype room = lost_ > 0 ? 0 : std::max<qsizetype>(0, kUnreadLimit - bytes_.size());
    const qsizetype kept = std::min(room, bytes.size());
    lost_ += bytes.size() - kept;
    if (kept == 0)
        return;
    bytes_.append(bytes.first(kept));
    const qint64 end = consumed_ + bytes_.size();
    if (arrivals_.size() < kArrivalLimit)
        arrivals_.push_back({end, ns});
    else
        arrivals_.back().end = end;
}

void Backlog::consume(qsizetype n)
{
    n = std::min(n, bytes_.size());
    bytes_.remove(0, n);
    consumed_ += n;
    // An arrival let go only in part stays: with consumed_ at 5, one ending at 5 goes and one
    // ending at 8 remains.
    const auto done = std::find_if(arrivals_.begin(), arrivals_.end(),
                                   [this](const Arrival& arrival) { return arrival.end > consumed_; });
    arrivals_.erase(arrivals_.begin(), done);
}

void Backlog::clear()
{
    consume(bytes_.size());
    lost_ = 0;
}

qint64 Backlog::arrivedNs(qsizetype index) const
{
    const qint64 position = consumed_ + index;
    // Ends are exclusive: with ends 3 and 8, position 3 belongs to the second arrival.
    const auto arrival = std::upper_bound(arrivals_.begin(), arrivals_.end(), position,
                                          [](qint64 p, const Arrival& a) { return p < a.end; });
    return arrival == arrivals_.end() ? 0 : arrival->ns;
}

} // namespace qv::check
