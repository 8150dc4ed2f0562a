// The real program, as a process on the offscreen platform, with a pseudo-terminal behind COM1 in keep-open
// mode: asked to stop (SIGTERM) while it idles or while a burst of received bytes runs, it ends by itself
// with code 0; when the device vanishes, its abort message waits for a click without an error loop eating
// the processor, and the program still ends when asked, the box with the window. So does a program whose
// device is missing at start-up, asked to stop while the box of the failed open waits, before the window's
// event loop runs.
//
// The traffic log tells where the program is: the open is done once it says so (a device vanishing before
// that is an open failure, told in a box of the start-up), and the abort is under way once it notes it.

// faults
#include "faults/farend.h"

// Qt
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

// std
#include <csignal>

// system
#include <unistd.h>

namespace
{

// Processor time the process has used so far, in milliseconds.
qint64 cpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    const QByteArray line = stat.readAll();
    // The fields after the command name (which may hold blanks) in parentheses; utime and stime are 14, 15.
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    const qint64 ticks = fields.at(11).toLongLong() + fields.at(12).toLongLong();
    return ticks * 1000 / ::sysconf(_SC_CLK_TCK);
}

// True once the process holds the device open.
bool holds(qint64 pid, const QString& device)
{
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(pid));
    for (const QString& fd : fds.entryList(QDir::NoDotAndDotDot | QDir::System | QDir::AllEntries)) {
        if (QFile::symLinkTarget(fds.filePath(fd)) == device)
            return true;
    }
    return false;
}

// True once a line of the traffic log holds text.
bool logSays(const QString& log, const QString& text)
{
    QFile file(log);
    return file.open(QIODevice::ReadOnly) && QString::fromUtf8(file.readAll()).contains(text);
}

// True once the process has its own handler for SIGTERM.
bool catchesTerm(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return false;
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith("SigCgt:"))
            return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1) & 1) != 0;
    }
    return false;
}

} // namespace

class TestRealProgram : public QObject
{
    Q_OBJECT
private slots:
    void endsCleanly_data();
    void endsCleanly();
};

void TestRealProgram::endsCleanly_data()
{
    QTest::addColumn<bool>("missing");
    QTest::addColumn<bool>("burst");
    QTest::addColumn<bool>("vanish");
    QTest::newRow("asked to stop while keep-open mode idles") << false << false << false;
    QTest::newRow("asked to stop inside the receive loop of a burst") << false << true << false;
    QTest::newRow("the device vanishes while keep-open mode idles") << false << false << true;
    QTest::newRow("the device vanishes in a burst") << false << true << true;
    QTest::newRow("asked to stop while the box of a failed start-up open waits") << true << false << false;
}

void TestRealProgram::endsCleanly()
{
    QFETCH(bool, missing);
    QFETCH(bool, burst);
    QFETCH(bool, vanish);

    QTemporaryDir work;
    QVERIFY(work.isValid());
    {
        // COM1, 115200 baud, 8 data bits, no parity, 1 stop bit, keep-open mode.
        QFile cfg(QDir(work.path()).filePath(QStringLiteral("Serial.cfg")));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write("0912001");
    }
    FarEnd far;
    QVERIFY(far.isValid());

    QProcess program;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    const QString device = missing ? QDir(work.path()).filePath(QStringLiteral("none/com1")) : far.path();
    env.insert(QStringLiteral("QUORVANE_COM1"), device);
    const QString log = QDir(work.path()).filePath(QStringLiteral("traffic.log"));
    env.insert(QStringLiteral("QUORVANE_LOG"), log);
    program.setProcessEnvironment(env);
    program.setWorkingDirectory(work.path());
    program.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    program.start(QStringLiteral(QV_PROGRAM), {});
    QVERIFY(program.waitForStarted(10000));
    const qint64 pid = program.processId();
    if (missing) {
        // The failure goes to the log just before its box; the signal's handler was set before the open.
        QTRY_VERIFY_WITH_TIMEOUT(logSays(log, QStringLiteral(" failure COM1 (") + device), 10000);
        QVERIFY(catchesTerm(pid));
        QVERIFY(program.state() == QProcess::Running);
    } else {
        QTRY_VERIFY_WITH_TIMEOUT(logSays(log, QStringLiteral(" COM1 open ") + device), 10000);
        QVERIFY(holds(pid, device));
    }

    if (burst) {
        // 115200 baud: 512-byte chunks 22 times a second.
        if (vanish)
            far.streamThenVanish(QByteArray(512, 'b'), 22);
        else
            far.stream(QByteArray(512, 'b'), 22);
        QTest::qWait(500);
    }
    if (vanish) {
        if (burst)
            far.stopStream();
        else
            far.vanish();
        QTRY_VERIFY(far.vanished());
        QTRY_VERIFY_WITH_TIMEOUT(logSays(log, QStringLiteral(" the program ends after a failed transfer: ")),
                                 10000);
        // The abort message waits for a click nobody gives; meanwhile the program only waits.
        QTest::qWait(300);
        const qint64 before = cpuMs(pid);
        QTest::qWait(1000);
        const qint64 used = cpuMs(pid) - before;
        QVERIFY2(program.state() == QProcess::Running,
                 qPrintable(
                     QStringLiteral("ended with %1 (%2)").arg(program.exitCode()).arg(program.exitStatus())));
        QVERIFY2(used >= 0 && used < 500,
                 qPrintable(QStringLiteral("%1 ms of processor time in 1 s").arg(used)));
    }
    // The signal closes the window through its unload handling, and with it a box still open.
    ::kill(pid_t(pid), SIGTERM);
    QVERIFY(program.waitForFinished(10000));
    far.stopStream();
    QVERIFY2(program.exitStatus() == QProcess::NormalExit, qPrintable(QString::number(program.exitCode())));
    QCOMPARE(program.exitCode(), 0);
    // The settings were not changed: nothing was asked and the file is as it was.
    QFile cfg(QDir(work.path()).filePath(QStringLiteral("Serial.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), QByteArray("0912001"));
}

QTEST_GUILESS_MAIN(TestRealProgram)
#include "tst_realprogram.moc"
