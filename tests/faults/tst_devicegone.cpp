// The serial device vanishes (the far end of the pseudo-terminal closes) at every moment a bench user meets:
// while keep-open mode idles, in a burst of received bytes, during a send, while a write waits for the line
// and during a feed; or the far end only stops taking bytes. Each ends in the one message of
// AbortOnTransferError, the unload handling once and the end of the program, and the failed port raises no
// stream of further events.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// faults
#include "faults/farend.h"

// support
#include "support/programrig.h"

// Qt
#include <QSignalSpy>

using namespace qv;

class TestDeviceGone : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void vanishes_data();
    void vanishes();
};

void TestDeviceGone::initTestCase()
{
    // The program ends as main() ends it: with its last window.
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void TestDeviceGone::vanishes_data()
{
    QTest::addColumn<QString>("when");
    QTest::addColumn<bool>("keepOpen");
    QTest::newRow("keep-open mode idles") << "idle" << true;
    QTest::newRow("burst of received bytes") << "burst" << true;
    QTest::newRow("send, link per send") << "send" << false;
    QTest::newRow("send in keep-open mode") << "send" << true;
    // The far end stops reading: a write waits for the line, and the device goes meanwhile.
    QTest::newRow("send, while a write waits for the line") << "stuck send" << false;
    QTest::newRow("feed, while its close drains the line") << "feed" << false;
    // The feed's write and the failure meet in one pass of the event loop.
    QTest::newRow("feed in keep-open mode as the device vanishes") << "feed at once" << true;
    // Not gone, only stuck: the far end takes nothing more. The write gives up after its bounded wait.
    QTest::newRow("send, the far end stops reading for good") << "stalled send" << false;
}

void TestDeviceGone::vanishes()
{
    QFETCH(QString, when);
    QFETCH(bool, keepOpen);

    FarEnd far;
    QVERIFY(far.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(far.path()));
    ProgramRig rig;
    QVERIFY(rig.isValid());
    // COM1, 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control; keep-open or not.
    QVERIFY(rig.writeSettings(keepOpen ? "0512001" : "0512000"));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.state().linkOpen, keepOpen ? 1 : 0);

    QSignalSpy unload(&w, &FrmSerial::Unload);
    QSignalSpy events(w.MSComm1, &SerialComm::OnComm);
    qsizetype eventsAtUnload = -1;
    qint64 faultToUnload = -1;
    connect(&w, &FrmSerial::Unload, this, [&] {
        eventsAtUnload = events.size();
        faultToUnload = rig.msSinceFault();
    });

    QTimer watch; // runs inside the receive loop's yields
    std::function<void()> scenario;
    if (when == QLatin1String("idle")) {
        scenario = [&] {
            rig.markFault();
            far.vanish();
        };
    } else if (when == QLatin1String("burst")) {
        connect(&watch, &QTimer::timeout, this, [&] {
            if (w.InputTextBox->textLength() > 20000)
                far.stopStream();
            if (far.vanished() && rig.msSinceFault() < 0)
                rig.markFault();
        });
        scenario = [&] {
            watch.start(5);
            far.streamThenVanish(QByteArray(512, 'f'));
        };
    } else if (when == QLatin1String("send")) {
        far.startDraining();
        rig.atProgress(30, [&] {
            rig.markFault();
            far.vanish();
        });
        scenario = [&] { rig.clickPrinting(QStringLiteral("5a ").repeated(2000)); };
    } else if (when == QLatin1String("feed at once")) {
        scenario = [&] {
            rig.markFault();
            far.vanish();
            rig.clickFeeding();
        };
    } else {
        scenario = [&] {
            QVERIFY(far.stopReadingAndFill() > 0);
            if (when == QLatin1String("stalled send")) {
                rig.markFault();
                rig.clickPrinting(QStringLiteral("5a ").repeated(2000));
                return;
            }
            // The device goes 150 ms after the program opened it, while its write or close waits on the full
            // line: counted from the click, a loaded machine could let it go before the open.
            connect(&watch, &QTimer::timeout, this, [&] {
                if (!w.MSComm1->portOpen() || far.vanished() || rig.msSinceFault() >= 0)
                    return;
                rig.markFault();
                far.vanishAfter(150);
            });
            watch.start(5);
            if (when == QLatin1String("feed"))
                rig.clickFeeding();
            else
                rig.clickPrinting(QStringLiteral("5a ").repeated(2000));
        };
    }

    // At 9600 baud a line that takes nothing is given up after four buffers' worth of line time and two
    // seconds: about four seconds.
    const bool stalled = when == QLatin1String("stalled send");
    QCOMPARE(rig.runToEnd(scenario, stalled ? 10000 : 5000), 0);
    watch.stop();

    QCOMPARE(far.vanished(), !stalled);
    QVERIFY(w.unloaded());
    QVERIFY(!w.isVisible());
    QCOMPARE(unload.size(), 1);
    QVERIFY2(rig.dialogs().records.size() == 1, qPrintable(rig.shown()));
    const ScriptedDialogs::Record& box = rig.dialogs().records.first();
    const int code = ProgramRig::abortCode(box.text);
    const QList<int> deviceFailures =
        stalled ? QList<int>{err::WriteTimeout}
                : QList<int>{err::DeviceIo, err::DeviceUnavailable, err::ReadFailed, err::WriteFailed};
    QVERIFY2(deviceFailures.contains(code), qPrintable(rig.shown()));
    qInfo("code %d, device gone to unload: %lld ms", code, faultToUnload);
    QCOMPARE(box.title, QString());
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);

    // No error loop: the failed port is closed and stays quiet.
    QTest::qWait(300);
    // A stuck line is still open: the program ends with it.
    QCOMPARE(w.MSComm1->portOpen(), stalled);
    const qsizetype later = events.size() - eventsAtUnload;
    QVERIFY2(later <= 5, qPrintable(QStringLiteral("%1 events after the unload").arg(later)));
}

QTEST_MAIN(TestDeviceGone)
#include "tst_devicegone.moc"
