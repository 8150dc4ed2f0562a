// A scratch working folder whose window opens COM1 on a pseudo-terminal in keep-open mode (115200 baud,
// 8 data bits, no parity, 1 stop bit, no flow control): the window benchmarks stream through its master side.
#pragma once

// ---- Qt
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

// ---- system
#include <pty.h>
#include <unistd.h>

namespace qv::bench
{

class KeepOpenCom1
{
public:
    // Enters the folder, points COM1 at the line and writes the window's Serial.cfg there.
    KeepOpenCom1()
    {
        char name[256] = {};
        if (!dir_.isValid() || !QDir::setCurrent(dir_.path()) ||
            ::openpty(&master_, &slave_, name, nullptr, nullptr) != 0)
            return;
        qputenv("QUORVANE_COM1", name);
        QFile cfg(QStringLiteral("Serial.cfg"));
        ok_ = cfg.open(QIODevice::WriteOnly) && cfg.write("0912001") == 7;
    }
    ~KeepOpenCom1()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    KeepOpenCom1(const KeepOpenCom1&) = delete;
    KeepOpenCom1& operator=(const KeepOpenCom1&) = delete;

    [[nodiscard]] bool ok() const { return ok_; }
    [[nodiscard]] int master() const { return master_; }
    [[nodiscard]] int slave() const { return slave_; }
    [[nodiscard]] QString filePath(const QString& name) const { return dir_.filePath(name); }

private:
    QTemporaryDir dir_;
    int master_ = -1;
    int slave_ = -1;
    bool ok_ = false;
};

} // namespace qv::bench
