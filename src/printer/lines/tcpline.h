#pragma once

// printer
#include "printer/lines/printerline.h"

// Qt
#include <QHostAddress>

// std
#include <deque>

class QTcpServer;
class QTcpSocket;

namespace qv::printer
{

// A raw TCP socket as on a network printer (port 9100 by convention). One connection prints at a time;
// the others are accepted and wait in turn, unread beyond a small buffer so that their senders are held
// back by the network. A connection that closes ends its job, and the next one's bytes are read.
class TcpLine : public PrinterLine
{
    Q_OBJECT
public:
    static constexpr qint64 WaitingBuffer = 64 * 1024;

    explicit TcpLine(QObject* parent = nullptr);
    ~TcpLine() override;
    TcpLine(const TcpLine&) = delete;
    TcpLine& operator=(const TcpLine&) = delete;

    // Reads "[HOST:]PORT" (an IPv6 host in brackets); the host is 127.0.0.1 when left out. False with
    // `error` set when the text is not such an address.
    static bool parseAddress(const QString& text, QHostAddress* host, quint16* port, QString* error);
    // Listens at "[HOST:]PORT"; port 0 takes a free one. False with `error` set on failure.
    bool listen(const QString& address, QString* error);

    // tcp://HOST:PORT with the port actually listened on.
    [[nodiscard]] QString path() const override;
    [[nodiscard]] bool canAnswer() const override { return true; }
    void write(const QByteArray& bytes) override;
    [[nodiscard]] QByteArray drain() override;

private:
    void accept();
    void activateNext();
    void readActive();
    void activeClosed();

    QTcpServer* server_ = nullptr;
    QTcpSocket* active_ = nullptr;
    std::deque<QTcpSocket*> waiting_;
};

} // namespace qv::printer
