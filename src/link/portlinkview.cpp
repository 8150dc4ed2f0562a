/*
 * Hands the link the pointers it needs into the window and its form state, so the view must not
 * outlive the form.
 */
#include "link/portlinkview.h"

// app
#include "app/frmserial.h"

namespace qv
{

PortLinkView PortLinkView::of(FrmSerial& form)
{
    PortLinkView view;
    view.window = &form;
    view.linkOpen = &form.state().linkOpen;
    view.linkFile = &form.state().linkFile;
    view.unloaded = [&form] { return form.unloaded(); };
    // The receiver is the connection's context: once it is destroyed, Qt drops the connection and
    // the call can no longer run.
    view.onTransferAborting = [&form](QObject* receiver, std::function<void(int)> call) {
        QObject::connect(&form, &FrmSerial::transferAborting, receiver, std::move(call));
    };
    view.Combo1 = form.Combo1;
    view.Combo2 = form.Combo2;
    view.Combo3 = form.Combo3;
    view.Combo4 = form.Combo4;
    view.Combo5 = form.Combo5;
    view.Check1 = form.Check1;
    view.MSComm1 = form.MSComm1;
    view.settingLists = form.settingLists();
    view.cmdCommDefault = form.cmdCommDefault;
    view.cmdPrinting = form.cmdPrinting;
    view.cmdFeeding = form.cmdFeeding;
    view.mnuTEST = form.mnuTEST;
    return view;
}

} // namespace qv
