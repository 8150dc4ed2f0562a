#pragma once

// platform
#include "platform/comm/devicefile.h"
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"

// link
#include "link/portlink.h"
#include "link/portlinkview.h"

// support
#include "support/settinglists.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

// std
#include <array>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <memory>

// The port link with nothing but what its view lists: the six lists with the window's entries and the
// start-up's default selection, the keep-open box, the serial component, the controls a hold disables and
// the link fields of the form state, in a window of their own. No transfer runs here: the window's abort
// never starts, and the window never unloads.
class PortLinkRig
{
public:
    // Reads the port map as it stands now: point the ports first.
    PortLinkRig()
    {
        // One above the other: a click meant for one control never lands on another.
        auto* layout = new QVBoxLayout(&window);
        lists_ = qv::test::addSettingLists(*layout, {0, 5, 1, 2, 0, 0});
        Combo1 = lists_[0];
        Combo2 = lists_[1];
        Combo6 = lists_[5];
        // As wide as its box and caption: a click in its middle ticks it, as on the window's narrow box.
        Check1 = new QCheckBox(QStringLiteral("Check1"));
        layout->addWidget(Check1, 0, Qt::AlignLeft);
        cmdCommDefault = new QPushButton(QStringLiteral("Comm Default"));
        cmdPrinting = new QPushButton(QStringLiteral("Printing"));
        cmdFeeding = new QPushButton(QStringLiteral("Feeding"));
        for (QWidget* control : std::initializer_list<QWidget*>{cmdCommDefault, cmdPrinting, cmdFeeding})
            layout->addWidget(control);
        mnuTEST = new QAction(QStringLiteral("Test"), &window);
        MSComm1 = new qv::SerialComm(&window);

        qv::PortLinkView view;
        view.window = &window;
        view.linkOpen = &linkOpen;
        view.linkFile = &linkFile;
        view.unloaded = [] { return false; };
        view.onTransferAborting = [](QObject*, std::function<void(int)>) {};
        view.Combo1 = lists_[0];
        view.Combo2 = lists_[1];
        view.Combo3 = lists_[2];
        view.Combo4 = lists_[3];
        view.Combo5 = lists_[4];
        view.Check1 = Check1;
        view.MSComm1 = MSComm1;
        view.settingLists = lists_;
        view.cmdCommDefault = cmdCommDefault;
        view.cmdPrinting = cmdPrinting;
        view.cmdFeeding = cmdFeeding;
        view.mnuTEST = {mnuTEST};
        link = new qv::PortLink(view); // parented to the window
    }
    PortLinkRig(const PortLinkRig&) = delete;
    PortLinkRig& operator=(const PortLinkRig&) = delete;

    [[nodiscard]] std::array<qv::ComboList*, 6> settingLists() const { return lists_; }

    // The link fields outlive the window, whose children the link and the serial component are.
    std::int16_t linkOpen = 0;
    std::unique_ptr<qv::DeviceFile> linkFile;
    QWidget window;
    qv::PortLink* link = nullptr;

    qv::ComboList* Combo1 = nullptr; // the port list
    qv::ComboList* Combo2 = nullptr; // the baud rate
    qv::ComboList* Combo6 = nullptr; // the flow control
    QCheckBox* Check1 = nullptr;
    qv::SerialComm* MSComm1 = nullptr;
    QPushButton* cmdCommDefault = nullptr;
    QPushButton* cmdPrinting = nullptr;
    QPushButton* cmdFeeding = nullptr;
    QAction* mnuTEST = nullptr;

private:
    std::array<qv::ComboList*, 6> lists_{};
};
