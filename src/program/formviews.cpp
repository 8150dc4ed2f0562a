/*
 * Fills the views through which the handlers reach the window, by copying its control members and
 * taking the addresses of single fields in its FormState. Those addresses are how handlers share
 * state: linkOpen goes to both the link and the line settings, focusPane to both the line settings
 * and the data files. Calls back into the window are wrapped in functions that hold a reference to
 * it. The window must therefore outlive its views, and its controls must be set before a view is
 * built.
 */
#include "program/formviews.h"

// app
#include "app/frmserial.h"

namespace qv
{

namespace
{

// What several views take of the window besides their controls: whether it has unloaded, its abort, and a
// connection to one of its signals for as long as a receiver lives. Each view still names its controls one
// by one, so that its builder shows all a handler may touch.
std::function<bool()> unloadedOf(FrmSerial& form)
{
    // Asks the window at the time of the call, not when the view is built, so a handler can notice
    // an unload that happened while it was working.
    return [&form] { return form.unloaded(); };
}

std::function<void(int)> abortOf(FrmSerial& form)
{
    return [&form](int code) { form.AbortOnTransferError(code); };
}

// The argument types are deduced from the signal, so a receiver whose function does not fit them
// fails to compile.
template <typename... Args>
std::function<void(QObject*, std::function<void(Args...)>)> connectorOf(FrmSerial& form,
                                                                        void (FrmSerial::*signal)(Args...))
{
    return [&form, signal](QObject* receiver, std::function<void(Args...)> call) {
        // The receiver is the context object of the connection: Qt drops the connection when the
        // receiver is destroyed, so a function that captures it is not called afterwards.
        QObject::connect(&form, signal, receiver, std::move(call));
    };
}

} // namespace

PortLinkView FormViews::portLink(FrmSerial& form)
{
    PortLinkView view;
    view.window = &form;
    // An address, not a copy: the link state read here is the same field that the line settings
    // view points to.
    view.linkOpen = &form.state().linkOpen;
    view.linkFile = &form.state().linkFile;
    view.unloaded = unloadedOf(form);
    view.onTransferAborting = connectorOf(form, &FrmSerial::transferAborting);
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

LineSettingsView FormViews::lineSettings(FrmSerial& form)
{
    LineSettingsView view;
    FormState& state = form.state();
    view.window = &form;
    // This view is told of the unload by the signal, where the link, send and receive views ask
    // through unloaded().
    view.onUnload = connectorOf(form, &FrmSerial::Unload);
    view.linkOpen = &state.linkOpen;
    view.appDir = &state.appDir;
    view.focusPane = &state.focusPane;
    // The saved settings are addresses too, so they stay in the window's FormState and outlast the
    // view.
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

SendView FormViews::send(FrmSerial& form)
{
    SendView view;
    view.window = &form;
    // The sending mark lives in the window's state and is handed to this view alone. The view has
    // no MSComm1, so the port control is not reachable through it.
    view.sending = &form.state().sending;
    view.unloaded = unloadedOf(form);
    view.abortOnTransferError = abortOf(form);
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

ReceiveView FormViews::receive(FrmSerial& form)
{
    ReceiveView view;
    FormState& state = form.state();
    view.window = &form;
    view.unloaded = unloadedOf(form);
    view.abortOnTransferError = abortOf(form);
    // Column and marks are kept in the window's state, so a dump can carry on from one call to the
    // next.
    view.dumpColumn = &state.dumpColumn;
    view.markLine = &state.markLine;
    view.markHex = &state.markHex;
    view.markText = &state.markText;
    view.MSComm1 = form.MSComm1;
    view.InputTextBox = form.InputTextBox;
    view.InputProgressBar = form.InputProgressBar;
    view.InputProgressBarTimer = form.InputProgressBarTimer;
    return view;
}

DataFilesView FormViews::dataFiles(FrmSerial& form)
{
    DataFilesView view;
    view.window = &form;
    // The same field as in the line settings view, so both work from one idea of the pane in
    // focus.
    view.focusPane = &form.state().focusPane;
    view.Dir1 = form.Dir1;
    view.File1 = form.File1;
    view.TextSave = form.TextSave;
    view.OutputTextBox = form.OutputTextBox;
    view.InputTextBox = form.InputTextBox;
    return view;
}

} // namespace qv
