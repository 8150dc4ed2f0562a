// The serial component over a raw TCP connection (COM1 on tcp://127.0.0.1:PORT), against a loopback server
// of the test on an ephemeral port.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// support
#include "support/stalledlistener.h"
#include "support/tcpnodelay.h"

// Qt
#include <QElapsedTimer>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>

// system
#include <algorithm>
#include <sys/socket.h>

using qv::SerialComm;
namespace err = qv::err;

namespace
{

void pointCom1At(quint16 port)
{
    qputenv("QUORVANE_COM1", QByteArrayLiteral("tcp://127.0.0.1:") + QByteArray::number(port));
}

// The link's properties, as the port link sets them; Settings have no effect on a socket.
void configureAsLink(SerialComm& comm)
{
    QCOMPARE(comm.setCommPort(1), 0);
    QCOMPARE(comm.setInputLen(1), 0);
    QCOMPARE(comm.setInputMode(1), 0);
    QCOMPARE(comm.setRThreshold(1), 0);
    QCOMPARE(comm.setSettings(QStringLiteral("9600,N,8,1")), 0);
}

using qv::test::StalledListener;

// COM1 opened on a connection to server, as the port link opens it; peer is the server's end.
void connectThrough(QTcpServer& server, SerialComm& comm, QTcpSocket** peer)
{
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    pointCom1At(server.serverPort());
    configureAsLink(comm);
    QCOMPARE(comm.setPortOpen(true), 0);
    QTRY_VERIFY(server.hasPendingConnections());
    *peer = server.nextPendingConnection();
}

// Takes what the component has received, one Input at a time, and says whether `wanted` bytes are in.
bool takeInto(SerialComm& comm, QByteArray* got, qsizetype wanted)
{
    QByteArray one;
    while (comm.input(&one) == 0 && !one.isEmpty())
        *got += one;
    return got->size() >= wanted;
}

} // namespace

class TestSerialCommTcp : public QObject
{
    Q_OBJECT
private slots:
    void bytesReachThePeer_data();
    void bytesReachThePeer();
    void answersRaiseOnComm();
    void eachWriteGoesOnTheWireAtOnce();
    void aReadHoldsNoMoreThanItRead();
    void refusedConnectFailsOpen();
    void unansweredConnectTimesOutYielding();
    void peerEndingIsADeviceFailure_data();
    void peerEndingIsADeviceFailure();
    void stalledPeerIsAWriteTimeout();
};

void TestSerialCommTcp::bytesReachThePeer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("outBufferSize");
    QTest::newRow("every byte value") << 256 << 512;
    QTest::newRow("1 MB, large buffer queued at the close") << 1024 * 1024 << 32767;
}

void TestSerialCommTcp::bytesReachThePeer()
{
    QFETCH(int, size);
    QFETCH(int, outBufferSize);
    QTcpServer server;
    QVERIFY(server.listen(QHostAddress::LocalHost, 0));
    pointCom1At(server.serverPort());
    QByteArray received;
    QTcpSocket* peer = nullptr;
    connect(&server, &QTcpServer::newConnection, [&] {
        peer = server.nextPendingConnection();
        connect(peer, &QTcpSocket::readyRead, [&] { received += peer->readAll(); });
    });
    QByteArray data(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        data[i] = char((i * 131 + i / 256) & 0xff);

    SerialComm comm;
    configureAsLink(comm);
    QCOMPARE(comm.setOutBufferSize(outBufferSize), 0);
    QCOMPARE(comm.setPortOpen(true), 0);
    QVERIFY(comm.portOpen());
    QCOMPARE(comm.output(data), 0);
    // Every queued byte goes out before the connection closes.
    QCOMPARE(comm.setPortOpen(false), 0);
    QVERIFY(!comm.portOpen());
    QTRY_COMPARE(received.size(), data.size());
    QCOMPARE(received, data);
    QTRY_VERIFY(peer != nullptr && peer->state() == QAbstractSocket::UnconnectedState);
}

void TestSerialCommTcp::answersRaiseOnComm()
{
    QTcpServer server;
    SerialComm comm;
    QSignalSpy events(&comm, &SerialComm::OnComm);
    QTcpSocket* peer = nullptr;
    connectThrough(server, comm, &peer);
    QVERIFY(peer != nullptr);
    // A printer's status answer, and every other byte value, one Input at a time.
    QByteArray answer("\x12");
    for (int i = 0; i < 256; ++i)
        answer += char(i);
    peer->write(answer);
    QTRY_VERIFY(!events.isEmpty());
    QByteArray got;
    QTRY_VERIFY(takeInto(comm, &got, answer.size()));
    QCOMPARE(got, answer);
    QCOMPARE(comm.setPortOpen(false), 0);
}

// A line sends each byte when it is written; a socket that held a short write back until the far end
// acknowledged the one before (Nagle's rule meeting a delayed acknowledgement) made the window's first
// answer to a send of single bytes arrive some 40 ms late.
void TestSerialCommTcp::eachWriteGoesOnTheWireAtOnce()
{
    QTcpServer server;
    SerialComm comm;
    QTcpSocket* peer = nullptr;
    connectThrough(server, comm, &peer);
    QVERIFY(peer != nullptr);
    QCOMPARE(qv::test::noDelayOf(0, server.serverPort()), std::optional<bool>(true));
    QCOMPARE(comm.setPortOpen(false), 0);
}

// Every read is kept in the receive buffer until the reader takes it: an array sized for the buffer's whole
// bound but holding a few bytes would make a busy line's memory a multiple of what it carries.
void TestSerialCommTcp::aReadHoldsNoMoreThanItRead()
{
    QTcpServer server;
    SerialComm comm;
    QList<QPair<qsizetype, qsizetype>> reads; // size, capacity
    comm.setTrafficTap([&](bool received, const QByteArray& bytes) {
        if (received)
            reads.append({bytes.size(), bytes.capacity()});
    });
    QTcpSocket* peer = nullptr;
    connectThrough(server, comm, &peer);
    QVERIFY(peer != nullptr);
    QByteArray answer;
    for (int i = 0; i < 3000; ++i)
        answer.append(char('a' + i % 26));
    peer->write(answer);
    QByteArray got;
    QTRY_VERIFY(takeInto(comm, &got, answer.size()));
    QCOMPARE(got, answer);
    QVERIFY(!reads.isEmpty());
    // Qt may hand over a chunk of its own read buffer whole (16 KiB here) instead of copying it.
    constexpr qsizetype kQtChunk = 64 * 1024;
    for (const auto& [size, capacity] : reads)
        QVERIFY2(capacity <= std::max(2 * size + 64, kQtChunk),
                 qPrintable(QStringLiteral("%1 bytes read in an array of %2").arg(size).arg(capacity)));
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialCommTcp::refusedConnectFailsOpen()
{
    quint16 port = 0;
    {
        QTcpServer gone;
        QVERIFY(gone.listen(QHostAddress::LocalHost, 0));
        port = gone.serverPort();
    }
    pointCom1At(port);
    SerialComm comm;
    configureAsLink(comm);
    QCOMPARE(comm.setPortOpen(true), err::DeviceUnavailable);
    QCOMPARE(comm.lastFailureReason(), QStringLiteral("connection refused"));
    QVERIFY(!comm.portOpen());
    QCOMPARE(comm.output(QByteArray("x")), err::PortNotOpen);
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialCommTcp::unansweredConnectTimesOutYielding()
{
    StalledListener listener;
    QVERIFY(listener.port() != 0);
    // The listener's queue takes one connection; the next connects are never answered.
    QTcpSocket first;
    first.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(first.waitForConnected(1000));
    QTcpSocket second;
    second.connectToHost(QHostAddress::LocalHost, listener.port());
    second.waitForConnected(200);
    pointCom1At(listener.port());

    SerialComm comm;
    configureAsLink(comm);
    int ticks = 0;
    QTimer timer;
    connect(&timer, &QTimer::timeout, [&] { ++ticks; });
    timer.start(10);
    QElapsedTimer clock;
    clock.start();
    const int code = comm.setPortOpen(true);
    const qint64 took = clock.elapsed();
    QCOMPARE(code, err::DeviceUnavailable);
    QCOMPARE(comm.lastFailureReason(), QStringLiteral("no connection within 3 s"));
    QVERIFY2(took >= 2900 && took < 6000, qPrintable(QString::number(took)));
    // The window's timers ran during the wait.
    QVERIFY2(ticks > int(took / 10) / 2, qPrintable(QString::number(ticks)));
}

void TestSerialCommTcp::peerEndingIsADeviceFailure_data()
{
    QTest::addColumn<bool>("reset");
    QTest::addColumn<QString>("reason");
    QTest::newRow("the peer closes") << false << QStringLiteral("the peer closed the connection");
    // A printer that restarts, or a program killed on the other side: Qt tells it as a close.
    QTest::newRow("the peer resets") << true << QStringLiteral("the peer reset the connection");
}

void TestSerialCommTcp::peerEndingIsADeviceFailure()
{
    QFETCH(bool, reset);
    QFETCH(QString, reason);
    QTcpServer server;
    SerialComm comm;
    QSignalSpy events(&comm, &SerialComm::OnComm);
    QTcpSocket* peer = nullptr;
    connectThrough(server, comm, &peer);
    QVERIFY(peer != nullptr);
    peer->write("last");
    peer->flush();
    QTRY_VERIFY(!events.isEmpty());
    events.clear();
    if (reset) {
        // No lingering: the close sends a reset instead of the orderly end.
        const linger now{1, 0};
        QCOMPARE(
            ::setsockopt(static_cast<int>(peer->socketDescriptor()), SOL_SOCKET, SO_LINGER, &now, sizeof now),
            0);
    }
    peer->close();
    // The bytes before the end stay readable; then every operation gives the failure, once.
    QTRY_VERIFY(!comm.portOpen());
    QTRY_VERIFY(!events.isEmpty());
    QByteArray got;
    QByteArray one;
    while (comm.input(&one) == 0 && !one.isEmpty())
        got += one;
    QCOMPARE(got, QByteArray("last"));
    QCOMPARE(comm.output(QByteArray("x")), err::ReadFailed);
    QCOMPARE(comm.lastFailureReason(), reason);
    QCOMPARE(comm.setPortOpen(false), err::ReadFailed);
    QCOMPARE(comm.setPortOpen(false), 0);
}

void TestSerialCommTcp::stalledPeerIsAWriteTimeout()
{
    StalledListener listener;
    QVERIFY(listener.port() != 0);
    pointCom1At(listener.port());
    SerialComm comm;
    configureAsLink(comm);
    QCOMPARE(comm.setPortOpen(true), 0);
    // The peer takes nothing: the kernel's buffers fill, then the write waits, bounded.
    QCOMPARE(comm.output(QByteArray(64 * 1024 * 1024, 's')), err::WriteTimeout);
    QVERIFY(comm.portOpen());
    QVERIFY(comm.lastFailureReason().startsWith(QStringLiteral("the line took no byte for")));
    // The close cannot send what is queued: it says so, within its bound, and the port is closed.
    QCOMPARE(comm.setPortOpen(false), err::WriteTimeout);
    QVERIFY(!comm.portOpen());
    QCOMPARE(comm.setPortOpen(false), 0);
}

QTEST_GUILESS_MAIN(TestSerialCommTcp)
#include "tst_serialcommtcp.moc"
