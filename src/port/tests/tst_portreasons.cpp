// Every port that fails to open, write or read leaves one line on stderr naming the port, its target and
// the reason in plain words; the message boxes keep their texts.

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/errorcodes.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"
#include "app/windowtexts.h"

// port
#include "port/portfailure.h"
#include "port/tests/stderrcapture.h"

// program
#include "program/program.h"

// support
#include "support/programrig.h"
#include "support/testpty.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QPushButton>
#include <QSerialPort>
#include <QTcpServer>
#include <QTest>

// system
#include <grp.h>
#include <linux/capability.h>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

using qv::PortFailure;
using qv::ScriptedDialogs;
using Pty = qv::test::TestPty;

namespace
{

// Root passes every permission check: for as long as it lives, this thread runs without the capabilities
// that let it, so that a device of another owner is really forbidden.
class WithoutFileOverride
{
public:
    // Reads the thread's capability sets, keeps them for the destructor and sets a reduced copy.
    // If either call fails, active_ stays false and nothing has changed.
    WithoutFileOverride()
    {
        if (::syscall(SYS_capget, &header_, saved_) != 0)
            return;
        // Version 3 of the interface splits the sets into two structs of 32 bits each, so both
        // have to be read and written.
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        // All three numbers lie below 32, so their bits are in the first struct. Only the
        // effective set loses them: they stay permitted, and without that the destructor could not
        // raise them again.
        for (const int cap : {CAP_DAC_OVERRIDE, CAP_DAC_READ_SEARCH, CAP_FOWNER})
            reduced[0].effective &= ~(1u << cap);
        active_ = ::syscall(SYS_capset, &header_, reduced) == 0;
    }
    // Puts the saved sets back only if the reduced ones were really set. It has to run on the same
    // thread as the constructor, since capabilities belong to a thread.
    ~WithoutFileOverride()
    {
        if (active_)
            ::syscall(SYS_capset, &header_, saved_);
    }
    // A copy would restore the capabilities a second time, or while the first object still counts
    // on them being gone.
    WithoutFileOverride(const WithoutFileOverride&) = delete;
    WithoutFileOverride& operator=(const WithoutFileOverride&) = delete;
    [[nodiscard]] bool active() const { return active_; }

private:
    // Process id 0 means the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
    bool active_ = false;
};

// The message box text for a port that does not open. It is the same for each reason, which is why
// the reason is looked for on stderr.
QString openFailure(const QString& port)
{
    return port + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오.");
}

} // namespace

// The tests that run the program share one order: point the port's QUORVANE_ variable at a target,
// startProgram(), selectPort(), then the click whose stderr is captured.
class TestPortReasons : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void reasonInPlainWords_data();
    void reasonInPlainWords();
    void missingDeviceSaysSo_data();
    void missingDeviceSaysSo();
    void forbiddenDeviceNamesItsGroup();
    void busyDeviceNamesTheProcessThatHoldsIt();
    void failedWriteSaysWhy();
    void refusedConnectionSaysSo_data();
    void refusedConnectionSaysSo();

private:
    void startProgram();
    void selectPort(const QString& name);
    // Ticks Check1 for a port that does not open: exactly the one box, and the stderr line it returns.
    QString failingTick(const QString& port);

    std::unique_ptr<ProgramRig> rig_;
    // Owned by rig_ and renewed with it in init(); it must not be used after cleanup().
    ScriptedDialogs* dialogs_ = nullptr;
};

void TestPortReasons::init()
{
    rig_ = std::make_unique<ProgramRig>();
    QVERIFY(rig_->isValid());
    rig_->portsNowhere();
    // LPT1 gets a file in an existing folder here. Each test about LPT1 puts its own target over
    // it before the program starts.
    qputenv("QUORVANE_LPT1", QFile::encodeName(rig_->filePath(QStringLiteral("lpt1.out"))));
    dialogs_ = &rig_->dialogs();
}

void TestPortReasons::cleanup()
{
    rig_.reset();
}

void TestPortReasons::startProgram()
{
    rig_->start(true);
    // Simulated clicks need a window that is shown and active. A failed check here leaves only
    // this helper, not the test that called it, though the test still counts as failed.
    QVERIFY(QTest::qWaitForWindowActive(&rig_->w()));
    // No box may have come up at the start, because failingTick() expects the record list to hold
    // exactly its own.
    QCOMPARE(dialogs_->records.size(), 0);
}

void TestPortReasons::selectPort(const QString& name)
{
    qv::ComboList* list = rig_->w().Combo1;
    list->setCurrentIndex(list->findText(name));
    // Shows that the choice took: findText() gives -1 for a name that is not in the list, and the
    // test would otherwise go on with another port.
    QCOMPARE(list->currentText(), name);
}

QString TestPortReasons::failingTick(const QString& port)
{
    StderrCapture err;
    QTest::mouseClick(rig_->w().Check1, Qt::LeftButton);
    // Ends the capture before the checks, so it holds only what the click wrote. The text stays
    // readable afterwards, since it is kept in the capture's file.
    err.restore();
    // QCOMPARE and QVERIFY leave with a plain return, which does not compile in a function that
    // returns a QString. The void lambda gives them something to return from; after a failure the
    // line is still returned to the caller.
    [&] {
        QCOMPARE(dialogs_->records.size(), 1);
        QCOMPARE(dialogs_->records.at(0).text, openFailure(port));
        // The tick is taken back and the program's state counts no open link, as if it had not
        // been clicked.
        QVERIFY(!rig_->w().Check1->isChecked());
        QCOMPARE(rig_->w().state().linkOpen, 0);
    }();
    return err.text();
}

void TestPortReasons::reasonInPlainWords_data()
{
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("systemReason");
    QTest::addColumn<QString>("line");

    // An empty system reason: the words then have to come from the failure code.
    const QString none;
    QTest::newRow("missing") << qv::err::FileNotFound << none << "COM2 (/dev/ttyUSB1): no such device";
    QTest::newRow("the system's words") << qv::err::DeviceUnavailable << "connection refused"
                                        << "COM2 (/dev/ttyUSB1): connection refused";
    // Both the code and the system have a reason here, and the system's is used because it says
    // more: it names the process.
    QTest::newRow("the system's words over the code's")
        << qv::err::PortBusy << "busy: locked by process 1234"
        << "COM2 (/dev/ttyUSB1): busy: locked by process 1234";
    QTest::newRow("gone while writing") << qv::err::WriteFailed << none
                                        << "COM2 (/dev/ttyUSB1): writing failed: the device went away "
                                           "(unplugged, or the other end closed)";
    QTest::newRow("a full disk") << qv::err::DiskFull << none
                                 << "COM2 (/dev/ttyUSB1): no space left on the device";
    // A code without words of its own still shows its number, so the line is never left without a
    // reason.
    QTest::newRow("an unknown code") << 4242 << none << "COM2 (/dev/ttyUSB1): failure code 4242";
}

void TestPortReasons::reasonInPlainWords()
{
    QFETCH(int, code);
    QFETCH(QString, systemReason);
    QFETCH(QString, line);
    // Only text is built here, so /dev/ttyUSB1 need not exist and the program is not started.
    QCOMPARE(PortFailure::line(QStringLiteral("COM2"), QStringLiteral("/dev/ttyUSB1"), code, systemReason),
             line);
}

void TestPortReasons::missingDeviceSaysSo_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("device"); // empty: the scratch path the port points to
    QTest::addColumn<QString>("reason");
    // Names that no real device has, so the rows give the same result on a machine with serial
    // adapters plugged in.
    QTest::newRow("COM1") << "COM1"
                          << "/dev/ttyUSB-quorvane-none"
                          << "no such device";
    QTest::newRow("COM2") << "COM2"
                          << "/dev/ttyACM-quorvane-none"
                          << "no such device";
    // Outside /dev the system's own words.
    QTest::newRow("COM1, a path outside /dev") << "COM1"
                                               << ""
                                               << "no such file or directory";
    // Under /dev a missing path is a missing device, never a new file.
    QTest::newRow("LPT1") << "LPT1"
                          << "/dev/quorvane-no-such-printer"
                          << "no such device";
}

void TestPortReasons::missingDeviceSaysSo()
{
    QFETCH(QString, port);
    QFETCH(QString, device);
    QFETCH(QString, reason);
    // A row with a device sets the variable. A row without one leaves the path set in init() and
    // only works out what it is, for example <scratch>/none/com1.
    if (!device.isEmpty())
        qputenv("QUORVANE_" + port.toLatin1(), QFile::encodeName(device));
    else
        device = rig_->scratch().filePath(QStringLiteral("none/") + port.toLower());
    startProgram();
    selectPort(port);
    // The arguments go in with one arg() call, so a percent sign inside a path is not taken for a
    // placeholder.
    QCOMPARE(failingTick(port), QStringLiteral("quorvane: %1 (%2): %3\n").arg(port, device, reason));
}

void TestPortReasons::forbiddenDeviceNamesItsGroup()
{
    // A printer port of another owner that only its group may write, as udev makes them.
    const QString device = rig_->scratch().filePath(QStringLiteral("lp-forbidden"));
    QVERIFY(rig_->scratch().write(QStringLiteral("lp-forbidden"), QByteArray()));
    const struct group* lp = ::getgrnam("lp");
    const struct passwd* nobody = ::getpwnam("nobody");
    // Both lookups give null when the system has no such entry, and the lines below read through
    // the pointers.
    QVERIFY2(lp && nobody, "the lp group and the nobody user");
    const QByteArray path = QFile::encodeName(device);
    // Only root may give a file to another owner, so the test has two forms: a full one as root,
    // and a smaller one for an ordinary user.
    const bool root = ::geteuid() == 0;
    if (root) {
        QVERIFY(::chown(path.constData(), nobody->pw_uid, lp->gr_gid) == 0);
        // Owner and group may read and write and others may do nothing. The process is neither the
        // owner nor expected to be in lp, so the group is what it lacks.
        QVERIFY(::chmod(path.constData(), 0660) == 0);
    } else {
        // With no permission bits at all even the owner is refused, which needs no second user.
        QVERIFY(::chmod(path.constData(), 0) == 0); // no group may use it: the reason can name none
    }
    qputenv("QUORVANE_LPT1", path);
    startProgram();
    selectPort(QStringLiteral("LPT1"));

    // Made only after the program has started, so just the click runs without the capabilities. It
    // lasts to the end of the test.
    const WithoutFileOverride unprivileged;
    // As root the test means nothing if the capabilities are still there, because the open would
    // succeed. For an ordinary user it does not matter whether they could be dropped.
    QVERIFY(!root || unprivileged.active());
    const QString line = failingTick(QStringLiteral("LPT1"));
    const QString reason =
        root ? QStringLiteral("permission denied: the user is not in the group that owns it (lp)")
             : QStringLiteral("permission denied");
    QCOMPARE(line, QStringLiteral("quorvane: LPT1 (%1): %2\n").arg(device, reason));
}

void TestPortReasons::busyDeviceNamesTheProcessThatHoldsIt()
{
    Pty pty;
    QVERIFY(pty.ok());
    qputenv("QUORVANE_COM1", QFile::encodeName(pty.path()));
    // Another serial program holds the line, with its lock file.
    QSerialPort other(pty.path());
    // QSerialPort writes a lock file with the id of the process that opened the line, and that is
    // where the number in the expected text comes from.
    QVERIFY2(other.open(QIODevice::ReadWrite), qPrintable(other.errorString()));
    startProgram();
    // The other holder lives in this same process, so the id to expect is the test's own.
    QCOMPARE(
        failingTick(QStringLiteral("COM1")),
        QStringLiteral("quorvane: COM1 (%1): busy: locked by process %2\n").arg(pty.path()).arg(::getpid()));
}

void TestPortReasons::failedWriteSaysWhy()
{
    // /dev/full can be opened, but each write to it fails with "no space left on device". That
    // gets past the open and fails in the printing itself.
    qputenv("QUORVANE_LPT1", "/dev/full");
    startProgram();
    selectPort(QStringLiteral("LPT1"));
    rig_->w().OutputTextBox->setText(QStringLiteral("41"));
    StderrCapture err;
    QTest::mouseClick(rig_->w().cmdPrinting, Qt::LeftButton);
    err.restore();
    // The failed write ends the program's window. This waits for it, because the unload may come
    // after the click has returned.
    QTRY_VERIFY(rig_->w().unloaded());
    // The abort's box, then the unload's offer to keep the changed port choice.
    QVERIFY(!dialogs_->records.isEmpty());
    // The first record is the box of the abort; the one that follows it on unload is not part of
    // this test.
    QCOMPARE(dialogs_->records.at(0).text, qv::WindowTexts::abortMessage(qv::err::DiskFull));
    // These are the system's words. The code's own wording for a full disk, in the table above,
    // reads "no space left on the device".
    QCOMPARE(err.text(), QStringLiteral("quorvane: LPT1 (/dev/full): no space left on device\n"));
}

void TestPortReasons::refusedConnectionSaysSo_data()
{
    QTest::addColumn<QString>("port");
    QTest::newRow("COM1") << "COM1";
    QTest::newRow("LPT1") << "LPT1";
}

void TestPortReasons::refusedConnectionSaysSo()
{
    QFETCH(QString, port);
    // A loopback port nobody listens on any more.
    quint16 number = 0;
    {
        // Port 0 lets the system pick a free number. The server closes at the end of this block,
        // so the number is known but nobody listens there when the program connects.
        QTcpServer server;
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        number = server.serverPort();
    }
    const QString target = QStringLiteral("tcp://127.0.0.1:%1").arg(number);
    qputenv("QUORVANE_" + port.toLatin1(), target.toLatin1());
    startProgram();
    selectPort(port);
    // Serial and parallel ports take different ways to the same target but have to give the same
    // words for it.
    QCOMPARE(failingTick(port), QStringLiteral("quorvane: %1 (%2): connection refused\n").arg(port, target));
}

// Windows and mouse clicks need a full QApplication, so this test cannot use the main function
// without a GUI that the other tests here have.
QTEST_MAIN(TestPortReasons)
#include "tst_portreasons.moc"
