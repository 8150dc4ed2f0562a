#pragma once

// printer
#include "printer/lines/printerline.h"

// Qt
#include <QHostAddress>
#include <QTimer>

// std
#include <deque>

class QSocketNotifier;

namespace qv::printer
{

class TcpConnection;

// A raw TCP socket as on a network printer (port 9100 by convention). One connection prints at a time;
// the others are accepted and wait in turn, unread, so that their senders are held back by the network.
// A connection ends its job when the client has sent its last byte (its answers still reach it, also after
// a half-close), or once it has been idle for the idle timeout (no byte either way) while another client
// waits, and the next one's bytes are read. A lone client keeps its connection however long it is idle, and
// so does one whose status request the printer holds unanswered.
// At most MaxWaiting connections wait accepted (each holds a descriptor); further ones wait in the
// kernel's queue. Nor does a connection take one of the last ReservedDescriptors: those stay free for the
// rest of the printer while every client waits (the receipt files written meanwhile, a control client, the
// pipe a sanitizer's type check opens on each new object). When there is no room for one more, or accepting
// fails all the same, the line tries again after a pause, doubled up to LastRetryMs, rather than being woken
// again at once by the connection still queued.
class TcpLine : public PrinterLine
{
    Q_OBJECT
public:
    static constexpr int DefaultIdleTimeoutMs = 5000;
    static constexpr size_t MaxWaiting = 32;
    static constexpr int FirstRetryMs = 100;
    static constexpr int LastRetryMs = 1600;
    static constexpr int ReservedDescriptors = 4;
    // The kernel's queue of connections not yet accepted: as long as it lets (net.core.somaxconn), so that
    // a burst of clients waits there instead of being refused.
    static constexpr int Backlog = 4096;

    explicit TcpLine(QObject* parent = nullptr);
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // Reads "[HOST:]PORT" (an IPv6 host in brackets); the host is 127.0.0.1 when left out. False with
    // `error` set when the text is not such an address.
    static bool parseAddress(const QString& text, QHostAddress* host, quint16* port, QString* error);
    // Listens at "[HOST:]PORT"; port 0 takes a free one. False with `error` set on failure.
    bool listen(const QString& address, QString* error);
    // Milliseconds without a byte received or sent after which a connection may be closed, when another
    // client waits for its turn; 0 for never.
    void setIdleTimeout(int ms);

    // tcp://HOST:PORT with the port actually listened on.
    [[nodiscard]] QString path() const override;
    [[nodiscard]] quint16 port() const { return port_; }
    [[nodiscard]] bool canAnswer() const override { return true; }
    void write(const QByteArray& bytes) override;
    [[nodiscard]] QByteArray drain(qint64 max) override;
    void setReading(bool on) override;
    void setRequestHeld(bool held) override;
    [[nodiscard]] QString client() const override;
    [[nodiscard]] qint64 connections() const override { return accepted_; }

private:
    void acceptWaiting();
    void activateNext();
    void readActive(const QByteArray& bytes);
    void endActive();
    void idleTimedOut();
    void dropIdle();
    void touch();

    int listener_ = -1;
    QHostAddress host_;
    quint16 port_ = 0;
    QSocketNotifier* accepting_ = nullptr;
    QTimer retry_;
    int retryMs_ = FirstRetryMs;
    TcpConnection* active_ = nullptr;
    std::deque<int> waiting_;
    QTimer idle_;
    int idleMs_ = DefaultIdleTimeoutMs;
    bool reading_ = true;
    bool requestHeld_ = false;
    bool idleExpired_ = false; // idle past the timeout, kept while no one else waits
    qint64 accepted_ = 0;
};

} // namespace qv::printer
