#pragma once

// platform
#include "platform/comm/serialkernel.h"

// system
#include <termios.h>

class QSerialPort;

namespace qv
{

// The kernel side of a serial device opened by QSerialPort (a UART, a USB-serial adapter, a pseudo-terminal),
// through ioctl and termios calls on its descriptor. `saved` holds the settings the device had before the
// open. (QSerialPort::close() restores its own copy of them too, at once; called only after the drain, as
// here, that no longer garbles anything.)
class TtyKernel final : public SerialKernel
{
public:
    TtyKernel(QSerialPort& port, const termios& saved);

    [[nodiscard]] qint64 outputQueue() override;
    [[nodiscard]] bool transmitterEmpty() override;
    void discardOutput() override;
    void discardInput() override;
    [[nodiscard]] bool markInputErrors() override;
    [[nodiscard]] qint32 lineSpeed() override;
    [[nodiscard]] std::optional<ModemLines> modemLines() override;
    void restore() override;
    void close() override;

private:
    [[nodiscard]] int fd() const;

    QSerialPort& port_;
    termios saved_;
};

} // namespace qv
