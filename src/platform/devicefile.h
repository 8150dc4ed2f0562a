#pragma once

#include <QByteArray>
#include <QString>

namespace qv {

// A device opened for sequential writing: the parallel port, a FIFO or a plain file (created if missing and
// written from its start). Opening and writing never block for long: a device that does not take bytes
// fails within a bounded wait. Every call returns 0 or a code of errorcodes.h.
class DeviceFile
{
public:
    DeviceFile() = default;
    ~DeviceFile();
    DeviceFile(const DeviceFile&) = delete;
    DeviceFile& operator=(const DeviceFile&) = delete;

    [[nodiscard]] int open(const QString& path, int timeoutMs = 1000);
    [[nodiscard]] int write(const QByteArray& bytes, int timeoutMs = 2000);
    [[nodiscard]] int close();
    [[nodiscard]] bool isOpen() const { return fd_ >= 0; }

private:
    int fd_ = -1;
};

} // namespace qv
