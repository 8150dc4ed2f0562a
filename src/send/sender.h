#pragma once

// send
#include "send/sendview.h"

// script
#include "script/scriptreader.h"

// Qt
#include <QObject>

namespace qv
{

class PortLink;

// The send of the upper pane's script with its transfer lock and progress bar, paper feed and Stop, and
// the printer self-test. Connects its own events in the constructor; sees of the window only its view.
class Sender : public QObject
{
    Q_OBJECT
public:
    Sender(const SendView& view, PortLink& link);

    void cmdPrinting_Click();
    void cmdFeeding_Click();
    void OutputProgressBarTimer_Timer();
    void mnuTEST_Click(int index);

    // True from the transfer lock until the send has ended, whether it ran out or was stopped.
    [[nodiscard]] bool walkRunning() const { return walkRunning_; }
    // True while a feed writes: its write can wait for a full send buffer, yielding meanwhile.
    [[nodiscard]] bool feedRunning() const { return feedRunning_; }

private:
    void setTransferLock(bool on, bool keepOpen);
    // The normal end of a send: timer, close, lock undone. False when the send must not go on (the link
    // failed to close and the window is going away, or it went away meanwhile).
    [[nodiscard]] bool endSend(bool keepOpen);
    // One piece of the walk to the port of Combo1; 0 or the failure's code.
    [[nodiscard]] int sendPiece(const ScriptReader::Pass& pass);

    SendView view_;
    PortLink& link_;
    bool walkRunning_ = false;
    bool feedRunning_ = false;
};

} // namespace qv
