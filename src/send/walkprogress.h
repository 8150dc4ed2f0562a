#pragma once

class QProgressBar;

namespace qv
{

// The send walk's value on OutputProgressBar. Setting the bar's value costs a style query every time, as
// much as the rest of a pass, while on a long script one pixel of the bar stands for many characters. So
// the value is set when it moves the bar by at least a pixel, when it goes back (after the reset tick of an
// earlier send), at the maximum, and when the walk ends. A script no longer than the bar is wide gets every
// value.
class WalkProgress
{
public:
    // Sets the bar's maximum. A maximum below the value the bar still shows (the end of an earlier, longer
    // send) waits for the walk's first value: the bar would empty at once, while it keeps its last value
    // until the walk moves it.
    WalkProgress(QProgressBar& bar, int maximum);
    WalkProgress(const WalkProgress&) = delete;
    WalkProgress& operator=(const WalkProgress&) = delete;

    void set(int value);
    // The walk leaves: the bar shows exactly the last value the walk set.
    void settle();

private:
    QProgressBar& bar_;
    const int maximum_;
    const int stride_;
    int last_ = -1;
    bool maximumPending_ = false;
};

} // namespace qv
