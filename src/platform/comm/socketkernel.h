#pragma once

// platform
#include "platform/comm/serialkernel.h"

class QTcpSocket;

namespace qv
{

// The kernel side of a raw TCP connection standing in for a serial line (tcp://HOST:PORT): its send queue
// (SIOCOUTQ: bytes not yet acknowledged by the peer) is the line's output queue; it has no transmitter of its
// own to wait for, no line settings, no modem lines and no parity. Bytes received before the connection do
// not exist, so there is nothing stale to discard.
class SocketKernel final : public SerialKernel
{
public:
    explicit SocketKernel(QTcpSocket& socket);

    [[nodiscard]] qint64 outputQueue() override;
    [[nodiscard]] bool transmitterEmpty() override { return true; }
    void discardOutput() override;
    void discardInput() override {}
    [[nodiscard]] bool markInputErrors() override { return false; }
    [[nodiscard]] qint32 lineSpeed() override { return 0; }
    [[nodiscard]] std::optional<ModemLines> modemLines() override { return std::nullopt; }
    void restore() override {}
    void close() override;

private:
    QTcpSocket& socket_;
};

} // namespace qv
