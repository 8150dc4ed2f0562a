#pragma once

// Qt
#include <QtGlobal>

// std
#include <array>
#include <cstdint>
#include <functional>
#include <memory>

class QAction;
class QCheckBox;
class QObject;
class QPushButton;
class QWidget;

namespace qv
{

class ComboList;
class DeviceFile;
class SerialComm;

// All the port link and its hold may touch of the window: the controls below, the link fields of FormState
// (linkOpen, linkFile), the window's end and the start of its abort.
struct PortLinkView {
    QWidget* window = nullptr; // parent of the link and of its message boxes; the focus needs it shown
    std::int16_t* linkOpen = nullptr;
    std::unique_ptr<DeviceFile>* linkFile = nullptr;
    std::function<bool()> unloaded;
    // Connects a call to the window's transferAborting, for as long as receiver lives.
    std::function<void(QObject* receiver, std::function<void(int)> call)> onTransferAborting;

    // The port list, the framing an open takes (baud, data bits, parity, stop bits), keep-open mode and the
    // serial component of the link.
    ComboList* Combo1 = nullptr;
    ComboList* Combo2 = nullptr;
    ComboList* Combo3 = nullptr;
    ComboList* Combo4 = nullptr;
    ComboList* Combo5 = nullptr;
    QCheckBox* Check1 = nullptr;
    SerialComm* MSComm1 = nullptr;
    std::array<ComboList*, 6> settingLists{}; // Combo1 … Combo6, locked while the link is open
    // What LinkHold holds besides Check1 and the lists.
    QPushButton* cmdCommDefault = nullptr;
    QPushButton* cmdPrinting = nullptr;
    QPushButton* cmdFeeding = nullptr;
    std::array<QAction*, 1> mnuTEST{};
};

} // namespace qv
