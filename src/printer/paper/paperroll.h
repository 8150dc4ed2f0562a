#pragma once

// Qt
#include <QImage>

// std
#include <deque>
#include <utility>

namespace qv::printer
{

// The finished receipts a window shows above the one in progress, and where each lies on the roll.
//
// Memory is bounded whatever arrives: the receipts are kept as their paper (a bit a dot, as printed) up to a
// budget of bytes, each counted with Overhead besides its dots; once a new one would exceed it the oldest
// go, and the roll counts them and begins with a notice of that many. The newest receipt is always kept, so
// that a budget smaller than one receipt still shows the last.
//
// Top to bottom: the notice (NoticeHeight rows, only once receipts were dropped), each receipt followed by
// a cut gap of CutGap rows, then the receipt in progress from currentTop().
class PaperRoll
{
public:
    // 52 m of paper at 203 dpi: at least three receipts at the paper's limit, or thousands of short ones.
    static constexpr qsizetype DefaultBudget = 32 * 1024 * 1024;
    static constexpr qsizetype Overhead = 256;
    static constexpr int CutGap = 24;
    static constexpr int NoticeHeight = 32;

    explicit PaperRoll(qsizetype budget = DefaultBudget) : budget_(budget) {}

    // A receipt ended; the oldest go while the others and it exceed the budget.
    void add(const QImage& paper);

    [[nodiscard]] qsizetype budget() const { return budget_; }
    // What the kept receipts take, as the budget counts it.
    [[nodiscard]] qsizetype keptBytes() const { return keptBytes_; }
    [[nodiscard]] int size() const { return static_cast<int>(receipts_.size()); }
    [[nodiscard]] const QImage& receipt(int index) const { return receipts_[static_cast<size_t>(index)]; }
    // Receipts no longer kept, since the roll began.
    [[nodiscard]] qint64 dropped() const { return dropped_; }
    [[nodiscard]] int noticeHeight() const { return dropped_ > 0 ? NoticeHeight : 0; }
    // The row where receipt `index` begins; its cut gap follows its last row.
    [[nodiscard]] int top(int index) const;
    // The row where the receipt in progress begins: below the last cut gap.
    [[nodiscard]] int currentTop() const;
    // The kept receipts that rows [from, to) cross, cut gaps included: the first and one past the last.
    [[nodiscard]] std::pair<int, int> crossing(int from, int to) const;

private:
    [[nodiscard]] static qsizetype cost(const QImage& paper) { return paper.sizeInBytes() + Overhead; }

    qsizetype budget_;
    qsizetype keptBytes_ = 0;
    qint64 dropped_ = 0;
    std::deque<QImage> receipts_;
    // Where each kept receipt begins and the last one's gap ends, counted from the first receipt ever:
    // dropping the oldest moves no other.
    std::deque<qint64> starts_{0};
};

} // namespace qv::printer
