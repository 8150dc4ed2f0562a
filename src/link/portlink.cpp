#include "portlink.h"

#include "frmserial.h"

namespace qv {

PortLink::PortLink(FrmSerial& form) : QObject(&form), form_(form) {}

void PortLink::OpenLink() {}
int PortLink::CloseLink() { return 0; }
void PortLink::LockLineSettings() {}
void PortLink::UnlockLineSettings() {}
void PortLink::Check1_Click() {}

} // namespace qv
