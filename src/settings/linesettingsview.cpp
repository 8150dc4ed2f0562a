/*
 * Gathers pointers to the form's own controls and state fields into one view, so that what is
 * written through the view changes the form itself. The form must therefore outlive the view.
 */
#include "settings/linesettingsview.h"

// app
#include "app/frmserial.h"

namespace qv
{

LineSettingsView LineSettingsView::of(FrmSerial& form)
{
    LineSettingsView view;
    FormState& state = form.state();
    view.window = &form;
    // The lambda holds the form by reference. The receiver is the connection's context, so a
    // destroyed receiver is not called at unload.
    view.onUnload = [&form](QObject* receiver, std::function<void()> call) {
        QObject::connect(&form, &FrmSerial::Unload, receiver, std::move(call));
    };
    view.linkOpen = &state.linkOpen;
    view.appDir = &state.appDir;
    view.focusPane = &state.focusPane;
    view.savedPort = &state.savedPort;
    view.savedBaud = &state.savedBaud;
    view.savedDataBits = &state.savedDataBits;
    view.savedParity = &state.savedParity;
    view.savedStopBits = &state.savedStopBits;
    view.savedFlow = &state.savedFlow;
    view.savedKeepOpen = &state.savedKeepOpen;
    view.settingLists = form.settingLists();
    view.Combo6 = form.Combo6;
    view.Check1 = form.Check1;
    view.cmdCommDefault = form.cmdCommDefault;
    view.Dir1 = form.Dir1;
    view.File1 = form.File1;
    view.OutputTextBox = form.OutputTextBox;
    view.InputTextBox = form.InputTextBox;
    return view;
}

} // namespace qv
