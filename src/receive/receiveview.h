#pragma once

// Qt
#include <QtGlobal>

// std
#include <cstdint>
#include <functional>

class QObject;
class QProgressBar;

namespace qv
{

class DumpView;
class IntervalTimer;
class SerialComm;

// All the receive loop and the caret marker may touch of the window: the controls below, the dump column
// and the three mark fields of FormState, the window's end and its abort. The bytes come in through the
// port link. Built from the window by FormViews (program/).
struct ReceiveView {
    QObject* window = nullptr; // parent of the receiver
    std::function<bool()> unloaded;
    std::function<void(int)> abortOnTransferError;

    std::int16_t* dumpColumn = nullptr;
    qint64* markLine = nullptr;
    qint64* markHex = nullptr;
    qint64* markText = nullptr;

    // The serial component whose events drain the dump, the dump, and the bar of received bytes with the
    // timer that empties it.
    SerialComm* MSComm1 = nullptr;
    DumpView* InputTextBox = nullptr;
    QProgressBar* InputProgressBar = nullptr;
    IntervalTimer* InputProgressBarTimer = nullptr;
};

} // namespace qv
