#pragma once

#include <QByteArray>
#include <QString>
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

private:
    int fd_ = -1;
    // Cleared by the destructor: a write that yielded finds out whether it may still touch the object.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

} // namespace qv
