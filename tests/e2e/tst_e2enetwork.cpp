// The real program under Xvfb with its ports on the network: the test page over --lpt1 tcp://127.0.0.1:P and
// over --com1 tcp://... arrives at a loopback server byte for byte as it reaches a plain file and a
// pseudo-terminal; in keep-open mode on --com1 tcp://... the server's bytes appear in the dump; the traffic
// log holds what the server received, and a log on /dev/full leaves the program working.

// support
#include "support/stalledlistener.h"

// e2e
#include "e2e/windowclose.h"
#include "e2e/xsession.h"

// Qt
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>

// std
#include <csignal>

// system
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <termios.h>
#include <unistd.h>

namespace
{

// Serial.cfg: port entry, 9600 baud, 8 data bits, no parity, 1 stop bit, no flow control, keep-open box.
const QByteArray kCom1 = "0512000";
const QByteArray kCom1KeepOpen = "0512001";
const QByteArray kLpt1 = "2512000";

// Everything until the bytes stop coming for quietMs (once some came), or the wait ends.
template <typename ReadSome> QByteArray collect(ReadSome readSome, int quietMs, int waitMs)
{
    QByteArray got;
    QElapsedTimer clock;
    QElapsedTimer quiet;
    clock.start();
    quiet.start();
    while (clock.elapsed() < waitMs) {
        const QByteArray more = readSome();
        if (!more.isEmpty()) {
            got += more;
            quiet.restart();
        } else if (!got.isEmpty() && quiet.elapsed() > quietMs) {
            break;
        }
    }
    return got;
}

} // namespace

class E2ENetwork : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void testPageArrivesByteForByte_data();
    void testPageArrivesByteForByte();
    void keepOpenShowsTheServersBytes();
    void logOnAFullDiskLeavesTheProgramWorking();
    void closedWhileKeepOpenConnectsAsksAndKeepsNothing();

private:
    // The program in a fresh working directory with these settings and arguments, its window found.
    void startProgram(const QByteArray& settings, const QStringList& arguments);
    // SIGTERM, as a logout; unchanged settings ask nothing.
    void endProgram();
    // The bytes of the test page as the device behind the port received them.
    QByteArray testPageThrough(const QString& port, const QString& how);
    QByteArray acceptAndRead(bool untilClosed);

    XSession x_;
    std::unique_ptr<QTemporaryDir> work_;
    std::unique_ptr<QProcess> app_;
    std::unique_ptr<QTcpServer> server_;
    std::unique_ptr<QTcpSocket> peer_;
};

void E2ENetwork::initTestCase()
{
    const QStringList missing = XSession::missingTools();
    QVERIFY2(missing.isEmpty(),
             qPrintable(missing.join(QLatin1Char(' ')) + QStringLiteral(" not installed")));
    QVERIFY(x_.start());
}

void E2ENetwork::cleanupTestCase()
{
    x_.stop();
}

void E2ENetwork::init()
{
    work_ = std::make_unique<QTemporaryDir>();
    QVERIFY(work_->isValid());
    server_ = std::make_unique<QTcpServer>();
    QVERIFY(server_->listen(QHostAddress(QStringLiteral("127.0.0.1")), 0));
}

void E2ENetwork::cleanup()
{
    if (app_ && app_->state() != QProcess::NotRunning) {
        app_->kill();
        app_->waitForFinished(3000);
    }
    app_.reset();
    peer_.reset();
    server_.reset();
    work_.reset();
}

void E2ENetwork::startProgram(const QByteArray& settings, const QStringList& arguments)
{
    QFile cfg(work_->filePath(QStringLiteral("Serial.cfg")));
    QVERIFY(cfg.open(QIODevice::WriteOnly));
    cfg.write(settings);
    cfg.close();
    app_ = std::make_unique<QProcess>();
    QProcessEnvironment env = x_.programEnvironment();
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), work_->filePath(QStringLiteral("config")));
    for (const char* name : {"QUORVANE_COM1", "QUORVANE_COM2", "QUORVANE_LPT1", "QUORVANE_LOG"})
        env.remove(QLatin1String(name));
    app_->setProcessEnvironment(env);
    app_->setWorkingDirectory(work_->path());
    app_->start(QStringLiteral(QV_PROGRAM), arguments);
    QVERIFY(app_->waitForStarted());
    // A program that shows no window says whether it crashed, ended or hangs, and what it wrote.
    QString report;
    if (!x_.findWindow(&report, app_.get(), QStringLiteral(QV_SHOT_DIR)))
        QFAIL(qPrintable(QStringLiteral("the window did not appear: ") + report));
}

void E2ENetwork::endProgram()
{
    ::kill(static_cast<pid_t>(app_->processId()), SIGTERM);
    QVERIFY2(app_->waitForFinished(10000), "the program did not end");
    QCOMPARE(app_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app_->exitCode(), 0);
}

QByteArray E2ENetwork::acceptAndRead(bool untilClosed)
{
    if (!peer_) {
        if (!server_->waitForNewConnection(10000))
            return {};
        peer_.reset(server_->nextPendingConnection());
        peer_->setParent(nullptr);
    }
    return collect(
        [&] {
            if (peer_->bytesAvailable() == 0)
                peer_->waitForReadyRead(50);
            return peer_->readAll();
        },
        untilClosed ? 5000 : 1500, 20000);
}

QByteArray E2ENetwork::testPageThrough(const QString& port, const QString& how)
{
    const QString option = QStringLiteral("--") + port.toLower();
    const QByteArray settings = port == QLatin1String("LPT1") ? kLpt1 : kCom1;
    // The reference: the same page through a local device.
    if (how == QLatin1String("file")) {
        const QString path = work_->filePath(QStringLiteral("page.out"));
        startProgram(settings, {option, path});
        if (QTest::currentTestFailed())
            return {};
        x_.clickFirstMenuItem();
        QFile out(path);
        const QByteArray page = collect(
            [&] {
                QThread::msleep(50);
                if (!out.isOpen() && !out.open(QIODevice::ReadOnly))
                    return QByteArray();
                return out.readAll();
            },
            1500, 20000);
        endProgram();
        return page;
    }
    if (how == QLatin1String("pty")) {
        int master = -1;
        int slave = -1;
        char name[256] = {};
        if (::openpty(&master, &slave, name, nullptr, nullptr) != 0)
            return {};
        termios tio{};
        ::tcgetattr(master, &tio);
        ::cfmakeraw(&tio);
        ::tcsetattr(master, TCSANOW, &tio);
        startProgram(settings, {option, QString::fromLocal8Bit(name)});
        if (QTest::currentTestFailed())
            return {};
        x_.clickFirstMenuItem();
        const QByteArray page = collect(
            [&] {
                pollfd p{master, POLLIN, 0};
                char buffer[4096];
                if (::poll(&p, 1, 50) > 0 && (p.revents & POLLIN)) {
                    const ssize_t n = ::read(master, buffer, sizeof buffer);
                    if (n > 0)
                        return QByteArray(buffer, n);
                }
                return QByteArray();
            },
            1500, 20000);
        endProgram();
        ::close(master);
        ::close(slave);
        return page;
    }
    const QString log = work_->filePath(QStringLiteral("traffic.log"));
    startProgram(settings, {option, QStringLiteral("tcp://127.0.0.1:%1").arg(server_->serverPort()),
                            QStringLiteral("--log"), log});
    if (QTest::currentTestFailed())
        return {};
    x_.clickFirstMenuItem();
    // Outside keep-open mode the link closes after the page: the server sees the end.
    const QByteArray page = acceptAndRead(true);
    x_.shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("network-") + port + QStringLiteral("-test-page"));
    endProgram();
    [&] {
        // The log says what went out, as the server received it.
        QFile file(log);
        QVERIFY(file.open(QIODevice::ReadOnly));
        QByteArray logged;
        int sentLines = 0;
        const QString head = port + QStringLiteral(" > +");
        const QStringList lines =
            QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        for (const QString& line : lines) {
            // "STAMP COM1 > +MS 1b 40 ...  |.@...|"
            const QString rest = line.section(QLatin1Char(' '), 1);
            if (!rest.startsWith(head))
                continue;
            ++sentLines;
            logged += QByteArray::fromHex(rest.mid(head.size())
                                              .section(QLatin1Char(' '), 1)
                                              .section(QStringLiteral("  |"), 0, 0)
                                              .toLatin1());
        }
        QCOMPARE(logged, page);
        // By burst, sixteen bytes a line: a few dozen lines, not one a byte (a pause of the send past 10 ms
        // on a loaded machine ends a line early, a few times at most).
        const int full = int((page.size() + 15) / 16);
        QVERIFY2(sentLines >= full && sentLines <= full + 20,
                 qPrintable(QStringLiteral("%1 lines for %2 bytes").arg(sentLines).arg(page.size())));
        QVERIFY2(lines.first().endsWith(
                     QStringLiteral(" %1 open tcp://127.0.0.1:%2").arg(port).arg(server_->serverPort())),
                 qPrintable(lines.first()));
    }();
    return page;
}

void E2ENetwork::testPageArrivesByteForByte_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("reference"); // the local device it is compared against
    QTest::newRow("LPT1") << "LPT1"
                          << "file";
    QTest::newRow("COM1") << "COM1"
                          << "pty";
}

void E2ENetwork::testPageArrivesByteForByte()
{
    QFETCH(QString, port);
    QFETCH(QString, reference);
    const QByteArray local = testPageThrough(port, reference);
    // The whole page: it ends with its last line and two feeds.
    QVERIFY2(local.endsWith(" OK\n\n"), local.toHex(' ').constData());
    work_ = std::make_unique<QTemporaryDir>();
    const QByteArray network = testPageThrough(port, QStringLiteral("tcp"));
    QCOMPARE(network.size(), local.size());
    QCOMPARE(network, local);
}

void E2ENetwork::keepOpenShowsTheServersBytes()
{
    startProgram(kCom1KeepOpen,
                 {QStringLiteral("--com1"), QStringLiteral("tcp://127.0.0.1:%1").arg(server_->serverPort())});
    if (QTest::currentTestFailed())
        return;
    // Keep-open mode opened the link at start-up: the connection is there before any send.
    QVERIFY(server_->waitForNewConnection(10000));
    peer_.reset(server_->nextPendingConnection());
    peer_->setParent(nullptr);
    // A printer's status answer, and every kind of byte.
    const QByteArray answer("\x12Quorvane net\x00\x01\x7f\x80\xff!", 19);
    peer_->write(answer);
    QVERIFY(peer_->waitForBytesWritten(3000));
    QThread::msleep(1000);
    x_.click(120 + 3500, 6480 + 1400);
    x_.xdo({QStringLiteral("key"), QStringLiteral("ctrl+a")});
    x_.xdo({QStringLiteral("key"), QStringLiteral("ctrl+c")});
    QThread::msleep(300);
    const QString dump = x_.clipboard();
    x_.shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("network-keep-open-dump"));
    const QStringList lines = dump.split(QRegularExpression(QStringLiteral("\r?\n")));
    QVERIFY2(lines.size() >= 2, qPrintable(dump));
    QCOMPARE(lines.at(0), QStringLiteral("00000001  12 51 75 6F 72 76 61 6E 65 20 6E 65 74 00 01 7F  "
                                         ".Quorvane net..\x7f"));
    QVERIFY2(lines.at(1).startsWith(QStringLiteral("00000002  80 FF 21 ")), qPrintable(lines.at(1)));
    endProgram();
}

void E2ENetwork::logOnAFullDiskLeavesTheProgramWorking()
{
    const QString path = work_->filePath(QStringLiteral("page.out"));
    startProgram(kLpt1,
                 {QStringLiteral("--lpt1"), path, QStringLiteral("--log"), QStringLiteral("/dev/full")});
    if (QTest::currentTestFailed())
        return;
    x_.clickFirstMenuItem();
    const auto page = [&] {
        QFile out(path);
        return out.open(QIODevice::ReadOnly) ? out.readAll() : QByteArray();
    };
    QTRY_VERIFY2_WITH_TIMEOUT(page().endsWith(" OK\n\n"),
                              qPrintable(QString::fromLocal8Bit(app_->readAllStandardError())), 10000);
    QCOMPARE(app_->state(), QProcess::Running);
    endProgram();
    const QString err = QString::fromLocal8Bit(app_->readAllStandardError());
    QCOMPARE(
        err.count(QStringLiteral("quorvane: the traffic log /dev/full stops: No space left on device\n")), 1);
}

// Keep-open ticked on a network COM1 whose connect is never answered, and the window closed at once with
// its close button: no question about a keep-open mode whose port never opened, no message about the failed
// open for a window that has gone, Serial.cfg as it was, and the program ends by itself.
void E2ENetwork::closedWhileKeepOpenConnectsAsksAndKeepsNothing()
{
    // A listener whose queue two connections fill: the program's connect waits its whole bound.
    qv::test::StalledListener listener;
    QVERIFY(listener.port() != 0);
    QTcpSocket queued[2];
    for (QTcpSocket& socket : queued)
        socket.connectToHost(QHostAddress::LocalHost, listener.port());
    QVERIFY(queued[0].waitForConnected(1000));
    queued[1].waitForConnected(200);
    const QString target = QStringLiteral("tcp://127.0.0.1:%1").arg(listener.port());
    startProgram(kCom1, {QStringLiteral("--com1"), target});
    if (QTest::currentTestFailed())
        return;
    x_.click(960 + 127, 25 + 97);
    QVERIFY(closeWindow(x_.display(), x_.window()));
    if (!app_->waitForFinished(15000)) {
        x_.shot(QStringLiteral(QV_SHOT_DIR), QStringLiteral("network-closed-while-connecting"));
        QStringList shown;
        const QString ids =
            x_.run(QStringLiteral("xdotool"), {QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                                               QStringLiteral("--name"), QStringLiteral(".")});
        for (const QString& id : ids.split(QLatin1Char('\n'), Qt::SkipEmptyParts))
            shown << x_.run(QStringLiteral("xdotool"), {QStringLiteral("getwindowname"), id.trimmed()})
                         .trimmed();
        QFAIL(qPrintable(QStringLiteral("the program still runs; windows shown: [%1]")
                             .arg(shown.join(QStringLiteral("] [")))));
    }
    QCOMPARE(app_->exitStatus(), QProcess::NormalExit);
    QCOMPARE(app_->exitCode(), 0);
    QFile cfg(work_->filePath(QStringLiteral("Serial.cfg")));
    QVERIFY(cfg.open(QIODevice::ReadOnly));
    QCOMPARE(cfg.readAll(), kCom1);
    // The connect was under way when the window went: its failure is on stderr, for whoever reads it.
    const QString err = QString::fromLocal8Bit(app_->readAllStandardError());
    QVERIFY2(err.contains(QStringLiteral("quorvane: COM1 (%1): ").arg(target)), qPrintable(err));
}

QTEST_GUILESS_MAIN(E2ENetwork)
#include "tst_e2enetwork.moc"
