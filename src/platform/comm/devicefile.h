#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <memory>

namespace qv
{

// A device opened for sequential writing: the parallel port, a FIFO or a plain file (created if missing and
// written from its start). Opening and writing never block for long: a device that does not take bytes
// fails within a bounded wait. Every call returns 0 or a code of errorcodes.h.
//
// While it waits (a FIFO without a reader at open, a device that takes no bytes) it lets the window repaint
// and run its timers, but holds back the user's input, so that a click cannot change the link under a
// feed that is writing. A missing path under /dev is a missing device: it is never created as a file.
//
// A path tcp://HOST:PORT is a network printer: open connects (within 3 s, with the same yields), write sends,
// nothing is read, and close sends what the kernel still holds before the connection ends. A refused,
// unanswered or unknown host fails the open; the peer closing the connection fails the next write.
class DeviceFile
{
public:
    DeviceFile() = default;
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    // Retries for timeoutMs while the device is not ready (ENXIO, EBUSY), then fails with DeviceUnavailable.
    [[nodiscard]] int open(const QString& path, int timeoutMs = 1000);
    // Writes every byte; fails with WriteTimeout when the device takes nothing for timeoutMs.
    [[nodiscard]] int write(const QByteArray& bytes, int timeoutMs = 2000);
    [[nodiscard]] int close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }
    // Why the last failing call failed, in plain words from the system ("connection refused", "no such
    // device", "broken pipe"); as SerialComm::lastFailureReason.
    [[nodiscard]] const QString& lastFailureReason() const { return reason_; }

private:
    [[nodiscard]] int openSocket(const QString& host, quint16 port);
    // The peer has every byte (the kernel's send queue is empty), within a bound.
    [[nodiscard]] int drainSocket(int fd);
    int fail(int code, const QString& reason);

    int fd_ = -1;
    bool socket_ = false;
    QString reason_;
    // Cleared by the destructor: a write that yielded finds out whether it may still touch the object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qv
