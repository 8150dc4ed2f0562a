// One port as both programs use it: COM1 over a pseudo-terminal and LPT1 over a file, each open, write, read
// and close logged once; a failure told in one line that leaves nothing open; and a received byte logged
// when it comes off the line, not when a reader takes it.

// platform
#include "platform/comm/devicefile.h"
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// port
#include "port/port.h"
#include "port/tests/stderrcapture.h"
#include "port/trafficlog.h"

// support
#include "support/scratch.h"
#include "support/testpty.h"

// Qt
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

// std
#include <memory>

using qv::DeviceFile;
using qv::Port;
using qv::SerialComm;
using qv::TrafficLog;
namespace err = qv::err;

namespace
{

// The log's lines without their time stamps.
QStringList logLines(TrafficLog& log, const QString& path)
{
    // The file is read below through a handle of its own, so what the log still holds has to reach
    // the disk first.
    log.flush();
    QFile file(path);
    // A marker instead of an empty list, so that a missing log cannot pass for one with no lines.
    if (!file.open(QIODevice::ReadOnly))
        return {QStringLiteral("(no log)")};
    QStringList lines;
    // The stamp is the first field up to a space: "<stamp> COM1 open /dev/pts/3" becomes "COM1
    // open /dev/pts/3".
    for (const QString& line : QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts))
        lines << line.section(QLatin1Char(' '), 1);
    return lines;
}

} // namespace

// Each test gets a new scratch folder, log and port from init(). The port works on the comm and
// file objects held here, so a test can look at them directly to see what the port left open.
class TestPort : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void serialPortLogsEachStepOnce();
    void parallelPortWritesAndLogsItsWrites();
    void failedOpenIsToldOnceAndLeavesNothingOpen_data();
    void failedOpenIsToldOnceAndLeavesNothingOpen();
    void receivedByteIsStampedWhenItComesOffTheLine();

private:
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<TrafficLog> log_;
    QString logPath_;
    std::unique_ptr<SerialComm> comm_;
    // Null as long as no parallel port is open: opening LPT1 fills it through the reference the
    // port was given, and closing empties it again.
    std::unique_ptr<DeviceFile> file_;
    std::unique_ptr<Port> port_;
};

void TestPort::init()
{
    scratch_ = std::make_unique<Scratch>();
    // A test that wants a working port has to point it somewhere itself before it opens it.
    scratch_->portsNowhere();
    logPath_ = scratch_->filePath(QStringLiteral("traffic.log"));
    QString error;
    log_ = TrafficLog::open(logPath_, &error);
    QVERIFY2(log_, qPrintable(error));
    comm_ = std::make_unique<SerialComm>();
    // file_ is still empty here. The port gets the pointer itself by reference, not a device.
    port_ = std::make_unique<Port>(*comm_, file_);
    port_->setTrafficLog(log_.get());
}

// Takes things down against the order of init(): the port lets go of the log, then goes before the
// comm and file objects it refers to, and the scratch folder goes last because the log lives in
// it.
void TestPort::cleanup()
{
    port_->setTrafficLog(nullptr);
    port_.reset();
    comm_.reset();
    file_.reset();
    log_.reset();
    scratch_.reset();
}

void TestPort::serialPortLogsEachStepOnce()
{
    qv::test::TestPty pty;
    QVERIFY(pty.ok());
    pty.pointCom1Here();
    port_->setName(QStringLiteral("COM1"));
    QCOMPARE(port_->open(QStringLiteral("9600,N,8,1"), 0, 0), err::Ok);
    QCOMPARE(port_->write(QByteArray("\x1b@")), err::Ok);
    // Waiting for the two bytes at the far end puts the write ahead of the answer, so the order of
    // the log lines is fixed.
    QCOMPARE(pty.receive(2), QByteArray("\x1b@"));
    pty.send(QByteArray("ok"));
    QByteArray got;
    // Gathers what every call takes, because the two bytes may come in separate reads and
    // QTRY_COMPARE evaluates its expression several times. A plain take() would lose the first
    // part on the next try.
    const auto takeAll = [&] {
        QByteArray more;
        if (port_->take(&more) == err::Ok)
            got += more;
        return got;
    };
    QTRY_COMPARE(takeAll(), QByteArray("ok"));
    QCOMPARE(port_->close(), err::Ok);
    const QStringList lines = logLines(*log_, logPath_);
    // Open, write, read and close, one line each. The polls above that found nothing must not have
    // left lines of their own.
    QCOMPARE(lines.size(), 4);
    QCOMPARE(lines[0], QStringLiteral("COM1 open ") + pty.path());
    // The distance after the plus sign depends on the machine's speed, so any number will do. The
    // two spaces end the hex part, so no further byte can hide behind 40.
    QVERIFY2(lines[1].contains(QRegularExpression(QStringLiteral("^COM1 > \\+\\d+ 1b 40  "))),
             qPrintable(lines.join('\n')));
    QVERIFY2(lines[2].contains(QRegularExpression(QStringLiteral("^COM1 < \\+\\d+ 6f 6b  "))),
             qPrintable(lines.join('\n')));
    QCOMPARE(lines[3], QStringLiteral("COM1 close ") + pty.path());
    // A serial port goes through comm_ alone and never makes a device file.
    QVERIFY(!file_);
}

void TestPort::parallelPortWritesAndLogsItsWrites()
{
    const QString out = scratch_->filePath(QStringLiteral("lpt1.out"));
    // The variable has to be set before open(), which takes the target from it.
    qputenv("QUORVANE_LPT1", QFile::encodeName(out));
    port_->setName(QStringLiteral("LPT1"));
    QVERIFY(port_->parallel());
    QCOMPARE(port_->open(QString(), 0, 0), err::Ok);
    QVERIFY(file_ && file_->isOpen());
    QCOMPARE(port_->write(QByteArray("\x1b@Hi")), err::Ok);
    // LPT1 only writes: its reads find nothing, and that is no failure.
    QByteArray got("stale");
    QCOMPARE(port_->take(&got), err::Ok);
    // The old content must be gone too: a take that finds nothing empties the array instead of
    // leaving it alone.
    QVERIFY(got.isEmpty());
    QCOMPARE(port_->close(), err::Ok);
    QVERIFY(!file_);
    QFile file(out);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), QByteArray("\x1b@Hi"));
    const QStringList lines = logLines(*log_, logPath_);
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("LPT1 open ") + out);
    QVERIFY(lines[1].startsWith(QStringLiteral("LPT1 > +")));
    // ESC (1b) is not printable and shows as a dot in the text column, while @, H and i stand as
    // themselves.
    QVERIFY(lines[1].endsWith(QStringLiteral("1b 40 48 69  |.@Hi|")));
    QCOMPARE(lines[2], QStringLiteral("LPT1 close ") + out);
}

void TestPort::failedOpenIsToldOnceAndLeavesNothingOpen_data()
{
    QTest::addColumn<QString>("name");
    QTest::newRow("COM1") << QStringLiteral("COM1");
    QTest::newRow("LPT1") << QStringLiteral("LPT1");
}

void TestPort::failedOpenIsToldOnceAndLeavesNothingOpen()
{
    QFETCH(QString, name);
    // The ports point into a folder that does not exist.
    port_->setName(name);
    // Asked before the open, so the expected line is built from the target and not from the
    // failure text it is compared with.
    const QString target = port_->target();
    // Its destructor gives stderr back, also when a check below leaves the test early.
    StderrCapture capture;
    QVERIFY(port_->open(QStringLiteral("9600,N,8,1"), 0, 0) != err::Ok);
    const QString told = capture.text();
    const QString line = name + QStringLiteral(" (") + target + QStringLiteral("): ");
    QVERIFY2(port_->failure().startsWith(line), qPrintable(port_->failure()));
    // The whole of stderr is compared, not searched, so a second line about the same failure would
    // fail the test.
    QCOMPARE(told, QStringLiteral("quorvane: ") + port_->failure() + QLatin1Char('\n'));
    // One log line again, with no "open" line for a port that never opened.
    QCOMPARE(logLines(*log_, logPath_), QStringList{QStringLiteral("failure ") + port_->failure()});
    QVERIFY(!file_);
    QVERIFY(!comm_->portOpen());
}

void TestPort::receivedByteIsStampedWhenItComesOffTheLine()
{
    qv::test::TestPty pty(qv::test::TestPty::NonBlockingMaster);
    QVERIFY(pty.ok());
    pty.pointCom1Here();
    port_->setName(QStringLiteral("COM1"));
    QCOMPARE(port_->open(QStringLiteral("9600,N,8,1"), 0, 0), err::Ok);
    // DLE EOT 1, a status request; the single byte sent back below is its answer.
    QCOMPARE(port_->write(QByteArray("\x10\x04\x01", 3)), err::Ok);
    QCOMPARE(pty.receive(3), QByteArray("\x10\x04\x01", 3));
    QTest::qWait(100);
    pty.send(QByteArray("\x12"));
    // The reader comes to the answer only 400 ms later.
    QTest::qWait(400);
    QByteArray got;
    // The first take has to find the byte at once: it was read off the line during the wait, while
    // the event loop ran.
    QCOMPARE(port_->take(&got), err::Ok);
    QCOMPARE(got, QByteArray("\x12"));
    const QStringList lines = logLines(*log_, logPath_);
    const QRegularExpressionMatch answer =
        QRegularExpression(QStringLiteral("^COM1 < \\+(\\d+) 12  ")).match(lines.value(2));
    QVERIFY2(answer.hasMatch(), qPrintable(lines.join('\n')));
    const int gap = answer.captured(1).toInt();
    // The answer left about 100 ms after the request. A stamp made in take() would show about 500,
    // so anything from 400 up means the reader's time was logged; the 10 ms below 100 allow for
    // timer slack.
    QVERIFY2(gap >= 90 && gap < 400, qPrintable(lines.join('\n')));
}

QTEST_GUILESS_MAIN(TestPort)
#include "tst_port.moc"
