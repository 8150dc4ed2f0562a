#include "send/walkprogress.h"

// Qt
#include <QProgressBar>

// std
#include <algorithm>

namespace qv
{

WalkProgress::WalkProgress(QProgressBar& bar, int maximum)
    : bar_(bar), maximum_(maximum), stride_(std::max(1, maximum / std::max(1, bar.width())))
{
    if (bar.value() > maximum)
        maximumPending_ = true;
    else
        bar.setMaximum(maximum);
}

void WalkProgress::set(int value)
{
    last_ = value;
    if (maximumPending_) {
        // The value first, under the old maximum: the bar never passes through empty.
        maximumPending_ = false;
        bar_.setValue(value);
        bar_.setMaximum(maximum_);
        return;
    }
    const int shown = bar_.value();
    if (stride_ == 1 || value < shown || value - shown >= stride_ || value == maximum_)
        bar_.setValue(value);
}

void WalkProgress::settle()
{
    if (last_ >= 0 && bar_.value() != last_)
        bar_.setValue(last_);
}

} // namespace qv
