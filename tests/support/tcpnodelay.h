#pragma once

// Qt
#include <QDir>
#include <QtGlobal>

// std
#include <optional>

// system
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

namespace qv::test
{

// Whether this process's TCP connection with the given ports sends each write at once (TCP_NODELAY), found
// among its open descriptors; nothing when no such connection is open. A port of 0 matches any: the client
// end of a connection to a server of the test is (0, serverPort), the server's end (serverPort, 0).
inline std::optional<bool> noDelayOf(quint16 localPort, quint16 peerPort)
{
    const auto portOf = [](const sockaddr_storage& a) -> int {
        if (a.ss_family == AF_INET)
            return ntohs(reinterpret_cast<const sockaddr_in&>(a).sin_port);
        if (a.ss_family == AF_INET6)
            return ntohs(reinterpret_cast<const sockaddr_in6&>(a).sin6_port);
        return -1;
    };
    const QStringList fds = QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::Files | QDir::System);
    for (const QString& name : fds) {
        const int fd = name.toInt();
        sockaddr_storage local{}, peer{};
        socklen_t localSize = sizeof local, peerSize = sizeof peer;
        int type = 0;
        socklen_t typeSize = sizeof type;
        if (::getsockopt(fd, SOL_SOCKET, SO_TYPE, &type, &typeSize) != 0 || type != SOCK_STREAM ||
            ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &localSize) != 0 ||
            ::getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0)
            continue;
        const int l = portOf(local), p = portOf(peer);
        if (l < 0 || p < 0 || (localPort != 0 && l != localPort) || (peerPort != 0 && p != peerPort))
            continue;
        int on = 0;
        socklen_t onSize = sizeof on;
        if (::getsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, &onSize) != 0)
            continue;
        return on != 0;
    }
    return std::nullopt;
}

} // namespace qv::test
