#include "sender.h"

#include "frmserial.h"
#include "portlink.h"

namespace qv {

Sender::Sender(FrmSerial& form, PortLink& link) : QObject(&form), form_(form), link_(link) {}

void Sender::cmdPrinting_Click() {}
void Sender::cmdFeeding_Click() {}
void Sender::OutputProgressBarTimer_Timer() {}
void Sender::mnuTEST_Click(int) {}

} // namespace qv
