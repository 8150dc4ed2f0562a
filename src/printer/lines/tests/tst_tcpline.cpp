// The printer's TCP line as a network printer's socket: an answer goes on the wire when the printer gives
// it. A connection that held a short write back until the client acknowledged the one before (Nagle's rule
// meeting a delayed acknowledgement) answered a second status request in the same packet some 40 ms late.

// printer
#include "printer/lines/tcpline.h"

// support
#include "support/tcpnodelay.h"

// Qt
#include <QTcpSocket>
#include <QtTest>

using qv::printer::TcpLine;

class TestTcpLine : public QObject
{
    Q_OBJECT
private slots:
    void acceptedConnectionSendsEachAnswerAtOnce();
    void countsEveryConnectionItAccepts();
};

void TestTcpLine::acceptedConnectionSendsEachAnswerAtOnce()
{
    TcpLine line;
    QString error;
    QVERIFY2(line.listen(QStringLiteral("127.0.0.1:0"), &error), qPrintable(error));
    QTcpSocket client;
    client.connectToHost(QHostAddress::LocalHost, line.port());
    QVERIFY(client.waitForConnected(5000));
    // The line's own end of the connection, once it has taken it from the kernel's queue.
    QTRY_VERIFY(qv::test::noDelayOf(line.port(), 0).has_value());
    QCOMPARE(qv::test::noDelayOf(line.port(), 0), std::optional<bool>(true));
}

// The count is of clients accepted, not of jobs printed: one that waits its turn behind the active one is
// counted as soon as the line has taken it, and one that leaves without a byte was a connection all the same.
void TestTcpLine::countsEveryConnectionItAccepts()
{
    TcpLine line;
    QString error;
    QVERIFY2(line.listen(QStringLiteral("127.0.0.1:0"), &error), qPrintable(error));
    QSignalSpy connected(&line, &TcpLine::connected);
    QCOMPARE(line.connections(), 0);
    QTcpSocket active;
    QTcpSocket waiting;
    for (QTcpSocket* client : {&active, &waiting}) {
        client->connectToHost(QHostAddress::LocalHost, line.port());
        QVERIFY(client->waitForConnected(5000));
    }
    QTRY_COMPARE(line.connections(), 2);
    QCOMPARE(connected.size(), 2);
    QSignalSpy ended(&line, &TcpLine::ended);
    active.disconnectFromHost();
    waiting.disconnectFromHost();
    QTRY_COMPARE(ended.size(), 2);
    QCOMPARE(line.connections(), 2);
}

QTEST_GUILESS_MAIN(TestTcpLine)
#include "tst_tcpline.moc"
