// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"

// link
#include "link/portlink.h"
#include "link/tests/portlinkrig.h"

// support
#include "support/scratch.h"
#include "support/testpty.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QHelpEvent>
#include <QSignalSpy>
#include <QTest>

// std
#include <memory>

// system
#include <sys/stat.h>

using qv::ScriptedDialogs;
using Pty = qv::test::TestPty;

namespace
{

// verifyLocked expects this background on a list that is locked while the link is held open; an
// unlocked list must be kBrightWhite.
const QColor kLightGreen(0, 255, 0);
const QColor kBrightWhite(255, 255, 255);

// Tests compare this text as a whole, port name included, so a change to the program's wording has
// to be made here as well.
QString openFailure(const QString& port)
{
    return port + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오.");
}

} // namespace

// Tests that need a device first point a QUORVANE_* variable at it, then call startLink, then tick
// Check1 or call the link directly. The outcome is read from linkOpen, the port objects, the state
// of the lists and the recorded dialogs.
class TestPortLink : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void tickingHoldsAFreePortOpen_data();
    void tickingHoldsAFreePortOpen();
    void tickingWithAMissingPortGivesOneMessage_data();
    void tickingWithAMissingPortGivesOneMessage();
    void parallelPortWritesAPlainFile();
    void openLinkWhileOpenChangesNothing();
    void closeLinkWhileClosedDoesNothing();
    void failedOpenOutsideKeepOpenLeavesCheck1Alone();
    void failingCloseInTheClickIsReported();
    void combo1TooltipNamesTargetsAndWhetherTheyAreThere();

private:
    // The link and its controls with the default settings of the start-up, shown or not.
    void startLink(bool show);
    void selectLists(const QList<int>& indices);
    void verifyLocked(bool locked);

    // Declared before rig_, so that even without cleanup() the rig would be destroyed first.
    std::unique_ptr<Scratch> scratch_;
    std::unique_ptr<PortLinkRig> rig_;
    // Not owned here; init() replaces it for each test.
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestPortLink::init()
{
    scratch_ = std::make_unique<Scratch>();
    QVERIFY(scratch_->isValid());
    // Nothing answers unless a test puts a device there.
    scratch_->portsNowhere();
    // startLink expects an empty record list, so no test may inherit the recorder that an earlier
    // one has filled.
    dialogs_ = &ScriptedDialogs::installNew();
}

void TestPortLink::cleanup()
{
    // The link can still hold a port open when a check has failed halfway, so it goes before the
    // folder that contains its files.
    rig_.reset();
    scratch_.reset();
}

// Devices must be set up before this call, because the port targets are taken while the rig is
// built. Pass true when the test needs keyboard focus or real clicks, false when setting the
// controls by code is enough.
void TestPortLink::startLink(bool show)
{
    rig_ = std::make_unique<PortLinkRig>();
    // Building the controls must not raise a message, otherwise the counts in the tests would
    // start from the wrong number.
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(rig_->Combo1->currentIndex(), 0);
    if (show) {
        rig_->window.show();
        rig_->window.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&rig_->window));
    }
}

// Entry i goes to list i, so a shorter list of indices leaves the remaining controls as they are,
// and one longer than settingLists() would index past its end.
void TestPortLink::selectLists(const QList<int>& indices)
{
    const auto lists = rig_->settingLists();
    for (qsizetype i = 0; i < indices.size(); ++i)
        lists[static_cast<std::size_t>(i)]->setCurrentIndex(indices[i]);
}

// Locking shows in two ways, the disabled state and the background, and both must agree for every
// list. A failed check ends only this helper, but the test still counts as failed.
void TestPortLink::verifyLocked(bool locked)
{
    for (qv::ComboList* list : rig_->settingLists()) {
        QVERIFY2(list->isEnabled() != locked, qPrintable(list->objectName()));
        QCOMPARE(list->backColor(), locked ? kLightGreen : kBrightWhite);
    }
}

void TestPortLink::tickingHoldsAFreePortOpen_data()
{
    QTest::addColumn<QList<int>>("lists"); // Combo1 ... Combo6
    QTest::addColumn<int>("commPort");
    QTest::addColumn<QString>("settings");

    // The indices give COM1, 9600, 8 data bits, parity N, 1 stop bit and the flow entry. The
    // settings string puts parity before the data bits, so entries 5, 1, 2, 0 become "9600,N,8,1".
    QTest::newRow("defaults") << QList<int>{0, 5, 1, 2, 0, 0} << 1 << "9600,N,8,1";
    QTest::newRow("other entries") << QList<int>{0, 9, 0, 1, 1, 0} << 1 << "115200,O,7,2";
    QTest::newRow("COM2, even") << QList<int>{1, 0, 1, 0, 0, 0} << 2 << "300,E,8,1";
    // The flow-control entry takes no part in the link.
    QTest::newRow("flow DTR/DSR") << QList<int>{0, 5, 1, 2, 0, 1} << 1 << "9600,N,8,1";
    QTest::newRow("flow Xon/Xoff") << QList<int>{0, 5, 1, 2, 0, 3} << 1 << "9600,N,8,1";
}

// A pseudo-terminal plays the serial device, so the link really opens a port and its properties
// can be read back.
void TestPortLink::tickingHoldsAFreePortOpen()
{
    QFETCH(QList<int>, lists);
    QFETCH(int, commPort);
    QFETCH(QString, settings);
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv(commPort == 1 ? "QUORVANE_COM1" : "QUORVANE_COM2", QFile::encodeName(pty.path()));

    startLink(true);
    PortLinkRig& w = *rig_;
    selectLists(lists);
    QTest::mouseClick(w.Check1, Qt::LeftButton);

    QVERIFY(w.Check1->isChecked());
    QCOMPARE(dialogs_->records.size(), 0);
    verifyLocked(true);
    QCOMPARE(w.linkOpen, 1);
    qv::SerialComm& comm = *w.MSComm1;
    QVERIFY(comm.portOpen());
    QCOMPARE(comm.commPort(), commPort);
    QCOMPARE(comm.settings(), settings);
    // Expected to be the same in all rows, including the two that pick another flow-control entry.
    QCOMPARE(comm.handshaking(), 0);
    QCOMPARE(comm.dtrEnable(), false);
    QCOMPARE(comm.rtsEnable(), false);
    QCOMPARE(comm.dispatch28(), false);
    QCOMPARE(comm.inBufferSize(), 1024);
    QCOMPARE(comm.inputLen(), 1);
    QCOMPARE(comm.inputMode(), 1);
    QCOMPARE(comm.nullDiscard(), false);
    QCOMPARE(comm.outBufferSize(), 512);
    QCOMPARE(comm.parityReplace(), QStringLiteral("?"));
    QCOMPARE(comm.rThreshold(), 1);
    QCOMPARE(comm.sThreshold(), 0);

    // Unticking leaves keep-open mode: lists unlocked, port closed.
    QTest::mouseClick(w.Check1, Qt::LeftButton);
    QVERIFY(!w.Check1->isChecked());
    verifyLocked(false);
    QCOMPARE(w.linkOpen, 0);
    // The control itself outlives the close; only its port is shut, so the reference taken above
    // can still be asked.
    QVERIFY(!comm.portOpen());
    QCOMPARE(dialogs_->records.size(), 0);
}

void TestPortLink::tickingWithAMissingPortGivesOneMessage_data()
{
    QTest::addColumn<int>("port"); // Combo1 index
    QTest::addColumn<QString>("device");

    // An empty device leaves the variable as init() set it, pointing at a path where nothing is.
    QTest::newRow("COM1 missing") << 0 << QString();
    QTest::newRow("COM2 missing") << 1 << QString();
    QTest::newRow("LPT1 in a missing folder") << 2 << QString();
    // Opening a FIFO for writing normally waits for a reader, so this row also shows that the
    // click returns with a failure instead of hanging.
    QTest::newRow("LPT1 FIFO without a reader") << 2 << "fifo";
    QTest::newRow("LPT1 is a folder") << 2 << "folder";
}

void TestPortLink::tickingWithAMissingPortGivesOneMessage()
{
    QFETCH(int, port);
    QFETCH(QString, device);
    if (device == QLatin1String("fifo")) {
        // The owner may read and write the FIFO, so the open cannot fail for lack of permission.
        QCOMPARE(::mkfifo(QFile::encodeName(scratch_->filePath(device)).constData(), 0600), 0);
        qputenv("QUORVANE_LPT1", QFile::encodeName(scratch_->filePath(device)));
    } else if (device == QLatin1String("folder")) {
        QVERIFY(QDir().mkdir(scratch_->filePath(device)));
        qputenv("QUORVANE_LPT1", QFile::encodeName(scratch_->filePath(device)));
    }

    startLink(true);
    PortLinkRig& w = *rig_;
    w.Combo1->setCurrentIndex(port);
    const QString portName = w.Combo1->currentText();
    // Attached after the start-up, so that it counts only the changes made by the click and its
    // consequences.
    QSignalSpy toggled(w.Check1, &QCheckBox::toggled);

    // While the message is up the lists are already locked and the box still ticked.
    bool lockedDuringMessage = false;
    bool tickedDuringMessage = false;
    // By the time mouseClick returns the failed open has been undone, so the state in between can
    // only be sampled from inside the message. The handler refers to locals of this function and
    // must not be called after it ends.
    dialogs_->onShow = [&](const ScriptedDialogs::Record&) {
        lockedDuringMessage = !w.Combo1->isEnabled() && !w.Combo6->isEnabled();
        tickedDuringMessage = w.Check1->isChecked();
    };
    QTest::mouseClick(w.Check1, Qt::LeftButton);

    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QCOMPARE(r.text, openFailure(portName));
    QCOMPARE(r.title, QStringLiteral("오류"));
    QCOMPARE(r.buttons, qv::MsgButtons::Ok);
    QCOMPARE(r.icon, qv::MsgIcon::None);
    QVERIFY(lockedDuringMessage);
    QVERIFY(tickedDuringMessage);

    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(toggled.size(), 2); // ticked by the click, unticked by the failed open
    verifyLocked(false);
    // Focus goes to the port list, where another port can be picked. Qt reports a focus widget
    // only for an active window, hence startLink(true).
    QCOMPARE(QApplication::focusWidget(), w.Combo1);
    QCOMPARE(w.linkOpen, 0);
    QVERIFY(!w.MSComm1->portOpen());
    // A file object that was never made and one that is closed are both acceptable.
    QVERIFY(!w.linkFile || !w.linkFile->isOpen());
}

// Unlike the row with the missing folder, the parent folder exists here, so opening LPT1 creates
// the file.
void TestPortLink::parallelPortWritesAPlainFile()
{
    const QString printer = scratch_->filePath(QStringLiteral("printer.out"));
    qputenv("QUORVANE_LPT1", QFile::encodeName(printer));
    startLink(false);
    PortLinkRig& w = *rig_;
    w.Combo1->setCurrentIndex(2);

    w.Check1->setChecked(true);
    QCOMPARE(dialogs_->records.size(), 0);
    QCOMPARE(w.linkOpen, 1);
    QVERIFY(w.linkFile && w.linkFile->isOpen());
    QVERIFY(QFileInfo(printer).isFile());
    // The serial control must stay out of it when a parallel port is chosen.
    QVERIFY(!w.MSComm1->portOpen());
    verifyLocked(true);

    w.Check1->setChecked(false);
    QCOMPARE(w.linkOpen, 0);
    QVERIFY(!w.linkFile || !w.linkFile->isOpen());
    verifyLocked(false);
    QCOMPARE(dialogs_->records.size(), 0);
}

void TestPortLink::openLinkWhileOpenChangesNothing()
{
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    startLink(false);
    PortLinkRig& w = *rig_;
    w.Check1->setChecked(true);
    QCOMPARE(w.linkOpen, 1);

    // New settings selected by code while open are not applied by a second open.
    w.Combo2->setCurrentIndex(9);
    rig_->link->OpenLink();
    QCOMPARE(w.MSComm1->settings(), QStringLiteral("9600,N,8,1"));
    QVERIFY(w.MSComm1->portOpen());
    QCOMPARE(w.linkOpen, 1);
    QCOMPARE(dialogs_->records.size(), 0);
}

void TestPortLink::closeLinkWhileClosedDoesNothing()
{
    startLink(false);
    PortLinkRig& w = *rig_;
    // With LPT1 selected and no device file a close would fail; while closed it is not even tried.
    w.Combo1->setCurrentIndex(2);
    // Makes sure there is really no file to close, so that Ok can only come from the link being
    // closed already.
    QVERIFY(!w.linkFile);
    QCOMPARE(rig_->link->CloseLink(), qv::err::Ok);
    QCOMPARE(w.linkOpen, 0);
    QCOMPARE(dialogs_->records.size(), 0);
}

// Check1 is unticked and COM1 leads nowhere, so OpenLink fails on its own: one message, but none
// of the unlocking, unticking or focus change that follows a failed tick.
void TestPortLink::failedOpenOutsideKeepOpenLeavesCheck1Alone()
{
    startLink(false);
    PortLinkRig& w = *rig_;
    QSignalSpy toggled(w.Check1, &QCheckBox::toggled);
    // Compared with itself later, since this path must neither lock nor unlock the lists.
    const QColor before = w.Combo1->backColor();

    rig_->link->OpenLink(); // as a send does before it writes
    QCOMPARE(dialogs_->records.size(), 1);
    QCOMPARE(dialogs_->records.first().text, openFailure(QStringLiteral("COM1")));
    QVERIFY(!w.Check1->isChecked());
    QCOMPARE(toggled.size(), 0); // the click behaviour did not run
    QCOMPARE(w.Combo1->backColor(), before);
    QVERIFY(w.Combo1->isEnabled());
    QCOMPARE(w.linkOpen, 0);
}

void TestPortLink::failingCloseInTheClickIsReported()
{
    Pty pty;
    QVERIFY(pty.isValid());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    startLink(false);
    PortLinkRig& w = *rig_;
    w.Check1->setChecked(true);
    QCOMPARE(w.linkOpen, 1);

    // The port list says LPT1 but no device file is open: closing that link fails.
    w.Combo1->setCurrentIndex(2);
    w.Check1->setChecked(false);

    QCOMPARE(dialogs_->records.size(), 1);
    const ScriptedDialogs::Record& r = dialogs_->records.first();
    QVERIFY2(r.text.startsWith(QStringLiteral("LPT1")), qPrintable(r.text));
    QVERIFY2(r.text.contains(QString::number(qv::err::BadFileHandle)), qPrintable(r.text));
    QCOMPARE(r.title, QStringLiteral("오류"));
    QCOMPARE(r.buttons, qv::MsgButtons::Ok);
    QCOMPARE(r.icon, qv::MsgIcon::None);
    // Even a failed close ends in the closed state with the lists unlocked, so the user is not
    // stuck in keep-open mode.
    QCOMPARE(w.linkOpen, 0);
    verifyLocked(false);
}

void TestPortLink::combo1TooltipNamesTargetsAndWhetherTheyAreThere()
{
    qputenv("QUORVANE_COM2", "tcp://[::1]:9101");
    startLink(false);
    // The tooltip must still show the address after the variable is gone, which proves that
    // targets are fixed at the start. A network target is labelled as such and not checked for
    // presence.
    qunsetenv("QUORVANE_COM2");
    PortLinkRig& w = *rig_;
    const QString com1 = scratch_->filePath(QStringLiteral("none/com1"));
    const QString lpt1 = scratch_->filePath(QStringLiteral("none/lpt1"));
    QCOMPARE(w.Combo1->toolTip(),
             QStringLiteral("COM1: %1 (missing)\nCOM2: tcp://[::1]:9101 (network address)\n"
                            "LPT1: %2 (missing)")
                 .arg(com1, lpt1));

    // The device comes while the window is open: the tooltip says so the next time it shows.
    QVERIFY(QDir().mkpath(scratch_->filePath(QStringLiteral("none"))));
    // An empty file is enough to count as present.
    QVERIFY(scratch_->write(QStringLiteral("none/lpt1"), QByteArray()));
    // Sent by hand, so the refresh that happens on the tooltip event runs without waiting for the
    // mouse to hover.
    QHelpEvent help(QEvent::ToolTip, QPoint(1, 1), w.Combo1->mapToGlobal(QPoint(1, 1)));
    QApplication::sendEvent(w.Combo1, &help);
    QVERIFY2(w.Combo1->toolTip().endsWith(QStringLiteral("LPT1: %1 (present)").arg(lpt1)),
             qPrintable(w.Combo1->toolTip()));
}

QTEST_MAIN(TestPortLink)
#include "tst_portlink.moc"
