#include "printer/paper/paperroll.h"

// std
#include <algorithm>

namespace qv::printer
{

void PaperRoll::add(const QImage& paper)
{
    receipts_.push_back(paper);
    keptBytes_ += cost(paper);
    starts_.push_back(starts_.back() + paper.height() + CutGap);
    while (keptBytes_ > budget_ && receipts_.size() > 1) {
        keptBytes_ -= cost(receipts_.front());
        receipts_.pop_front();
        starts_.pop_front();
        ++dropped_;
    }
}

int PaperRoll::top(int index) const
{
    return noticeHeight() + static_cast<int>(starts_[static_cast<size_t>(index)] - starts_.front());
}

int PaperRoll::currentTop() const
{
    return top(size());
}

std::pair<int, int> PaperRoll::crossing(int from, int to) const
{
    if (receipts_.empty() || to <= from)
        return {0, 0};
    // Positions on the roll as starts_ counts them: receipt i covers [starts_[i], starts_[i + 1]).
    const qint64 base = starts_.front() - noticeHeight();
    const auto ends = starts_.begin() + 1;
    // The first whose end lies below `from`, and the first that begins at `to` or further.
    const auto first = std::upper_bound(ends, starts_.end(), base + from);
    const auto last = std::lower_bound(ends - 1, starts_.end() - 1, base + to);
    const int a = static_cast<int>(first - ends);
    const int b = static_cast<int>(last - (ends - 1));
    return {a, std::max(a, b)};
}

} // namespace qv::printer
