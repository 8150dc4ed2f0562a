#include "platform/comm/socketkernel.h"

// Qt
#include <QTcpSocket>

// system
#include <linux/sockios.h>
#include <sys/ioctl.h>

namespace qv
{

SocketKernel::SocketKernel(QTcpSocket& socket) : socket_(socket) {}

qint64 SocketKernel::outputQueue()
{
    int queued = 0;
    const auto fd = static_cast<int>(socket_.socketDescriptor());
    return fd >= 0 && ::ioctl(fd, SIOCOUTQ, &queued) == 0 && queued > 0 ? queued : 0;
}

void SocketKernel::discardOutput()
{
    // A peer that takes nothing: the connection is reset rather than left to the kernel's retries.
    socket_.abort();
}

void SocketKernel::close()
{
    // Everything sent has been acknowledged by now; the peer sees the connection end in order.
    socket_.close();
}

} // namespace qv
