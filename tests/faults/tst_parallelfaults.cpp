// "LPT1" behind a FIFO whose reader stops reading or goes away in the middle of a send, and behind
// /dev/full: the write waits a bounded time while the window goes on running its events, and the failure
// reaches AbortOnTransferError, which ends the program.

// platform
#include "platform/errorcodes.h"

// faults
#include "faults/fifodevice.h"

// support
#include "support/programrig.h"

// Qt
#include <QSignalSpy>

using namespace qv;

class TestParallelFaults : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void failureEndsTheProgram_data();
    void failureEndsTheProgram();
};

void TestParallelFaults::initTestCase()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void TestParallelFaults::failureEndsTheProgram_data()
{
    QTest::addColumn<QString>("device"); // "stops", "goes away", "full FIFO" or "/dev/full"
    QTest::addColumn<QString>("way");    // "send" or "feed"
    QTest::addColumn<bool>("keepOpen");
    QTest::addColumn<int>("code");

    QTest::newRow("send, reader stops") << "stops"
                                        << "send" << false << err::WriteTimeout;
    QTest::newRow("send in keep-open mode, reader stops") << "stops"
                                                          << "send" << true << err::WriteTimeout;
    QTest::newRow("send, reader goes away") << "goes away"
                                            << "send" << false << err::DeviceIo;
    QTest::newRow("feed into a full FIFO") << "full FIFO"
                                           << "feed" << false << err::WriteTimeout;
    QTest::newRow("feed in keep-open mode into a full FIFO") << "full FIFO"
                                                             << "feed" << true << err::WriteTimeout;
    QTest::newRow("/dev/full, send in keep-open mode") << "/dev/full"
                                                       << "send" << true << err::DiskFull;
    QTest::newRow("/dev/full, feed") << "/dev/full"
                                     << "feed" << false << err::DiskFull;
    QTest::newRow("/dev/full, feed in keep-open mode") << "/dev/full"
                                                       << "feed" << true << err::DiskFull;
}

void TestParallelFaults::failureEndsTheProgram()
{
    QFETCH(QString, device);
    QFETCH(QString, way);
    QFETCH(bool, keepOpen);
    QFETCH(int, code);

    ProgramRig rig;
    QVERIFY(rig.isValid());
    const bool full = device == QLatin1String("/dev/full");
    FifoDevice fifo(rig.filePath(QStringLiteral("lpt1.fifo")));
    if (!full)
        QVERIFY(fifo.isValid());
    qputenv("QUORVANE_LPT1", full ? QByteArray("/dev/full") : QFile::encodeName(fifo.path()));
    // LPT1, the default line settings; keep-open or not.
    QVERIFY(rig.writeSettings(keepOpen ? "2512001" : "2512000"));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.state().linkOpen, keepOpen ? 1 : 0);

    QSignalSpy unload(&w, &FrmSerial::Unload);
    // The window's timers run while a write waits: the window is not hung.
    int ticksBeforeUnload = 0;
    QTimer ticker;
    connect(&ticker, &QTimer::timeout, this, [&] {
        if (!w.unloaded())
            ++ticksBeforeUnload;
    });
    const bool stalls = device == QLatin1String("stops") || device == QLatin1String("full FIFO");

    const auto scenario = [&] {
        if (device == QLatin1String("stops"))
            fifo.readUpTo(1000, false);
        else if (device == QLatin1String("goes away"))
            fifo.readUpTo(1000, true);
        else if (device == QLatin1String("full FIFO"))
            QVERIFY(fifo.fill() > 0);
        rig.markFault();
        ticker.start(50);
        if (way == QLatin1String("send"))
            rig.clickPrinting(QStringLiteral("5a ").repeated(20000));
        else
            rig.clickFeeding();
    };
    // The device file gives up on a device that takes nothing for two seconds.
    QCOMPARE(rig.runToEnd(scenario, 10000), 0);
    ticker.stop();
    qInfo("ended %lld ms after the start of the transfer, %d timer ticks", rig.msSinceFault(),
          ticksBeforeUnload);

    QVERIFY(w.unloaded());
    QVERIFY(!w.isVisible());
    QCOMPARE(unload.size(), 1);
    QVERIFY2(rig.dialogs().records.size() == 1, qPrintable(rig.shown()));
    QCOMPARE(ProgramRig::abortCode(rig.dialogs().records.first().text), code);
    if (stalls)
        QVERIFY2(ticksBeforeUnload >= 5, qPrintable(QString::number(ticksBeforeUnload)));
    if (device == QLatin1String("stops") || device == QLatin1String("goes away"))
        QVERIFY(fifo.bytesRead() >= 1000);
}

QTEST_MAIN(TestParallelFaults)
#include "tst_parallelfaults.moc"
