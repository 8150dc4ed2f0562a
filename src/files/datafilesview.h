#pragma once

// Qt
#include <QtGlobal>

// std
#include <cstdint>

class QPushButton;
class QWidget;

namespace qv
{

class DirListBox;
class DumpView;
class FileListBox;
class TextPane;

// All the data folder browser and saving may touch of the window: the controls below and the pane that had
// the focus last (focusPane of FormState).
struct DataFilesView {
    QWidget* window = nullptr; // parent of the handler and of its dialogs
    const std::int16_t* focusPane = nullptr;

    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QPushButton* TextSave = nullptr;
    // A double-click loads a script into the upper pane; TextSave writes the pane with the focus.
    TextPane* OutputTextBox = nullptr;
    DumpView* InputTextBox = nullptr;
};

} // namespace qv
