// The window closed from inside every yield: the send's walk, the write that waits for a stalled device, the
// receive loop in a burst, and the modal boxes of nested handlers (their own event loops run the close, as
// a real box does). The unload handling runs once, no handler touches the window after it, and the program
// ends.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/errorcodes.h"

// support
#include "support/programrig.h"
#include "support/stalledlistener.h"

// faults
#include "faults/farend.h"
#include "faults/fifodevice.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QThread>

// system
#include <sys/stat.h>

using namespace qv;

namespace
{

// What a modal box's own event loop does while it is open.
void spin(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        QThread::usleep(500);
    }
}

const QString kQuoteBox = QStringLiteral("\" 를 보내시려면 22를 적으세요.\r\n예) \"12\" --> 22 \"12\" 22");
const QString kOpenBox = QStringLiteral("COM1 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오.");
const QString kRefusalBox = QStringLiteral("현재 설정되지 않습니다. ");
const QString kQuestion = QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?");

} // namespace

class TestCloseInYield : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void closedInside_data();
    void closedInside();
    void closedWhileTheStartUpOpenWaits();
};

void TestCloseInYield::initTestCase()
{
    QVERIFY(QApplication::quitOnLastWindowClosed());
}

void TestCloseInYield::closedInside_data()
{
    QTest::addColumn<QString>("where");
    QTest::addColumn<QByteArray>("settings"); // Serial.cfg
    QTest::addColumn<QStringList>("boxes");   // every text shown, in order

    QTest::newRow("the walk's yield, keep-open mode") << "walk" << QByteArray("0512001") << QStringList();
    QTest::newRow("the walk's yield, LPT1") << "walk" << QByteArray("2512000") << QStringList();
    QTest::newRow("the wait of a write to a stalled LPT1")
        << "stalled LPT1" << QByteArray("2512000") << QStringList();
    QTest::newRow("the wait of a write to a stuck COM1")
        << "stuck COM1" << QByteArray("0512000") << QStringList();
    // The window goes while the open waits for a reader: a message for a window that has gone is not shown.
    for (const char* way : {"Printing", "Feeding"})
        QTest::addRow("the wait of an LPT1 open for a reader, %s", way)
            << QStringLiteral("open wait %1").arg(QLatin1String(way)) << QByteArray("2512000")
            << QStringList();
    // Keep-open mode whose port never opened is no changed setting: nothing is asked, nothing stored.
    QTest::newRow("the wait of an LPT1 open for a reader, Check1")
        << "open wait Check1" << QByteArray("2512000") << QStringList();
    for (const char* way : {"Printing", "Feeding", "Check1"})
        QTest::addRow("the wait of a COM1 connect to the network, %s", way)
            << QStringLiteral("connect wait %1").arg(QLatin1String(way)) << QByteArray("0512000")
            << QStringList();
    QTest::newRow("the receive loop's yield in a burst") << "burst" << QByteArray("0912001") << QStringList();
    QTest::newRow("the unclosed-quote box") << "quote box" << QByteArray("0512000") << QStringList{kQuoteBox};
    QTest::newRow("the unclosed-quote box in keep-open mode, bytes arriving")
        << "quote box" << QByteArray("0512001") << QStringList{kQuoteBox};
    for (const char* way : {"Printing", "Feeding", "Test"})
        QTest::addRow("the open failure box of %s", way)
            << QStringLiteral("open box %1").arg(QLatin1String(way)) << QByteArray("0512000")
            << QStringList{kOpenBox};
    // Check1 is still ticked while the box is open, but its port never opened: nothing to store.
    QTest::newRow("the open failure box of Check1")
        << "open box Check1" << QByteArray("0512000") << QStringList{kOpenBox};
    QTest::newRow("the flow-control refusal box")
        << "refusal box" << QByteArray("0512000") << QStringList{kRefusalBox};
    QTest::newRow("the abort box") << "abort box" << QByteArray("2512000")
                                   << QStringList{WindowTexts::abortMessage(err::DiskFull)};
    QTest::newRow("the unload question") << "question" << QByteArray("0512000") << QStringList{kQuestion};
}

void TestCloseInYield::closedInside()
{
    QFETCH(QString, where);
    QFETCH(QByteArray, settings);
    QFETCH(QStringList, boxes);

    FarEnd far;
    QVERIFY(far.isValid());
    ProgramRig rig;
    QVERIFY(rig.isValid());
    FifoDevice fifo(rig.filePath(QStringLiteral("lpt1.fifo")));
    QString com1 = far.path();
    QString lpt1 = rig.filePath(QStringLiteral("lpt1.out"));
    if (where.startsWith(QLatin1String("open box")))
        com1 = rig.filePath(QStringLiteral("no-such-tty"));
    if (where == QLatin1String("stalled LPT1")) {
        QVERIFY(fifo.isValid());
        lpt1 = fifo.path();
    }
    if (where == QLatin1String("abort box"))
        lpt1 = QStringLiteral("/dev/full");
    if (where.startsWith(QLatin1String("open wait"))) {
        lpt1 = rig.filePath(QStringLiteral("unread.fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(lpt1).constData(), 0600) == 0);
    }
    // A listener whose queue two connections fill: the program's connect is never answered.
    test::StalledListener listener;
    QTcpSocket queued[2];
    if (where.startsWith(QLatin1String("connect wait"))) {
        QVERIFY(listener.port() != 0);
        for (QTcpSocket& socket : queued)
            socket.connectToHost(QHostAddress::LocalHost, listener.port());
        QVERIFY(queued[0].waitForConnected(1000));
        queued[1].waitForConnected(200);
        com1 = QStringLiteral("tcp://127.0.0.1:%1").arg(listener.port());
    }
    qputenv("QUORVANE_COM1", QFile::encodeName(com1));
    qputenv("QUORVANE_LPT1", QFile::encodeName(lpt1));
    QVERIFY(rig.writeSettings(settings));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.state().linkOpen, settings.endsWith('1') ? 1 : 0);
    far.startDraining();

    QSignalSpy unload(&w, &FrmSerial::Unload);
    qint64 paneAtUnload = -1;
    connect(&w, &FrmSerial::Unload, this, [&] { paneAtUnload = w.InputTextBox->textLength(); });
    const auto closeOn = [&](const QString& text, std::function<void()> inside) {
        rig.dialogs().onShow = [&w, text, inside](const ScriptedDialogs::Record& r) {
            if (r.text != text)
                return;
            spin(50);
            if (inside)
                inside();
            w.close();
            spin(100);
        };
    };

    QTimer watch;
    std::function<void()> scenario;
    const QString longScript = QStringLiteral("5a ").repeated(20000);
    if (where == QLatin1String("walk")) {
        rig.atProgress(4, [&] { w.close(); });
        scenario = [&] { rig.clickPrinting(QStringLiteral("11 22 33 44")); };
    } else if (where == QLatin1String("stalled LPT1") || where == QLatin1String("stuck COM1")) {
        scenario = [&] {
            if (where == QLatin1String("stalled LPT1"))
                QVERIFY(fifo.fill() > 0);
            else
                QVERIFY(far.stopReadingAndFill() > 0);
            QTimer::singleShot(300, &w, [&] { w.close(); });
            rig.clickPrinting(longScript);
        };
    } else if (where == QLatin1String("burst")) {
        connect(&watch, &QTimer::timeout, this, [&] {
            if (w.InputTextBox->textLength() > 20000)
                w.close();
        });
        scenario = [&] {
            watch.start(5);
            far.stream(QByteArray(512, 'b'));
        };
    } else if (where == QLatin1String("quote box")) {
        // In keep-open mode, bytes arrive and are dumped while the box is open; after the close none are.
        closeOn(kQuoteBox, [&] {
            if (w.Check1->isChecked()) {
                far.send(QByteArray(2000, 'q'));
                QTRY_VERIFY(w.InputTextBox->textLength() > 0);
                spin(100);
                far.send(QByteArray(2000, 'r'));
            }
        });
        scenario = [&] { rig.clickPrinting(QStringLiteral("12 \"AB")); };
    } else if (where.startsWith(QLatin1String("open box")) || where.startsWith(QLatin1String("open wait")) ||
               where.startsWith(QLatin1String("connect wait"))) {
        const QString way = where.section(QLatin1Char(' '), 2);
        const bool waits = !where.startsWith(QLatin1String("open box"));
        if (!waits)
            closeOn(kOpenBox, nullptr);
        scenario = [&w, &rig, way, waits] {
            if (waits)
                QTimer::singleShot(300, &w, [&w] { w.close(); });
            if (way == QLatin1String("Printing"))
                rig.clickPrinting(QStringLiteral("41 42"));
            else if (way == QLatin1String("Feeding"))
                rig.clickFeeding();
            else if (way == QLatin1String("Test"))
                w.mnuTEST[0]->trigger();
            else
                QTest::mouseClick(w.Check1, Qt::LeftButton);
        };
    } else if (where == QLatin1String("refusal box")) {
        closeOn(kRefusalBox, nullptr);
        scenario = [&] { w.Combo6->setFocus(Qt::TabFocusReason); };
    } else if (where == QLatin1String("abort box")) {
        closeOn(boxes.first(), nullptr);
        scenario = [&] { rig.clickPrinting(QStringLiteral("41 42 43")); };
    } else {
        // Asked again from inside the question: a second close and a late abort change nothing.
        closeOn(kQuestion, [&] { w.AbortOnTransferError(err::ReadFailed); });
        scenario = [&] {
            w.Combo2->setCurrentIndex(9);
            w.close();
        };
    }

    QCOMPARE(rig.runToEnd(scenario, 10000), 0);
    watch.stop();
    far.stopStream();

    QVERIFY(w.unloaded());
    QVERIFY(!w.isVisible());
    QCOMPARE(unload.size(), 1);
    QStringList shown;
    for (const ScriptedDialogs::Record& r : rig.dialogs().records)
        shown << r.text;
    QCOMPARE(shown, boxes);
    if (!boxes.contains(kQuestion)) {
        QFile cfg(rig.filePath(QStringLiteral("Serial.cfg")));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QCOMPARE(cfg.readAll(), settings);
    }
    // A link the window was waiting for is not kept by a window that has gone.
    if (where.startsWith(QLatin1String("connect wait")))
        QVERIFY(!w.MSComm1->portOpen());

    // Nothing was written into the window after the unload: no bytes dumped, no transfer lock undone.
    QTest::qWait(100);
    QCOMPARE(w.InputTextBox->textLength(), paneAtUnload);
    if (where == QLatin1String("burst") || (where == QLatin1String("quote box") && settings.endsWith('1')))
        QVERIFY(paneAtUnload > 0);
    if (where == QLatin1String("walk") || where == QLatin1String("quote box") ||
        where == QLatin1String("stalled LPT1") || where == QLatin1String("stuck COM1")) {
        QVERIFY(!w.cmdPrinting->isEnabled());
        QCOMPARE(w.cmdFeeding->text(), QStringLiteral("Stop"));
    }
    // The walk stopped in the yield after "11 2": the one byte went out, no other.
    if (where == QLatin1String("walk")) {
        QByteArray out;
        if (settings.startsWith('2')) {
            QFile file(lpt1);
            QVERIFY(file.open(QIODevice::ReadOnly));
            out = file.readAll();
        } else {
            far.drain();
            out = far.received;
        }
        QCOMPARE(out.toHex(' '), QByteArray("11"));
    }
}

// Keep-open mode restored at start-up on an LPT1 FIFO nobody reads: the open waits, and the window is closed
// meanwhile (a signal from the session), before it was ever shown. The start-up ends without a message and
// without showing the window, and the program can end at once.
void TestCloseInYield::closedWhileTheStartUpOpenWaits()
{
    ProgramRig rig;
    QVERIFY(rig.isValid());
    const QString fifo = rig.filePath(QStringLiteral("unread.fifo"));
    QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
    qputenv("QUORVANE_LPT1", QFile::encodeName(fifo));
    QVERIFY(rig.writeSettings("2512001"));
    rig.create();
    FrmSerial& w = rig.w();
    QSignalSpy unload(&w, &FrmSerial::Unload);
    QTimer::singleShot(300, &w, [&w] { w.close(); });
    rig.start();

    QVERIFY(w.unloaded());
    QCOMPARE(unload.size(), 1);
    QVERIFY(!w.isVisible());
    QVERIFY2(rig.dialogs().records.isEmpty(), qPrintable(rig.shown()));
    QCOMPARE(w.state().linkOpen, 0);
}

QTEST_MAIN(TestCloseInYield)
#include "tst_closeinyield.moc"
