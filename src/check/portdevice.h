#pragma once

// check
#include "check/checkdevice.h"

// std
#include <memory>

namespace qv
{
class DeviceFile;
class Port;
class SerialComm;
class TrafficLog;
} // namespace qv

namespace qv::check
{

// A port of the port map as the window opens it, through the same Port: COM1 and COM2 through a serial
// component of its own (the link's property sequence, the flush at open, the drain at close), LPT1 through
// the device file. Failures leave the window's reason line on stderr and in the traffic log; every open,
// close and byte goes to the log, a received byte when it comes off the line.
class PortDevice : public CheckDevice
{
    Q_OBJECT
public:
    // log: not owned, may be null.
    PortDevice(const QString& portName, TrafficLog* log);
    ~PortDevice() override;

    [[nodiscard]] int open(const QString& settings, int handshaking) override;
    [[nodiscard]] int setLine(const QString& settings, int handshaking) override;
    [[nodiscard]] int write(const QByteArray& bytes) override;
    [[nodiscard]] int take(QByteArray* bytes) override;
    [[nodiscard]] int close() override;
    [[nodiscard]] QString failure() const override;

private:
    std::unique_ptr<SerialComm> comm_;
    std::unique_ptr<DeviceFile> file_;
    std::unique_ptr<Port> port_;
};

} // namespace qv::check
