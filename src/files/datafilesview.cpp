/*
 * Fills the view with pointers into the form, focusPane included, so its users see later focus
 * changes while the form lives.
 */
#include "files/datafilesview.h"

// app
#include "app/frmserial.h"

namespace qv
{

DataFilesView DataFilesView::of(FrmSerial& form)
{
    DataFilesView view;
    view.window = &form;
    view.focusPane = &form.state().focusPane;
    view.Dir1 = form.Dir1;
    view.File1 = form.File1;
    view.TextSave = form.TextSave;
    view.OutputTextBox = form.OutputTextBox;
    view.InputTextBox = form.InputTextBox;
    return view;
}

} // namespace qv
