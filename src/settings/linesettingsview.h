#pragma once

// Qt
#include <QtGlobal>

// std
#include <array>
#include <cstdint>
#include <functional>

class QCheckBox;
class QObject;
class QPushButton;
class QString;
class QWidget;

namespace qv
{

class ComboList;
class DirListBox;
class DumpView;
class FileListBox;
class TextPane;

// All start-up, closing, Comm Default and the flow-control list may touch of the window: the controls below,
// the FormState fields named here and the window's unload.
struct LineSettingsView {
    QWidget* window = nullptr; // parent of the handler and of its message boxes
    // Connects a call to the window's unload, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void()> call)> onUnload;

    std::int16_t* linkOpen = nullptr;
    QString* appDir = nullptr;
    const std::int16_t* focusPane = nullptr;
    // The settings last read from or written to Serial.cfg, which closing compares with.
    std::int16_t* savedPort = nullptr;
    std::int16_t* savedBaud = nullptr;
    std::int16_t* savedDataBits = nullptr;
    std::int16_t* savedParity = nullptr;
    std::int16_t* savedStopBits = nullptr;
    std::int16_t* savedFlow = nullptr;
    std::int16_t* savedKeepOpen = nullptr;

    std::array<ComboList*, 6> settingLists{}; // Combo1 … Combo6
    ComboList* Combo6 = nullptr;              // the flow-control list, which refuses a change
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdCommDefault = nullptr;
    // The data folder is shown at start-up; the focus goes back to a pane.
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    TextPane* OutputTextBox = nullptr;
    DumpView* InputTextBox = nullptr;
};

} // namespace qv
