#pragma once

// platform
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/pane/dumpview.h"
#include "platform/pane/textpane.h"

// app
#include "app/windowtexts.h"

// files
#include "files/datafiles.h"
#include "files/datafilesview.h"

// Qt
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// std
#include <cstdint>

// The data folder browser with nothing but what its view lists: the two lists (the file list with the
// window's pattern), Save, both panes and the focus field, in a window of their own. Which pane had the focus
// last is the test's to set: nothing here tracks it.
class DataFilesRig
{
public:
    DataFilesRig()
    {
        auto* layout = new QVBoxLayout(&window);
        Dir1 = add(new qv::DirListBox, layout);
        File1 = add(new qv::FileListBox, layout);
        File1->setPattern(qv::WindowTexts::scriptPattern());
        TextSave = add(new QPushButton(QStringLiteral("Save")), layout);
        OutputTextBox = add(new qv::TextPane, layout);
        InputTextBox = add(new qv::DumpView, layout);

        qv::DataFilesView view;
        view.window = &window;
        view.focusPane = &focusPane;
        view.Dir1 = Dir1;
        view.File1 = File1;
        view.TextSave = TextSave;
        view.OutputTextBox = OutputTextBox;
        view.InputTextBox = InputTextBox;
        new qv::DataFiles(view); // parented to the window
    }
    DataFilesRig(const DataFilesRig&) = delete;
    DataFilesRig& operator=(const DataFilesRig&) = delete;

    QWidget window;
    std::int16_t focusPane = 0;
    qv::DirListBox* Dir1 = nullptr;
    qv::FileListBox* File1 = nullptr;
    QPushButton* TextSave = nullptr;
    qv::TextPane* OutputTextBox = nullptr;
    qv::DumpView* InputTextBox = nullptr;

private:
    template <typename Control> static Control* add(Control* control, QVBoxLayout* layout)
    {
        layout->addWidget(control);
        return control;
    }
};
