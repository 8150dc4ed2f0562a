/*
 * Disables the link's controls when a wait first yields and restores them on destruction. The
 * constructor only arms the callback, so a wait that never yields changes nothing.
 */
#include "link/linkhold.h"

// platform
#include "platform/controls/combolist.h"

// Qt
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace qv
{

LinkHold::LinkHold(const PortLinkView& view) : view_(view), window_(view.window), arm_([this] { engage(); })
{
}

void LinkHold::engage()
{
    if (!window_ || view_.unloaded())
        return;
    std::vector<QWidget*> controls{view_.Check1, view_.cmdCommDefault, view_.cmdPrinting, view_.cmdFeeding};
    for (ComboList* list : view_.settingLists)
        controls.push_back(list);
    // Disabling the control with the focus moves the focus on; it comes back at the end of the hold.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w : controls) {
        // Controls already disabled are not recorded, so the destructor does not enable what was
        // off before the hold.
        if (!w->isEnabled())
            continue;
        if (w == focus)
            focus_ = w;
        held_.emplace_back(w);
        w->setEnabled(false);
    }
    if (QAction* test = view_.mnuTEST[0]; test->isEnabled()) {
        heldTest_ = test;
        test->setEnabled(false);
    }
}

LinkHold::~LinkHold()
{
    // window_ is tested before the view is asked, since the window may have been destroyed during
    // the wait.
    if (!arm_.engaged() || !window_ || view_.unloaded())
        return;
    for (const QPointer<QWidget>& w : held_) {
        if (w)
            w->setEnabled(true);
    }
    if (heldTest_)
        heldTest_->setEnabled(true);
    // Comes after the enabling, because a disabled widget cannot take the focus.
    if (focus_ && QApplication::focusWidget() != focus_)
        focus_->setFocus(Qt::OtherFocusReason);
}

} // namespace qv
