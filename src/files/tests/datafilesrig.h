#pragma once

// platform
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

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
#include <initializer_list>

// The data folder browser with nothing but what its view lists: the two lists (the file list with the
// window's pattern), Save, both panes and the focus field, in a window of their own. Which pane had the focus
// last is the test's to set: nothing here tracks it.
class DataFilesRig
{
public:
    DataFilesRig()
    {
        Dir1 = new qv::DirListBox;
        File1 = new qv::FileListBox;
        File1->setPattern(qv::WindowTexts::scriptPattern());
        TextSave = new QPushButton(QStringLiteral("Save"));
        OutputTextBox = new qv::TextPane;
        InputTextBox = new qv::DumpView;
        // One above the other: a click meant for one control never lands on another.
        auto* layout = new QVBoxLayout(&window);
        for (QWidget* control :
             std::initializer_list<QWidget*>{Dir1, File1, TextSave, OutputTextBox, InputTextBox})
            layout->addWidget(control);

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
};
