#pragma once

// Qt
#include <QEventLoop>

// std
#include <functional>

namespace qv
{

// A bounded wait of the platform layer (a write on a full queue, the drain at a close, an open that waits
// for its device) yields through WaitArm::yield, so that the window repaints and its timers run meanwhile.
// A handler that must not be re-entered from such a yield arms a WaitArm around the call that may wait: its
// engage function runs before the first yield of any wait during the arm's lifetime, and never when nothing
// waits. So the controls of a handler are held only while a wait really happens.
class WaitArm
{
public:
    explicit WaitArm(std::function<void()> engage);
    ~WaitArm();
    WaitArm(const WaitArm&) = delete;
    WaitArm& operator=(const WaitArm&) = delete;

    [[nodiscard]] bool engaged() const { return engaged_; }

    // Engages every armed WaitArm not engaged yet, then handles the waiting events.
    static void yield(QEventLoop::ProcessEventsFlags flags = QEventLoop::AllEvents);

private:
    std::function<void()> engage_;
    bool engaged_ = false;
};

} // namespace qv
