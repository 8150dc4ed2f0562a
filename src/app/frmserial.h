#pragma once

// dump
#include "dump/dumpview.h"

// app
#include "app/formstate.h"

// Qt
#include <QMainWindow>

// std
#include <array>

class QAction;
class QCheckBox;
class QLabel;
class QProgressBar;
class QPushButton;

namespace qv
{

class ComboList;
class DirListBox;
class FileListBox;
class IntervalTimer;
class SerialComm;
class TextPane;

// The one window. It owns its controls (named as in the control table, each with that objectName) and
// FormState. Focus tracking with the pane colours, Clear, the clipboard reduction and
// AbortOnTransferError live here; the other handlers are objects of their subsystems parented to it.
class FrmSerial : public QMainWindow
{
    Q_OBJECT
public:
    explicit FrmSerial(QWidget* parent = nullptr);
    ~FrmSerial() override;
    FrmSerial(const FrmSerial&) = delete;
    FrmSerial& operator=(const FrmSerial&) = delete;

    [[nodiscard]] FormState& state() { return state_; }

    // Twips to device-independent pixels: 15 twips a pixel at 96 dpi, scaled with the screen's logical dpi.
    [[nodiscard]] static int twips(int value);

    // The common end of a failed transfer: the message (WindowTexts::abortMessage), then the window closes
    // through its unload handling.
    // What the upper pane holds is kept first (keepScript), since the program ends with the window.
    // Once an abort has begun or the window has unloaded, a further call does nothing: the program is
    // already ending and a second message would only stack another box.
    void AbortOnTransferError(int code);
    // True once the unload handling has run: a handler that yielded must stop touching the window.
    [[nodiscard]] bool unloaded() const { return unloaded_; }

    // Controls.
    QLabel* Label1 = nullptr;
    QLabel* Label2 = nullptr;
    QLabel* Label3 = nullptr;
    QLabel* Label4 = nullptr;
    QLabel* Label5 = nullptr;
    QLabel* Label6 = nullptr;
    QCheckBox* Check1 = nullptr;
    ComboList* Combo1 = nullptr;
    ComboList* Combo2 = nullptr;
    ComboList* Combo3 = nullptr;
    ComboList* Combo4 = nullptr;
    ComboList* Combo5 = nullptr;
    ComboList* Combo6 = nullptr;
    TextPane* OutputTextBox = nullptr;
    QProgressBar* OutputProgressBar = nullptr;
    QPushButton* cmdPrinting = nullptr;
    QPushButton* cmdFeeding = nullptr;
    QPushButton* cmdClear = nullptr;
    QPushButton* cmdCommDefault = nullptr;
    QPushButton* TextSave = nullptr;
    DirListBox* Dir1 = nullptr;
    FileListBox* File1 = nullptr;
    QLabel* Label7 = nullptr;
    QLabel* Label8 = nullptr;
    QLabel* Label9 = nullptr;
    DumpView* InputTextBox = nullptr;
    QProgressBar* InputProgressBar = nullptr;
    std::array<QAction*, 1> mnuTEST{};
    IntervalTimer* OutputProgressBarTimer = nullptr;
    IntervalTimer* InputProgressBarTimer = nullptr;
    SerialComm* MSComm1 = nullptr;

    // The six line-setting lists in order, for code that walks them.
    [[nodiscard]] std::array<ComboList*, 6> settingLists() const
    {
        return {Combo1, Combo2, Combo3, Combo4, Combo5, Combo6};
    }

signals:
    // The unload handling: raised exactly once, when the window closes (by the user or by code).
    void Unload();
    // AbortOnTransferError has begun: its message follows, then the window closes.
    void transferAborting(int code);
    // mnuTEST Click with the item's index.
    void mnuTESTClick(int index);

protected:
    void closeEvent(QCloseEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void createControls();
    void applyFonts();
    void setFocusOrder();
    void OutputTextBox_GotFocus();
    void InputTextBox_GotFocus();
    void OutputTextBox_MouseUp(int button);
    void cmdClear_Click();
    // The upper pane's text, when a send was running or the pane holds what no file holds (changed since
    // it was loaded or saved), as a plain-text file "복구-<date>-<time>.txt" in the data folder (the
    // working directory when there is none), where the file list offers it at the next start; said on
    // stderr.
    void keepScript();

    FormState state_;
    bool unloaded_ = false;
    bool aborting_ = false;
    bool shownOnce_ = false;
};

} // namespace qv
