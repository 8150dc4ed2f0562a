#pragma once

// Qt
#include <QtGlobal>

// std
#include <array>
#include <cstdint>
#include <functional>

class QAction;
class QCheckBox;
class QProgressBar;
class QPushButton;
class QWidget;

namespace qv
{

class ComboList;
class DirListBox;
class FileListBox;
class IntervalTimer;
class DumpView;
class TextPane;

// All the send, the paper feed, Stop and the self-test may touch of the window: the controls below, the
// sending flag of FormState, the window's end and its abort. The bytes go out through the port link.
struct SendView {
    QWidget* window = nullptr; // parent of the handlers and of their message boxes
    std::int16_t* sending = nullptr;
    std::function<bool()> unloaded;
    std::function<void(int)> abortOnTransferError;

    // The controls of the transfer lock, in its row order.
    std::array<QAction*, 1> mnuTEST{};
    TextPane* OutputTextBox = nullptr;
    QPushButton* cmdPrinting = nullptr;
    QPushButton* cmdFeeding = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdCommDefault = nullptr;
    QPushButton* TextSave = nullptr;
    std::array<ComboList*, 6> settingLists{}; // Combo1 … Combo6
    QCheckBox* Check1 = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    DumpView* InputTextBox = nullptr;
    // The progress of the walk, and the port list (its name picks the test page's word, it takes the focus
    // after a failed open).
    QProgressBar* OutputProgressBar = nullptr;
    IntervalTimer* OutputProgressBarTimer = nullptr;
    ComboList* Combo1 = nullptr;
};

} // namespace qv
