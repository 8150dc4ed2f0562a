#pragma once

#include <QString>

// Which device stands behind a port name: "COM1", "COM2" and "LPT1" are the devices named by
// QUORVANE_COM1, QUORVANE_COM2 and QUORVANE_LPT1, by default /dev/ttyS0, /dev/ttyS1 and /dev/lp0.
namespace qv::portmap {

[[nodiscard]] QString deviceForName(const QString& portName); // empty for an unknown name
[[nodiscard]] QString deviceForComPort(int commPort);         // 1 or 2; empty otherwise

} // namespace qv::portmap
