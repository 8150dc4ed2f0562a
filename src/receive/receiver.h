#pragma once

#include <QObject>

namespace qv {

class FrmSerial;

// The received-data hex dump (OnComm of MSComm1, InputProgressBarTimer) and the caret marker.
class Receiver : public QObject
{
    Q_OBJECT
public:
    explicit Receiver(FrmSerial& form);

    void MSComm1_OnComm();
    void InputProgressBarTimer_Timer();
    void MarkDumpCaret();

private:
    FrmSerial& form_;
};

} // namespace qv
