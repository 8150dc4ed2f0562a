// A port that will not open: a serial device held by another program (in this process or another one),
// missing, or a folder; a parallel device that is missing, a folder, or a FIFO nobody reads. Whichever way
// the link is opened, the user sees the one open message and nothing else: no second box, no abort, and
// the program goes on.
//
// Run with "--hold <device>", the test program is that other program: it holds the serial device open (with
// its lock file) until its standard input closes.

// platform
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"

// faults
#include "faults/farend.h"

// support
#include "support/programrig.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QProcess>
#include <QSerialPort>
#include <QSignalSpy>

// std
#include <cstdio>
#include <cstring>
#include <memory>

// system
#include <sys/stat.h>

using namespace qv;

namespace
{

int holdDevice(const char* device)
{
    QSerialPort port;
    port.setPortName(QString::fromLocal8Bit(device));
    if (!port.open(QIODevice::ReadWrite))
        return 1;
    std::printf("held\n");
    std::fflush(stdout);
    char buffer[64];
    while (std::fread(buffer, 1, sizeof buffer, stdin) > 0) {
    }
    return 0;
}

} // namespace

class TestOpenFailure : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void oneMessageAndNothingElse_data();
    void oneMessageAndNothingElse();
};

void TestOpenFailure::initTestCase()
{
    // A window closed by a test must not end anything here.
    QGuiApplication::setQuitOnLastWindowClosed(false);
}

void TestOpenFailure::oneMessageAndNothingElse_data()
{
    QTest::addColumn<QString>("cause");
    QTest::addColumn<QString>("way");
    const char* causes[] = {"COM1 held in this process", "COM1 held by another process", "COM1 missing",
                            "COM1 is a folder",          "LPT1 missing device",          "LPT1 is a folder",
                            "LPT1 FIFO without a reader"};
    for (const char* cause : causes) {
        for (const char* way : {"Check1", "Printing", "Feeding", "Test"})
            QTest::addRow("%s, %s", cause, way) << QString::fromLatin1(cause) << QString::fromLatin1(way);
    }
}

void TestOpenFailure::oneMessageAndNothingElse()
{
    QFETCH(QString, cause);
    QFETCH(QString, way);

    ProgramRig rig;
    QVERIFY(rig.isValid());
    FarEnd far;
    QVERIFY(far.isValid());
    const bool parallel = cause.startsWith(QLatin1String("LPT1"));
    const QString port = parallel ? QStringLiteral("LPT1") : QStringLiteral("COM1");
    QString device = far.path();
    std::unique_ptr<QSerialPort> neighbour;
    QProcess holder;
    if (cause == QLatin1String("COM1 held in this process")) {
        neighbour = std::make_unique<QSerialPort>(far.path());
        QVERIFY(neighbour->open(QIODevice::ReadWrite));
    } else if (cause == QLatin1String("COM1 held by another process")) {
        holder.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--hold"), far.path()});
        QVERIFY(holder.waitForStarted());
        QVERIFY(holder.waitForReadyRead(5000));
        QVERIFY2(holder.readAllStandardOutput().contains("held"), holder.readAllStandardError().constData());
    } else if (cause == QLatin1String("COM1 missing")) {
        device = rig.filePath(QStringLiteral("no-such-tty"));
    } else if (cause == QLatin1String("COM1 is a folder") || cause == QLatin1String("LPT1 is a folder")) {
        device = rig.filePath(QStringLiteral("데이타"));
    } else if (cause == QLatin1String("LPT1 missing device")) {
        // Under /dev a missing name is a missing device; it is never created as a file.
        device = QStringLiteral("/dev/quorvane-no-such-lp");
    } else {
        device = rig.filePath(QStringLiteral("lpt1.fifo"));
        QVERIFY(::mkfifo(QFile::encodeName(device).constData(), 0600) == 0);
    }
    qputenv(parallel ? "QUORVANE_LPT1" : "QUORVANE_COM1", QFile::encodeName(device));
    QVERIFY(rig.writeSettings(parallel ? "2512000" : "0512000"));
    rig.start();
    FrmSerial& w = rig.w();
    QVERIFY(w.isVisible());
    QCOMPARE(w.Combo1->currentText(), port);
    far.startDraining();
    QSignalSpy unload(&w, &FrmSerial::Unload);

    if (way == QLatin1String("Check1"))
        QTest::mouseClick(w.Check1, Qt::LeftButton);
    else if (way == QLatin1String("Printing"))
        rig.clickPrinting(QStringLiteral("41 42 \"text\" 0a"));
    else if (way == QLatin1String("Feeding"))
        rig.clickFeeding();
    else
        w.mnuTEST[0]->trigger();
    // Whatever a failed port might still report comes in now.
    QTest::qWait(200);

    QVERIFY2(rig.dialogs().records.size() == 1, qPrintable(rig.shown()));
    const ScriptedDialogs::Record& box = rig.dialogs().records.first();
    QCOMPARE(box.kind, ScriptedDialogs::Kind::Message);
    QCOMPARE(box.text, port + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."));
    QCOMPARE(box.title, QStringLiteral("오류"));
    QCOMPARE(box.buttons, MsgButtons::Ok);
    QCOMPARE(box.icon, MsgIcon::None);

    QVERIFY(!w.unloaded());
    QCOMPARE(unload.size(), 0);
    QCOMPARE(w.state().linkOpen, 0);
    QVERIFY(!w.Check1->isChecked());
    for (ComboList* list : w.settingLists())
        QVERIFY(list->isEnabled());
    QCOMPARE(QApplication::focusWidget(), static_cast<QWidget*>(w.Combo1));
    QVERIFY(!w.MSComm1->portOpen());
    QCOMPARE(far.received, QByteArray());
    QVERIFY(w.cmdPrinting->isEnabled());
    QVERIFY(w.cmdFeeding->isEnabled());
    QVERIFY(w.mnuTEST[0]->isEnabled());
    if (cause == QLatin1String("LPT1 missing device"))
        QVERIFY(!QFileInfo::exists(device));

    // The other program's port is left as it was.
    if (neighbour) {
        QVERIFY(neighbour->isOpen());
        QCOMPARE(neighbour->write("z", 1), qint64(1));
        QVERIFY(neighbour->waitForBytesWritten(1000));
        QTRY_COMPARE(far.received, QByteArray("z"));
    }
    if (holder.state() == QProcess::Running) {
        holder.closeWriteChannel();
        QVERIFY(holder.waitForFinished(5000));
        QCOMPARE(holder.exitCode(), 0);
    }
}

int main(int argc, char* argv[])
{
    if (argc == 3 && std::strcmp(argv[1], "--hold") == 0) {
        QCoreApplication app(argc, argv);
        return holdDevice(argv[2]);
    }
    QApplication app(argc, argv);
    TestOpenFailure test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}

#include "tst_openfailure.moc"
