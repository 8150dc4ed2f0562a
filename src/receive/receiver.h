#pragma once

#include <QElapsedTimer>
#include <QObject>

#include <functional>
#include <vector>

namespace qv
{

class FrmSerial;
class PortLink;

// The received-data hex dump (OnComm of MSComm1, InputProgressBarTimer) and the caret marker (MouseUp and
// LostFocus of InputTextBox).
class Receiver : public QObject
{
    Q_OBJECT
public:
    // The bytes are read through the link, which logs them.
    Receiver(FrmSerial& form, PortLink& link);

    // Drains every waiting byte into the dump of InputTextBox; any event of the component does it.
    void MSComm1_OnComm();
    void InputProgressBarTimer_Timer();
    void MarkDumpCaret();
    void InputTextBox_MouseUp(int button);
    void InputTextBox_LostFocus();

private:
    class Host;

    // While bytes are drained the pane and the bar repaint at most once a frame, at a yield: a repaint at
    // every yield would cost more than the dump itself.
    void holdRepaints();
    void releaseRepaints();
    void beforeYield();
    void afterYield();
    void setRepaints(bool enabled);
    // Writes what the receive loops that are yielding hold back (called also by the entry points, for
    // callers that reach them without an event).
    void bringUpToDate();

    FrmSerial& form_;
    PortLink& link_;
    int drainDepth_ = 0;
    bool repaintsHeld_ = false;
    bool painting_ = false;
    QElapsedTimer sinceRepaint_;
    std::vector<const std::function<void()>*> heldBack_;
};

} // namespace qv
