#pragma once

// check
#include "check/checkdevice.h"

// std
#include <memory>

namespace qv
{
class DeviceFile;
class SerialComm;
class TrafficLog;
} // namespace qv

namespace qv::check
{

// A port of the port map as the window opens it: COM1 and COM2 through the serial component (the link's
// property sequence, the flush at open, the drain at close), LPT1 through the device file. Failures leave
// the window's reason line on stderr and in the traffic log; every open, close and byte goes to the log.
class PortDevice : public CheckDevice
{
    Q_OBJECT
public:
    // log: not owned, may be null.
    PortDevice(QString portName, TrafficLog* log);
    ~PortDevice() override;

    [[nodiscard]] int open(const QString& settings, int handshaking) override;
    [[nodiscard]] int setLine(const QString& settings, int handshaking) override;
    [[nodiscard]] int write(const QByteArray& bytes) override;
    [[nodiscard]] int take(QByteArray* bytes) override;
    [[nodiscard]] int close() override;
    [[nodiscard]] QString failure() const override { return failure_; }

private:
    [[nodiscard]] bool parallel() const;
    [[nodiscard]] QString target() const;
    int report(int code, const QString& reason);

    QString name_;
    TrafficLog* log_;
    std::unique_ptr<SerialComm> comm_;
    std::unique_ptr<DeviceFile> file_;
    QString failure_;
};

} // namespace qv::check
