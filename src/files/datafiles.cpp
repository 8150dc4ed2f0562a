#include "datafiles.h"

#include "frmserial.h"

namespace qv {

DataFiles::DataFiles(FrmSerial& form) : QObject(&form), form_(form) {}

void DataFiles::Dir1_Change() {}
void DataFiles::File1_DblClick() {}
void DataFiles::File1_MouseUp(int) {}
void DataFiles::TextSave_Click() {}

} // namespace qv
