#include "linkhold.h"

#include "combolist.h"
#include "frmserial.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>

namespace qv
{

LinkHold::LinkHold(FrmSerial& form) : form_(&form), arm_([this] { engage(); }) {}

void LinkHold::engage()
{
    if (!form_ || form_->unloaded())
        return;
    FrmSerial& form = *form_;
    std::vector<QWidget*> controls{form.Check1, form.cmdCommDefault, form.cmdPrinting, form.cmdFeeding};
    for (ComboList* list : form.settingLists())
        controls.push_back(list);
    // Disabling the control with the focus moves the focus on; it comes back at the end of the hold.
    QWidget* focus = QApplication::focusWidget();
    for (QWidget* w : controls) {
        if (!w->isEnabled())
            continue;
        if (w == focus)
            focus_ = w;
        held_.emplace_back(w);
        w->setEnabled(false);
    }
    if (QAction* test = form.mnuTEST[0]; test->isEnabled()) {
        heldTest_ = test;
        test->setEnabled(false);
    }
}

LinkHold::~LinkHold()
{
    if (!arm_.engaged() || !form_ || form_->unloaded())
        return;
    for (const QPointer<QWidget>& w : held_) {
        if (w)
            w->setEnabled(true);
    }
    if (heldTest_)
        heldTest_->setEnabled(true);
    if (focus_ && QApplication::focusWidget() != focus_)
        focus_->setFocus(Qt::OtherFocusReason);
}

} // namespace qv
