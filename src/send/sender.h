#pragma once

#include <QObject>

namespace qv {

class FrmSerial;
class PortLink;

// The send of the upper pane's script, paper feed and Stop, and the printer self-test.
class Sender : public QObject
{
    Q_OBJECT
public:
    Sender(FrmSerial& form, PortLink& link);

    void cmdPrinting_Click();
    void cmdFeeding_Click();
    void OutputProgressBarTimer_Timer();
    void mnuTEST_Click(int index);

private:
    FrmSerial& form_;
    PortLink& link_;
};

} // namespace qv
