#include "linesettings.h"

#include "frmserial.h"
#include "portlink.h"

namespace qv {

LineSettings::LineSettings(FrmSerial& form, PortLink& link) : QObject(&form), form_(form), link_(link) {}

void LineSettings::Form_Load() {}
void LineSettings::Form_Unload() {}
void LineSettings::cmdCommDefault_Click() {}
void LineSettings::Combo6_GotFocus() {}

} // namespace qv
