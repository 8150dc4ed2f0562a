#pragma once

#include <QByteArray>
#include <QString>

#include <pty.h>
#include <unistd.h>

// A pseudo-terminal standing in for a serial line: the program opens path(); the test holds the master.
class Pty
{
public:
    Pty()
    {
        char name[256] = {};
        if (::openpty(&master_, &slave_, name, nullptr, nullptr) == 0)
            path_ = QString::fromLocal8Bit(name);
    }
    ~Pty()
    {
        if (slave_ >= 0)
            ::close(slave_);
        if (master_ >= 0)
            ::close(master_);
    }
    Pty(const Pty&) = delete;
    Pty& operator=(const Pty&) = delete;

    [[nodiscard]] bool isValid() const { return !path_.isEmpty(); }
    [[nodiscard]] QString path() const { return path_; }
    [[nodiscard]] int master() const { return master_; }

private:
    int master_ = -1;
    int slave_ = -1;
    QString path_;
};
