#pragma once

// receive
#include "receive/receiveview.h"

// Qt
#include <QElapsedTimer>
#include <QObject>

namespace qv
{

class PortLink;

// The received-data hex dump (OnComm of MSComm1, InputProgressBarTimer) and the caret marker (MouseUp and
// LostFocus of InputTextBox). The receive protocol itself is DumpDrain.
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The bytes are read through the link, which logs them.
    Receiver(ReceiveView view, PortLink& link);

    // Drains every waiting byte into the dump of InputTextBox; any event of the component does it.
    void MSComm1_OnComm();
    void InputProgressBarTimer_Timer();
    void MarkDumpCaret();
    void InputTextBox_MouseUp(int button);
    void InputTextBox_LostFocus();

private:
    class Host;

    // While bytes are drained the progress bar repaints at most once a frame, at a yield: it repaints at
    // once on every change of its value, which at every yield would cost more than the dump itself. (The
    // pane holds back its own repaints.)
    void holdBarRepaints();
    void releaseBarRepaints();
    void beforeYield();
    void afterYield();

    ReceiveView view_;
    PortLink& link_;
    int drainDepth_ = 0;
    bool repaintsHeld_ = false;
    bool painting_ = false;
    QElapsedTimer sinceRepaint_;
};

} // namespace qv
