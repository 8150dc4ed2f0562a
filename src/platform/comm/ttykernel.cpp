#include "platform/comm/ttykernel.h"

// Qt
#include <QSerialPort>

// system
#include <sys/ioctl.h>

namespace qv
{
namespace
{

struct Speed {
    speed_t code;
    qint32 baud;
};

constexpr Speed kSpeeds[] = {{B50, 50},         {B75, 75},         {B110, 110},       {B134, 134},
                             {B150, 150},       {B200, 200},       {B300, 300},       {B600, 600},
                             {B1200, 1200},     {B1800, 1800},     {B2400, 2400},     {B4800, 4800},
                             {B9600, 9600},     {B19200, 19200},   {B38400, 38400},   {B57600, 57600},
                             {B115200, 115200}, {B230400, 230400}, {B460800, 460800}, {B921600, 921600}};

} // namespace

TtyKernel::TtyKernel(QSerialPort& port, const termios& saved) : port_(port), saved_(saved) {}

int TtyKernel::fd() const
{
    return static_cast<int>(port_.handle());
}

qint64 TtyKernel::outputQueue()
{
    int queued = 0;
    return ::ioctl(fd(), TIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

bool TtyKernel::transmitterEmpty()
{
    // 8250-type UARTs and several USB adapters report their line status; the others cannot tell.
    unsigned int status = 0;
    if (::ioctl(fd(), TIOCSERGETLSR, &status) != 0)
        return true;
    return (status & TIOCSER_TEMT) != 0;
}

void TtyKernel::discardOutput()
{
    (void)::tcflush(fd(), TCOFLUSH);
}

void TtyKernel::discardInput()
{
    (void)::tcflush(fd(), TCIFLUSH);
}

bool TtyKernel::markInputErrors()
{
    termios t{};
    if (::tcgetattr(fd(), &t) != 0)
        return false;
    t.c_iflag |= INPCK | PARMRK;
    t.c_iflag &= ~tcflag_t(IGNPAR | ISTRIP);
    if (::tcsetattr(fd(), TCSANOW, &t) != 0)
        return false;
    termios back{};
    return ::tcgetattr(fd(), &back) == 0 && (back.c_iflag & (INPCK | PARMRK)) == (INPCK | PARMRK) &&
           (back.c_iflag & ISTRIP) == 0;
}

qint32 TtyKernel::lineSpeed()
{
    termios t{};
    if (::tcgetattr(fd(), &t) != 0)
        return 0;
    // A rate the driver could not set exactly comes back as another code (or as BOTHER, not listed).
    const speed_t code = ::cfgetospeed(&t);
    for (const Speed& s : kSpeeds) {
        if (s.code == code)
            return s.baud;
    }
    return 0;
}

std::optional<SerialKernel::ModemLines> TtyKernel::modemLines()
{
    int lines = 0;
    if (::ioctl(fd(), TIOCMGET, &lines) != 0)
        return std::nullopt;
    return ModemLines{(lines & TIOCM_DTR) != 0, (lines & TIOCM_RTS) != 0};
}

void TtyKernel::restore()
{
    // The queue is empty by now: the old settings cannot garble a byte of ours any more.
    (void)::tcsetattr(fd(), TCSANOW, &saved_);
}

void TtyKernel::close()
{
    port_.close();
}

} // namespace qv
