// The device file on a network printer (LPT1 on tcp://127.0.0.1:PORT), against a loopback server of the
// test on an ephemeral port.

// platform
#include "platform/comm/devicefile.h"
#include "platform/errorcodes.h"

// support
#include "support/stalledlistener.h"
#include "support/tcpnodelay.h"

// Qt
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>

using qv::DeviceFile;
using qv::test::StalledListener;
namespace err = qv::err;

namespace
{

QString target(quint16 port)
{
    return QStringLiteral("tcp://127.0.0.1:%1").arg(port);
}

} // namespace

class TestDeviceFileTcp : public QObject
{
    Q_OBJECT
private slots:
    void bytesReachThePeer_data();
    void bytesReachThePeer();
    void refusedConnectFailsOpen();
    void eachWriteGoesOnTheWireAtOnce();
    void peerClosingFailsTheWrite();
    void stalledPeerIsAWriteTimeout();
};

void TestDeviceFileTcp::bytesReachThePeer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<bool>("peerAnswers"); // the printer sends status bytes nobody reads
    QTest::newRow("every byte value") << 256 << false;
    QTest::newRow("4 MB, the kernel still holding bytes at the close") << 4 * 1024 * 1024 << false;
    QTest::newRow("4 MB while the peer answers") << 4 * 1024 * 1024 << true;
}

void TestDeviceFileTcp::bytesReachThePeer()
{
    QFETCH(int, size);
    QFETCH(bool, peerAnswers);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    QByteArray received;
    QTcpSocket* peer = nullptr;
    bool ended = false;
    connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, [&] {
            received += peer->readAll();
            if (peerAnswers)
                peer->write("\x12");
        });
        connect(peer, &QTcpSocket::disconnected, [&] { ended = true; });
    });
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 256) & 0xff);

    DeviceFile file;
    QCOMPARE(file.open(target(server.serverPort())), 0);
    QVERIFY(file.isOpen());
    QCOMPARE(file.write(data), 0);
    // Every byte the kernel still holds reaches the peer before the connection ends.
    QCOMPARE(file.close(), 0);
    QVERIFY(!file.isOpen());
    QTRY_COMPARE(received.size(), data.size());
    QCOMPARE(received, data);
    QTRY_VERIFY(ended);
}

void TestDeviceFileTcp::refusedConnectFailsOpen()
{
    quint16 port = 0;
    {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
        port = gone.serverPort();
    }
    DeviceFile file;
    QCOMPARE(file.open(target(port)), err::DeviceUnavailable);
    QCOMPARE(file.lastFailureReason(), QStringLiteral("connection refused"));
    QVERIFY(!file.isOpen());
    QCOMPARE(file.write("x"), err::BadFileHandle);
}

// A network printer gets each write when it is made, not after the acknowledgement of the one before.
void TestDeviceFileTcp::eachWriteGoesOnTheWireAtOnce()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    DeviceFile file;
    QCOMPARE(file.open(target(server.serverPort())), 0);
    QCOMPARE(qv::test::noDelayOf(0, server.serverPort()), std::optional<bool>(true));
    QCOMPARE(file.close(), 0);
}

void TestDeviceFileTcp::peerClosingFailsTheWrite()
{
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    DeviceFile file;
    QCOMPARE(file.open(target(server.serverPort())), 0);
    QTRY_VERIFY(server.hasPendingConnections());
    QTcpSocket* peer = server.nextPendingConnection();
    peer->close();
    // The first bytes may still be taken by the kernel; once the peer's end is known, writing fails.
    int code = 0;
    for (int i = 0; i < 200 && code == 0; ++i) {
        code = file.write(QByteArray(4096, 'p'));
        QTest::qWait(5);
    }
    QCOMPARE(code, err::DeviceIo);
    QVERIFY(!file.lastFailureReason().isEmpty());
    // The bytes the kernel held are lost with the connection: the close says so too.
    const int closed = file.close();
    QVERIFY2(closed == 0 || closed == err::DeviceIo, qPrintable(QString::number(closed)));
    QVERIFY(!file.isOpen());
}

void TestDeviceFileTcp::stalledPeerIsAWriteTimeout()
{
    StalledListener listener;
    QVERIFY(listener.port() != 0);
    DeviceFile file;
    QCOMPARE(file.open(target(listener.port())), 0);
    QCOMPARE(file.write(QByteArray(64 * 1024 * 1024, 's'), 500), err::WriteTimeout);
    QCOMPARE(file.lastFailureReason(), QStringLiteral("the device took no byte for 500 ms"));
    // What the kernel holds cannot reach the peer: the close says so, within its bound.
    QCOMPARE(file.close(), err::WriteTimeout);
    QVERIFY(!file.isOpen());
}

QTEST_GUILESS_MAIN(TestDeviceFileTcp)
#include "tst_devicefiletcp.moc"
