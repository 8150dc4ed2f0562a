#include "printer/lines/tcpline.h"

// Qt
#include <QTcpServer>
#include <QTcpSocket>

namespace qv::printer
{

TcpLine::TcpLine(QObject* parent) : PrinterLine(parent), server_(new QTcpServer(this)) {}

TcpLine::~TcpLine() = default;

bool TcpLine::parseAddress(const QString& text, QHostAddress* host, quint16* port, QString* error)
{
    QString hostText = QStringLiteral("127.0.0.1");
    QString portText = text;
    const qsizetype colon = text.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        hostText = text.left(colon);
        portText = text.mid(colon + 1);
        if (hostText.startsWith(QLatin1Char('[')) && hostText.endsWith(QLatin1Char(']')))
            hostText = hostText.mid(1, hostText.size() - 2);
    }
    bool ok = false;
    const uint number = portText.toUInt(&ok);
    if (!ok || number > 65535) {
        *error = QStringLiteral("%1 is not [HOST:]PORT (a port is 0 to 65535)").arg(text);
        return false;
    }
    if (!host->setAddress(hostText)) {
        *error = QStringLiteral("%1 is not an IP address").arg(hostText);
        return false;
    }
    *port = static_cast<quint16>(number);
    return true;
}

bool TcpLine::listen(const QString& address, QString* error)
{
    QHostAddress host;
    quint16 port = 0;
    if (!parseAddress(address, &host, &port, error))
        return false;
    if (!server_->listen(host, port)) {
        *error = QStringLiteral("cannot listen on %1: %2").arg(address, server_->errorString());
        return false;
    }
    connect(server_, &QTcpServer::newConnection, this, &TcpLine::accept);
    return true;
}

QString TcpLine::path() const
{
    const QHostAddress host = server_->serverAddress();
    const QString name = host.protocol() == QAbstractSocket::IPv6Protocol
                             ? QLatin1Char('[') + host.toString() + QLatin1Char(']')
                             : host.toString();
    return QStringLiteral("tcp://%1:%2").arg(name).arg(server_->serverPort());
}

void TcpLine::accept()
{
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        socket->setParent(this);
        socket->setReadBufferSize(WaitingBuffer);
        waiting_.push_back(socket);
    }
    if (!active_)
        activateNext();
}

void TcpLine::activateNext()
{
    while (!active_ && !waiting_.empty()) {
        active_ = waiting_.front();
        waiting_.pop_front();
        connect(active_, &QTcpSocket::readyRead, this, &TcpLine::readActive);
        connect(active_, &QTcpSocket::disconnected, this, &TcpLine::activeClosed, Qt::QueuedConnection);
        readActive();
        // A sender that finished and closed while it waited: its bytes were buffered, its job ends now.
        if (active_ && active_->state() != QAbstractSocket::ConnectedState)
            activeClosed();
    }
}

void TcpLine::readActive()
{
    if (!active_)
        return;
    const QByteArray bytes = active_->readAll();
    if (!bytes.isEmpty())
        emit received(bytes);
}

void TcpLine::activeClosed()
{
    if (!active_)
        return;
    QTcpSocket* closed = active_;
    readActive();
    active_ = nullptr;
    closed->disconnect(this);
    closed->deleteLater();
    emit ended();
    activateNext();
}

QByteArray TcpLine::drain()
{
    return active_ ? active_->readAll() : QByteArray();
}

void TcpLine::write(const QByteArray& bytes)
{
    // A client that is gone loses its answers, as on a real network printer.
    if (active_ && active_->state() == QAbstractSocket::ConnectedState)
        active_->write(bytes);
}

} // namespace qv::printer
