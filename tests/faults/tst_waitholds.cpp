// Waits on the line that yield (a feed's write on a full queue, the drain at every close) hold the controls
// that could change or close the link: each of them tried from inside each wait changes nothing, the bytes
// go out in full once the line takes them again, and the controls come back as they were. The window closed
// inside each wait ends cleanly.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"

// send
#include "send/sender.h"

// faults
#include "faults/farend.h"

// support
#include "support/programrig.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QSignalSpy>

using namespace qv;

class TestWaitHolds : public QObject
{
    Q_OBJECT
private slots:
    void controlsHeldInsideTheWait_data();
    void controlsHeldInsideTheWait();
};

void TestWaitHolds::controlsHeldInsideTheWait_data()
{
    QTest::addColumn<QString>("wait");
    QTest::addColumn<QString>("control"); // tried from inside the wait; "window" closes the window

    // Serial.cfg "0512001": COM1 at the fifth baud rate (Comm Default would choose another), keep-open mode.
    const QStringList waits{QStringLiteral("feed write, keep-open"), QStringLiteral("feed close"),
                            QStringLiteral("send close"), QStringLiteral("Check1 close"),
                            QStringLiteral("Comm Default close")};
    const QStringList controls{QStringLiteral("Check1"),   QStringLiteral("Comm Default"),
                               QStringLiteral("Combo1"),   QStringLiteral("Combo2"),
                               QStringLiteral("Printing"), QStringLiteral("Feeding"),
                               QStringLiteral("Test"),     QStringLiteral("window")};
    for (const QString& wait : waits)
        for (const QString& control : controls)
            QTest::addRow("%s, %s", qPrintable(wait), qPrintable(control)) << wait << control;
}

void TestWaitHolds::controlsHeldInsideTheWait()
{
    QFETCH(QString, wait);
    QFETCH(QString, control);
    const bool keepOpen = wait != u"feed close" && wait != u"send close";

    FarEnd far;
    QVERIFY(far.isValid());
    ProgramRig rig;
    QVERIFY(rig.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(far.path()));
    QVERIFY(rig.writeSettings(keepOpen ? QByteArray("0512001") : QByteArray("0512000")));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.state().linkOpen, keepOpen ? 1 : 0);
    const int baudIndex = w.Combo2->currentIndex();
    w.OutputTextBox->setText(QStringLiteral("41"));

    // The far end takes nothing: the line is full, and in keep-open mode the send buffer too.
    const qsizetype filled = far.stopReadingAndFill();
    QVERIFY(filled > 0);
    QByteArray expected(filled, 'f');
    if (keepOpen) {
        QCOMPARE(w.MSComm1->output(QByteArray(512, 'x')), 0);
        expected += QByteArray(512, 'x');
    }
    if (wait.startsWith(u"feed"))
        expected += "\n\n";
    else if (wait == u"send close")
        expected += "A";

    QSignalSpy unload(&w, &FrmSerial::Unload);
    bool held = false;
    bool checkedBefore = false;
    QWidget* focusBefore = nullptr;
    QTimer watch;
    connect(&watch, &QTimer::timeout, this, [&] {
        // The hold is engaged: Comm Default and Feeding (Stop during a send) are both off only then.
        if (held || w.cmdCommDefault->isEnabled() || w.cmdFeeding->isEnabled())
            return;
        held = true;
        watch.stop();
        checkedBefore = w.Check1->isChecked();
        if (control == u"window") {
            w.close();
        } else if (control == u"Check1") {
            QTest::mouseClick(w.Check1, Qt::LeftButton);
        } else if (control == u"Comm Default") {
            QTest::mouseClick(w.cmdCommDefault, Qt::LeftButton);
        } else if (control == u"Combo1") {
            QTest::keyClick(w.Combo1, Qt::Key_Down);
        } else if (control == u"Combo2") {
            QTest::keyClick(w.Combo2, Qt::Key_Down);
        } else if (control == u"Printing") {
            QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
        } else if (control == u"Feeding") {
            QTest::mouseClick(w.cmdFeeding, Qt::LeftButton);
        } else if (control == u"Test") {
            w.mnuTEST[0]->trigger();
        }
        if (control != u"window") {
            // Nothing of the link or its settings changed, and no box came up.
            QCOMPARE(w.Check1->isChecked(), checkedBefore);
            QCOMPARE(w.Combo1->currentText(), QStringLiteral("COM1"));
            QCOMPARE(w.Combo2->currentIndex(), baudIndex);
            QCOMPARE(w.OutputTextBox->text(), QStringLiteral("41"));
            QCOMPARE(w.state().linkOpen, 1);
            QVERIFY2(rig.dialogs().records.isEmpty(), qPrintable(rig.shown()));
        }
        far.startDraining();
        far.drain();
    });
    watch.start(1);

    if (wait.startsWith(u"feed")) {
        rig.clickFeeding();
    } else if (wait == u"send close") {
        QTest::mouseClick(w.cmdPrinting, Qt::LeftButton);
    } else if (wait == u"Check1 close") {
        focusBefore = w.Check1;
        w.Check1->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(w.Check1, Qt::LeftButton);
    } else {
        // Comm Default itself gives the focus to the pane that had it last.
        focusBefore = w.OutputTextBox;
        w.cmdCommDefault->setFocus(Qt::MouseFocusReason);
        QTest::mouseClick(w.cmdCommDefault, Qt::LeftButton);
    }
    QVERIFY2(held, "the wait did not hold the controls");

    if (control == u"window") {
        // Only the unload's own question, when keep-open mode has just been left.
        const bool left = wait == u"Check1 close" || wait == u"Comm Default close";
        QCOMPARE(rig.dialogs().records.size(), left ? 1 : 0);
        if (left)
            QCOMPARE(rig.dialogs().records[0].text,
                     QStringLiteral("통신상태가 변경되었습니다. 저장하시겠습니까?"));
        QVERIFY(w.unloaded());
        QCOMPARE(unload.count(), 1);
        QVERIFY(!rig.program().sender().feedRunning());
        QVERIFY(!rig.program().sender().walkRunning());
        return;
    }
    QVERIFY2(rig.dialogs().records.isEmpty(), qPrintable(rig.shown()));
    // Every byte reached the line, in order, once it took them again.
    QTRY_COMPARE(far.received.size(), expected.size());
    QCOMPARE(far.received, expected);
    QVERIFY(!w.unloaded());
    QCOMPARE(unload.count(), 0);
    const bool stillOpen = wait == u"feed write, keep-open";
    QCOMPARE(w.Check1->isChecked(), stillOpen);
    QCOMPARE(w.state().linkOpen, stillOpen ? 1 : 0);
    // The controls are back: enabled, the lists only outside keep-open mode, the focus where it was.
    QVERIFY(w.Check1->isEnabled());
    QVERIFY(w.cmdCommDefault->isEnabled());
    QVERIFY(w.cmdPrinting->isEnabled());
    QVERIFY(w.cmdFeeding->isEnabled());
    QVERIFY(w.mnuTEST[0]->isEnabled());
    for (ComboList* list : w.settingLists())
        QCOMPARE(list->isEnabled(), !stillOpen);
    if (focusBefore != nullptr)
        QCOMPARE(QApplication::focusWidget(), focusBefore);
    QCOMPARE(w.Combo2->currentIndex(), wait == u"Comm Default close" ? 6 : baudIndex);
}

QTEST_MAIN(TestWaitHolds)
#include "tst_waitholds.moc"
