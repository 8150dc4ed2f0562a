/*
 * Builds the send's view of the main window by copying pointers to its controls, the address of
 * its sending flag and two callbacks that capture the form.
 */
#include "send/sendview.h"

// app
#include "app/frmserial.h"

namespace qv
{

SendView SendView::of(FrmSerial& form)
{
    SendView view;
    view.window = &form;
    // The flag's address and both callbacks refer to the form itself, so the view must not be used
    // after it.
    view.sending = &form.state().sending;
    view.unloaded = [&form] { return form.unloaded(); };
    view.abortOnTransferError = [&form](int code) { form.AbortOnTransferError(code); };
    view.mnuTEST = form.mnuTEST;
    view.OutputTextBox = form.OutputTextBox;
    view.cmdPrinting = form.cmdPrinting;
    view.cmdFeeding = form.cmdFeeding;
    view.cmdClear = form.cmdClear;
    view.cmdCommDefault = form.cmdCommDefault;
    view.TextSave = form.TextSave;
    view.settingLists = form.settingLists();
    view.Check1 = form.Check1;
    view.Dir1 = form.Dir1;
    view.File1 = form.File1;
    view.InputTextBox = form.InputTextBox;
    view.OutputProgressBar = form.OutputProgressBar;
    view.OutputProgressBarTimer = form.OutputProgressBarTimer;
    view.Combo1 = form.Combo1;
    return view;
}

} // namespace qv
