#pragma once

// Qt
#include <Qt>

namespace qv
{

// Whether a control holds the focus as the classic toolkit sees it: the window's active control. Window
// activation changes (another window, a message box, a popup) leave it alone; a control that first gets the
// focus through a window activation (focus set before the window was active) does get it.
class FocusTracker
{
public:
    // The control received the keyboard focus. True: raise GotFocus.
    bool focusIn()
    {
        if (held_)
            return false;
        held_ = true;
        return true;
    }
    // The control lost the keyboard focus for reason. True: raise LostFocus.
    bool focusOut(Qt::FocusReason reason)
    {
        if (reason == Qt::ActiveWindowFocusReason || reason == Qt::PopupFocusReason)
            return false;
        return release();
    }
    // Another control of the same window got the focus (also when the focus moved while the window was
    // inactive, which sends this control no focus-out). True: raise LostFocus.
    bool release()
    {
        const bool was = held_;
        held_ = false;
        return was;
    }
    [[nodiscard]] bool held() const { return held_; }

private:
    bool held_ = false;
};

} // namespace qv
