#pragma once

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// settings
#include "settings/linesettings.h"
#include "settings/linesettingsview.h"

// support
#include "support/settinglists.h"

// Qt
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// std
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <vector>

// Start-up, closing and Comm Default with nothing but what their view lists: the six lists with the
// window's entries, the keep-open box, Comm Default, the two folder lists, both panes and the fields of the
// form state the handler reads and writes, in a window of their own. No port link stands behind the box,
// and the window's unload is unload() here.
class LineSettingsRig
{
public:
    LineSettingsRig()
    {
        // One above the other: a click meant for one control never lands on another.
        auto* layout = new QVBoxLayout(&window);
        lists = qv::test::addSettingLists(*layout, {-1, -1, -1, -1, -1, -1});
        Check1 = new QCheckBox;
        cmdCommDefault = new QPushButton(QStringLiteral("Comm Default"));
        Dir1 = new qv::DirListBox;
        File1 = new qv::FileListBox;
        OutputTextBox = new qv::TextPane;
        InputTextBox = new qv::DumpView;
        for (QWidget* control : std::initializer_list<QWidget*>{Check1, cmdCommDefault, Dir1, File1,
                                                                OutputTextBox, InputTextBox})
            layout->addWidget(control);

        qv::LineSettingsView view;
        view.window = &window;
        view.onUnload = [this](QObject*, std::function<void()> call) {
            unloadCalls_.push_back(std::move(call));
        };
        view.linkOpen = &linkOpen;
        view.appDir = &appDir;
        view.focusPane = &focusPane;
        view.savedPort = &saved[0];
        view.savedBaud = &saved[1];
        view.savedDataBits = &saved[2];
        view.savedParity = &saved[3];
        view.savedStopBits = &saved[4];
        view.savedFlow = &saved[5];
        view.savedKeepOpen = &saved[6];
        view.settingLists = lists;
        view.Combo6 = lists[5];
        view.Check1 = Check1;
        view.cmdCommDefault = cmdCommDefault;
        view.Dir1 = Dir1;
        view.File1 = File1;
        view.OutputTextBox = OutputTextBox;
        view.InputTextBox = InputTextBox;
        settings = new qv::LineSettings(view); // parented to the window
    }
    LineSettingsRig(const LineSettingsRig&) = delete;
    LineSettingsRig& operator=(const LineSettingsRig&) = delete;

    // What the window's unload runs.
    void unload()
    {
        for (const std::function<void()>& call : unloadCalls_)
            call();
    }

    QWidget window;
    qv::LineSettings* settings = nullptr;
    std::int16_t linkOpen = 0;
    QString appDir;
    std::int16_t focusPane = 0;
    // savedPort, savedBaud, savedDataBits, savedParity, savedStopBits, savedFlow, savedKeepOpen.
    std::array<std::int16_t, 7> saved{};

    std::array<qv::ComboList*, 6> lists{}; // Combo1 ... Combo6
    QCheckBox* Check1 = nullptr;
    QPushButton* cmdCommDefault = nullptr;
    qv::DirListBox* Dir1 = nullptr;
    qv::FileListBox* File1 = nullptr;
    qv::TextPane* OutputTextBox = nullptr;
    qv::DumpView* InputTextBox = nullptr;

private:
    std::vector<std::function<void()>> unloadCalls_;
};
