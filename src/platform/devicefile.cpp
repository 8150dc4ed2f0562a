#include "devicefile.h"
// TODO(link): full implementation pending.
namespace qv {
DeviceFile::~DeviceFile() = default;
int DeviceFile::open(const QString&, int) { return 5; }
int DeviceFile::write(const QByteArray&, int) { return 5; }
int DeviceFile::close() { return 0; }
} // namespace qv
