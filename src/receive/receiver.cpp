#include "receiver.h"

#include "frmserial.h"

namespace qv {

Receiver::Receiver(FrmSerial& form) : QObject(&form), form_(form) {}

void Receiver::MSComm1_OnComm() {}
void Receiver::InputProgressBarTimer_Timer() {}
void Receiver::MarkDumpCaret() {}

} // namespace qv
