#pragma once

// platform
#include "platform/waitarm.h"

// link
#include "link/portlinkview.h"

// Qt
#include <QPointer>
#include <QWidget>

// std
#include <vector>

namespace qv
{

// Holds the controls that could change or close the link (Check1, Comm Default, the six lists, Printing,
// Feeding and the Test item) while an open, a write or a close of the link waits on the line. Such a wait
// yields to the event loop so that the window repaints and its timers run; a click in it would otherwise
// close the port under the transfer, or start a second one. The send needs none: its transfer lock holds
// the same controls for the whole send.
//
// The hold engages only when a wait yields (see WaitArm): each control that is enabled then is disabled until
// the end of the hold and enabled again afterwards, and the focus goes back to the control that had it. A
// window that closed during the wait is left alone.
class LinkHold
{
public:
    explicit LinkHold(const PortLinkView& view);
    ~LinkHold();
    LinkHold(const LinkHold&) = delete;
    LinkHold& operator=(const LinkHold&) = delete;

private:
    void engage();

    PortLinkView view_;
    QPointer<QWidget> window_;
    std::vector<QPointer<QWidget>> held_;
    QPointer<QAction> heldTest_;
    QPointer<QWidget> focus_;
    WaitArm arm_; // last: disarmed before the members above go
};

} // namespace qv
