#pragma once

// Qt
#include <QtGlobal>

// system
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv::test
{

// A listening socket that never accepts, with the smallest receive buffer: connections complete in the
// kernel, and the bytes sent on them are never read.
class StalledListener
{
public:
    StalledListener()
    {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        const int small = 1024;
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof a;
        if (::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 && ::listen(fd_, 0) == 0 &&
            ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &length) == 0)
            port_ = ntohs(a.sin_port);
    }
    ~StalledListener() { ::close(fd_); }
    [[nodiscard]] quint16 port() const { return port_; }

private:
    int fd_ = -1;
    quint16 port_ = 0;
};

} // namespace qv::test
