// printer
#include "printer/lines/tcpline.h"
#include "printer/tests/simulator.h"

// Qt
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// std
#include <atomic>
#include <cstring>
#include <thread>

// system
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

using qv::printer::TcpLine;
using qv::printer::test::Client;
using qv::printer::test::Simulator;

namespace
{

// Programs from Debian that drive the printer as its users' programs do (the Makefile installs them).
QString tool(const char* name)
{
    return QStandardPaths::findExecutable(QString::fromLatin1(name));
}

// Runs a client program with `input` on its standard input, then closes it; returns what it printed.
QByteArray runClient(const QString& program, const QStringList& arguments, const QByteArray& input,
                     int ms = 10000)
{
    QProcess process;
    process.start(program, arguments);
    if (!process.waitForStarted(5000))
        return "cannot start " + program.toUtf8();
    process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(ms)) {
        process.kill();
        process.waitForFinished(2000);
        return "still running: " + process.readAllStandardOutput();
    }
    return process.readAllStandardOutput();
}

// A plain socket, for what QTcpSocket cannot do: half-close, and a sender that blocks.
class RawClient
{
public:
    explicit RawClient(const QString& url)
    {
        const QUrl u(url);
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<quint16>(u.port()));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    ~RawClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    RawClient(const RawClient&) = delete;
    RawClient& operator=(const RawClient&) = delete;

    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    [[nodiscard]] int fd() const { return fd_; }
    bool send(const QByteArray& bytes)
    {
        return ::send(fd_, bytes.constData(), bytes.size(), MSG_NOSIGNAL) == bytes.size();
    }
    void shutdownWrite() { ::shutdown(fd_, SHUT_WR); }
    // Reads until the printer closes the connection or `ms` pass.
    QByteArray readToEnd(int ms)
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        while (!deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                break;
            char buffer[4096];
            const ssize_t n = ::recv(fd_, buffer, sizeof buffer, 0);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

private:
    int fd_ = -1;
};

// The control channel's answer to one line, through socat as a user's script would send it.
QString controlLine(const QString& socket, const QString& line)
{
    // -t: the answer may take a while (printing what a fault held), and socat waits only 0.5 s by default.
    return QString::fromUtf8(runClient(tool("socat"),
                                       {QStringLiteral("-t"), QStringLiteral("60"), QStringLiteral("-"),
                                        QStringLiteral("UNIX-CONNECT:") + socket},
                                       line.toUtf8() + '\n'))
        .trimmed();
}

QByteArray cut()
{
    return QByteArray("\x1d\x56\x41\x10", 4);
}

// "[fault offline set at 1.004 s by the timeline (...)]": the seconds.
double secondsIn(const QString& line)
{
    static const QRegularExpression at(QStringLiteral(" at (\\d+\\.\\d+) s "));
    const auto match = at.match(line);
    return match.hasMatch() ? match.captured(1).toDouble() : -1;
}

} // namespace

class TestPrinterLines : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void halfClosedClientGetsItsAnswer_data();
    void halfClosedClientGetsItsAnswer();
    void idleClientGivesWayToTheNextJob();
    void nothingPrintedIsNoReceipt();
    void timelineChangesTheStatusAtThePlannedMoment_data();
    void timelineChangesTheStatusAtThePlannedMoment();
    void timelineInTime();
    void timelineWindowsCompose_data();
    void timelineWindowsCompose();
    void controlChannelSetsAndClearsFaults_data();
    void controlChannelSetsAndClearsFaults();
    void everyStatusRequestAndChangeReachesPrinterLog();
    void controlClientThatReadsNothingIsHeldBack();
    void twoPrintersPrintTwoJobsAtOnce();
    void heldBackUnderPaperEndWithinBoundedMemory();
    void randomBytesPeakWithinBoundedMemory();
    void acceptBacksOffWhenOutOfDescriptors();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrinterLines::initTestCase()
{
    for (const char* name : {"nc", "socat", "prlimit"})
        QVERIFY2(!tool(name).isEmpty(),
                 qPrintable(QStringLiteral("%1 is missing: make deps installs it").arg(name)));
}

void TestPrinterLines::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPrinterLines::halfClosedClientGetsItsAnswer_data()
{
    QTest::addColumn<QString>("client");
    QTest::newRow("nc -N") << "nc";
    QTest::newRow("socat") << "socat";
    QTest::newRow("shutdown(SHUT_WR)") << "raw";
}

void TestPrinterLines::halfClosedClientGetsItsAnswer()
{
    QFETCH(QString, client);
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    const QString port = QString::number(QUrl(url).port());
    // The request and the end of sending leave together: the answer comes after the peer's FIN.
    const QByteArray request("RECEIPT\x0a\x10\x04\x01\x10\x04\x04", 14);
    QByteArray answer;
    if (client == QLatin1String("nc")) {
        answer = runClient(tool("nc"), {QStringLiteral("-N"), QStringLiteral("127.0.0.1"), port}, request);
    } else if (client == QLatin1String("socat")) {
        answer =
            runClient(tool("socat"), {QStringLiteral("-"), QStringLiteral("TCP:127.0.0.1:") + port}, request);
    } else {
        RawClient raw(url);
        QVERIFY(raw.ok());
        QVERIFY(raw.send(request));
        raw.shutdownWrite();
        answer = raw.readToEnd(10000);
    }
    QCOMPARE(answer, QByteArray("\x12\x12"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1),
             QStringList({"TEXT \"RECEIPT\"", "LF", "DLE EOT 01 (printer status) [answered 12: online]",
                          "DLE EOT 04 (paper sensor) [answered 12: paper present]"}));
    QVERIFY(!QFile::exists(sim.file(2, "log")));
}

void TestPrinterLines::idleClientGivesWayToTheNextJob()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"),
                                  {QStringLiteral("--idle-timeout"), QStringLiteral("1")});
    const QString port = QString::number(QUrl(url).port());
    // nc without -N sends its job and stays, as a user's `nc HOST 9100 < job` does.
    QProcess idle;
    idle.start(tool("nc"), {QStringLiteral("127.0.0.1"), port});
    QVERIFY(idle.waitForStarted(5000));
    idle.write("FIRST\x0a");
    // Its receipt ends at the pause; alone, the client keeps its connection past the idle timeout.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 10000);
    QTest::qWait(1500);
    QCOMPARE(idle.state(), QProcess::Running);
    // The next job waited behind it and prints; the idle client was told by the connection's end.
    const QByteArray answer = runClient(tool("nc"), {QStringLiteral("-N"), QStringLiteral("127.0.0.1"), port},
                                        "SECOND\x0a\x10\x04\x01");
    QCOMPARE(answer, QByteArray("\x12"));
    // nc ends once its input ends only when the printer has closed its side.
    idle.closeWriteChannel();
    QVERIFY(idle.waitForFinished(5000));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 5000);
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1), QStringList({"TEXT \"FIRST\"", "LF"}));
    QCOMPARE(sim.log(2), QStringList({"[connection closed: idle for 1.0 s]", "TEXT \"SECOND\"", "LF",
                                      "DLE EOT 01 (printer status) [answered 12: online]"}));
}

void TestPrinterLines::nothingPrintedIsNoReceipt()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    const QString port = QString::number(QUrl(url).port());
    const QStringList nc = {QStringLiteral("-N"), QStringLiteral("127.0.0.1"), port};
    // What libraries send: ESC @ after the cut, LF CR after the cut, and a status request on its own.
    QCOMPARE(runClient(tool("nc"), nc, "ONE\x0a" + cut() + "\x1b\x40"), QByteArray());
    QCOMPARE(runClient(tool("nc"), nc, "TWO\x0a" + cut() + "\x0a\x0d"), QByteArray());
    QCOMPARE(runClient(tool("nc"), nc, "\x10\x04\x01"), QByteArray("\x12"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 5000);
    // A pause with nothing printed since the cut ends nothing either.
    QTest::qWait(2500);
    QVERIFY(sim.terminate());
    QCOMPARE(QDir(sim.outDir()).entryList(QDir::Files),
             QStringList({"printer.log", "receipt-001.log", "receipt-001.png", "receipt-002.log",
                          "receipt-002.png"}));
    QCOMPARE(sim.log(1), QStringList({"TEXT \"ONE\"", "LF", "GS V 41 10 (feed and full cut)"}));
    QCOMPARE(sim.log(2), QStringList({"TEXT \"TWO\"", "LF", "GS V 41 10 (feed and full cut)"}));
    QCOMPARE(sim.printerLog(), QStringList({"ESC @ (initialize)", "LF", "CR",
                                            "DLE EOT 01 (printer status) [answered 12: online]"}));
}

void TestPrinterLines::timelineChangesTheStatusAtThePlannedMoment_data()
{
    QTest::addColumn<QString>("event");
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::addColumn<QByteArray>("answers");
    // DLE EOT 4 on each side of the moment; the planned byte is the last of "ABC" (3 + 3 bytes).
    const QByteArray status("\x10\x04\x04", 3);
    QTest::newRow("at byte") << "at byte 6 paper-end" << status + "ABC" << status << QByteArray("\x12\x72");
    QTest::newRow("at the byte before")
        << "at byte 5 paper-end" << status + "ABC" << status << QByteArray("\x12\x72");
    // The request is answered as its last byte (9) arrives: a fault after byte 8 is in its answer, one
    // after byte 9 is not.
    QTest::newRow("inside the request")
        << "at byte 8 paper-end" << status + "ABC" << status << QByteArray("\x12\x72");
    QTest::newRow("after the request")
        << "at byte 9 paper-end" << status + "ABC" << status << QByteArray("\x12\x12");
    QTest::newRow("after a receipt") << "after 1 receipts paper-near-end" << status + "R1\x0a" + cut()
                                     << status << QByteArray("\x12\x1e");
    QTest::newRow("cleared after a receipt") << "after 1 receipts clear paper-near-end"
                                             << status + "R1\x0a" + cut() << status << QByteArray("\x1e\x12");
}

void TestPrinterLines::timelineChangesTheStatusAtThePlannedMoment()
{
    QFETCH(QString, event);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    QFETCH(QByteArray, answers);
    Simulator sim(dir_->path());
    // A file and an option together; the file's line is the one tested, the option's fault is there from the
    // start.
    const QString faults = dir_->filePath(QStringLiteral("faults"));
    QFile file(faults);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("# planned\n" + event.toUtf8() + "\n");
    file.close();
    QStringList more = {QStringLiteral("--faults"), faults};
    if (event.startsWith(QLatin1String("after 1 receipts clear")))
        more << QStringLiteral("--fault") << QStringLiteral("paper-near-end");
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"), more);
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send(before));
    if (event.contains(QLatin1String("receipt")))
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    QVERIFY(client.send(after));
    QCOMPARE(client.read(2, 5000), answers);
    client.close();
    QVERIFY(sim.terminate());
}

void TestPrinterLines::timelineInTime()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"),
                                  {QStringLiteral("--fault"), QStringLiteral("after 1 s offline for 500ms")});
    Client client(url);
    QVERIFY(client.ok());
    // DLE EOT 1 every 50 ms: ready, off-line (bit 3) for half a second, ready again.
    QByteArray answers;
    QDeadlineTimer deadline(15000);
    while (!deadline.hasExpired() && !(answers.contains('\x1a') && answers.endsWith('\x12'))) {
        QVERIFY(client.send("\x10\x04\x01"));
        answers += client.read(1, 5000);
        QTest::qWait(50);
    }
    QVERIFY2(answers.startsWith('\x12') && answers.contains('\x1a') && answers.endsWith('\x12'),
             answers.toHex(' ').constData());
    client.close();
    QVERIFY(sim.terminate());
    // Status requests alone: the printer's own log.
    const QStringList log = sim.printerLog();
    const QStringList set = log.filter(QStringLiteral("[fault offline set at "));
    const QStringList cleared = log.filter(QStringLiteral("[fault offline cleared at "));
    QCOMPARE(set.size(), 1);
    QCOMPARE(cleared.size(), 1);
    QVERIFY2(set.first().endsWith(QStringLiteral("by the timeline (after 1 s offline for 500ms)]")),
             qPrintable(set.first()));
    // Timers come late on a loaded machine, never early.
    QVERIFY2(secondsIn(set.first()) >= 1.0, qPrintable(set.first()));
    QVERIFY2(secondsIn(cleared.first()) - secondsIn(set.first()) >= 0.5, qPrintable(cleared.first()));
    // In the order of the stream: ready answers, the change, off-line answers, the change back.
    const qsizetype first = log.indexOf(set.first());
    QVERIFY(log.mid(0, first).contains(QStringLiteral("DLE EOT 01 (printer status) [answered 12: online]")));
    QVERIFY(log.mid(first).contains(QStringLiteral("DLE EOT 01 (printer status) [answered 1A: offline]")));
}

void TestPrinterLines::timelineWindowsCompose_data()
{
    // The last event, paper near end, marks a moment: once a DLE EOT 4 sees it (1E), the request is asked.
    QTest::addColumn<QStringList>("faults");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    const QByteArray printer("\x10\x04\x01", 3);
    QTest::newRow("overlapping windows: off-line from the first's start to the second's end")
        << QStringList{"after 200ms offline for 600ms", "after 500ms offline for 600ms",
                       "after 950ms paper-near-end"}
        << printer << QByteArray("\x1a");
    QTest::newRow("a window ends: the start's fault holds")
        << QStringList{"offline", "after 200ms offline for 200ms", "after 600ms paper-near-end"} << printer
        << QByteArray("\x1a");
    QTest::newRow("after 0 receipts: at once")
        << QStringList{"after 0 receipts offline", "after 100ms paper-near-end"} << printer
        << QByteArray("\x1a");
    // 2^32 ms and a bit: neither due nor over when a 32-bit count of them would be (704 ms). DLE EOT 2:
    // cover open (04), no paper end (20).
    QTest::newRow("beyond 32-bit milliseconds")
        << QStringList{"after 71582.8 min paper-end", "cover-open for 71582.8 min",
                       "after 1200ms paper-near-end"}
        << QByteArray("\x10\x04\x02", 3) << QByteArray("\x16");
}

void TestPrinterLines::timelineWindowsCompose()
{
    QFETCH(QStringList, faults);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    Simulator sim(dir_->path());
    QStringList more;
    for (const QString& fault : faults)
        more << QStringLiteral("--fault") << fault;
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"), more);
    Client client(url);
    QVERIFY(client.ok());
    QByteArray paper;
    QDeadlineTimer deadline(15000);
    while (paper != "\x1e" && !deadline.hasExpired()) {
        QTest::qWait(30);
        QVERIFY(client.send(QByteArray("\x10\x04\x04", 3)));
        paper = client.read(1, 5000);
    }
    QCOMPARE(paper, QByteArray("\x1e"));
    QVERIFY(client.send(request));
    QCOMPARE(client.read(1, 5000).toHex(), answer.toHex());
    client.close();
    QVERIFY(sim.terminate());
}

void TestPrinterLines::controlChannelSetsAndClearsFaults_data()
{
    QTest::addColumn<bool>("standardInput");
    QTest::newRow("local socket") << false;
    QTest::newRow("standard input") << true;
}

void TestPrinterLines::controlChannelSetsAndClearsFaults()
{
    QFETCH(bool, standardInput);
    Simulator sim(dir_->path());
    const QString socket = dir_->filePath(QStringLiteral("control"));
    const QString url =
        sim.start(QStringLiteral("--tcp"), QStringLiteral("0"),
                  {QStringLiteral("--control"), standardInput ? QStringLiteral("-") : socket});
    const auto command = [&](const QString& line) {
        if (!standardInput)
            return controlLine(socket, line);
        sim.process().write(line.toUtf8() + '\n');
        while (!sim.process().canReadLine() && sim.process().waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(sim.process().readLine()).trimmed();
    };
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send("BEFORE\x0a\x10\x04\x04"));
    QCOMPARE(client.read(1, 5000), QByteArray("\x12"));
    QCOMPARE(command(QStringLiteral("set paper-end")), QStringLiteral("ok: paper-end set"));
    QVERIFY(client.send("HELD\x0a\x10\x04\x04"));
    QCOMPARE(client.read(1, 5000), QByteArray("\x72"));
    QCOMPARE(command(QStringLiteral("status")),
             QStringLiteral("paper-end; 0 receipts, 18 bytes received, 2 commands held"));
    QCOMPARE(command(QStringLiteral("set jam")).left(27), QStringLiteral("error: no such fault: jam ("));
    QCOMPARE(command(QStringLiteral("clear paper-end")), QStringLiteral("ok: paper-end cleared"));
    QCOMPARE(command(QStringLiteral("feed")), QStringLiteral("ok: fed"));
    QVERIFY(client.send("\x10\x04\x04" + cut()));
    QCOMPARE(client.read(1, 5000), QByteArray("\x12"));
    client.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    QVERIFY(sim.terminate());
    const QStringList log = sim.log(1);
    QCOMPARE(log.size(), 13);
    QCOMPARE(log.mid(0, 3), QStringList({"TEXT \"BEFORE\"", "LF",
                                         "DLE EOT 04 (paper sensor) [answered 12: paper present]"}));
    QVERIFY2(log[3].startsWith(QStringLiteral("[fault paper-end set at ")) &&
                 log[3].endsWith(QStringLiteral(" s by the control channel]")),
             qPrintable(log[3]));
    QCOMPARE(log.mid(4, 2), QStringList({"[printing stopped by paper-end: holding what arrives]",
                                         "DLE EOT 04 (paper sensor) [answered 72: paper end]"}));
    QVERIFY(log[6].startsWith(QStringLiteral("[fault paper-end cleared at ")));
    QCOMPARE(log.mid(7), QStringList({"[printing again: 2 commands held]", "TEXT \"HELD\"", "LF",
                                      "[feed button: one line fed]",
                                      "DLE EOT 04 (paper sensor) [answered 12: paper present]",
                                      "GS V 41 10 (feed and full cut)"}));
}

void TestPrinterLines::everyStatusRequestAndChangeReachesPrinterLog()
{
    Simulator sim(dir_->path());
    const QString socket = dir_->filePath(QStringLiteral("control"));
    const QString url = sim.start(
        QStringLiteral("--tcp"), QStringLiteral("0"),
        {QStringLiteral("--fault"), QStringLiteral("paper-end"), QStringLiteral("--control"), socket});
    Client client(url);
    QVERIFY(client.ok());
    // Out of paper, nothing held: the status requests alone are a job that ends at the pause after them.
    QVERIFY(client.send(QByteArray("\x10\x04\x04\x10\x04\x01", 6)));
    QCOMPARE(client.read(2, 5000), QByteArray("\x72\x1a"));
    client.close();
    const QStringList requests = {"[fault paper-end set]",
                                  "DLE EOT 04 (paper sensor) [answered 72: paper end]",
                                  "DLE EOT 01 (printer status) [answered 1A: offline]"};
    QTRY_COMPARE_WITH_TIMEOUT(sim.printerLog(), requests, 10000);
    // A change after that, and then SIGTERM: it is logged too.
    QCOMPARE(controlLine(socket, QStringLiteral("set cover-open")), QStringLiteral("ok: cover-open set"));
    QVERIFY(sim.terminate());
    const QStringList log = sim.printerLog();
    QCOMPARE(log.mid(0, 3), requests);
    QCOMPARE(log.size(), 4);
    QVERIFY2(log[3].startsWith(QStringLiteral("[fault cover-open set at ")) &&
                 log[3].endsWith(QStringLiteral(" s by the control channel]")),
             qPrintable(log[3]));
}

void TestPrinterLines::controlClientThatReadsNothingIsHeldBack()
{
    Simulator sim(dir_->path());
    const QString socket = dir_->filePath(QStringLiteral("control"));
    QVERIFY(!sim.start(QStringLiteral("--tcp"), QStringLiteral("0"), {QStringLiteral("--control"), socket})
                 .isEmpty());
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(socket), 5000);
    const long before = sim.statusKb("VmRSS");
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray path = QFile::encodeName(socket);
    QVERIFY(size_t(path.size()) < sizeof address.sun_path);
    std::memcpy(address.sun_path, path.constData(), size_t(path.size()));
    QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // 200,000 status requests, nothing read back: the printer stops taking them once their answers wait,
    // as a printer whose buffer is full, and the client's sending blocks.
    constexpr qsizetype Requests = 200000;
    QByteArray requests;
    for (qsizetype i = 0; i < Requests; ++i)
        requests += "status\n";
    qsizetype sent = 0;
    for (;;) {
        const ssize_t n =
            ::send(fd, requests.constData() + sent, size_t(requests.size() - sent), MSG_NOSIGNAL);
        if (n > 0) {
            sent += n;
            continue;
        }
        QVERIFY(n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK));
        pollfd p{fd, POLLOUT, 0};
        if (sent == requests.size() || ::poll(&p, 1, 1000) == 0)
            break;
    }
    QVERIFY2(sent < requests.size() / 2, qPrintable(QStringLiteral("%1 bytes taken").arg(sent)));
#ifndef QV_SANITIZED
    QVERIFY2(sim.statusKb("VmRSS") - before < 16 * 1024,
             qPrintable(QStringLiteral("%1 kB more").arg(sim.statusKb("VmRSS") - before)));
#endif
    // Once the client reads, the printer takes the rest: every request answered, in order.
    QByteArray answers;
    QDeadlineTimer deadline(120000);
    while (answers.count('\n') < Requests && !deadline.hasExpired()) {
        pollfd p{fd, short(POLLIN | (sent < requests.size() ? POLLOUT : 0)), 0};
        if (::poll(&p, 1, 1000) <= 0)
            continue;
        if (p.revents & POLLOUT) {
            const ssize_t n =
                ::send(fd, requests.constData() + sent, size_t(requests.size() - sent), MSG_NOSIGNAL);
            sent += std::max<ssize_t>(n, 0);
        }
        char buffer[65536];
        const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
        if (n > 0)
            answers.append(buffer, n);
    }
    ::close(fd);
    const QList<QByteArray> lines = answers.split('\n');
    QCOMPARE(lines.size() - 1, Requests);
    QVERIFY2(lines.first().startsWith("ready; 0 receipts") && lines[Requests - 1] == lines.first(),
             lines.first().constData());
    QVERIFY(sim.terminate());
}

void TestPrinterLines::twoPrintersPrintTwoJobsAtOnce()
{
    Simulator sim(dir_->path());
    const QString socket = dir_->filePath(QStringLiteral("control"));
    // The kitchen's printer has its paper near its end from the start, the bar's not.
    const QStringList urls =
        sim.launch({QStringLiteral("--control"), socket, QStringLiteral("--tcp"), QStringLiteral("0"),
                    QStringLiteral("--fault"), QStringLiteral("paper-near-end"), QStringLiteral("--tcp"),
                    QStringLiteral("0")},
                   2);
    QCOMPARE(urls.size(), 2);
    const QString kitchen = QString::number(QUrl(urls[0]).port());
    const QString bar = QString::number(QUrl(urls[1]).port());
    QVERIFY(kitchen != bar);
    // Both connected at once, each answered while the other is still open.
    Client first(urls[0]);
    Client second(urls[1]);
    QVERIFY(first.ok() && second.ok());
    QVERIFY(first.send("KITCHEN\x0a\x10\x04\x04"));
    QVERIFY(second.send("BAR\x0a\x10\x04\x04"));
    QCOMPARE(second.read(1, 5000), QByteArray("\x12"));
    QCOMPARE(first.read(1, 5000), QByteArray("\x1e"));
    // The control channel names one of them by its port.
    QCOMPARE(controlLine(socket, bar + QStringLiteral(" set cover-open")),
             bar + QStringLiteral(": ok: cover-open set"));
    QCOMPARE(controlLine(socket, QStringLiteral("9 set cover-open")),
             QStringLiteral("error: no printer on port 9"));
    QVERIFY(first.send("\x10\x04\x02" + cut()));
    QVERIFY(second.send("\x10\x04\x02"));
    QCOMPARE(first.read(1, 5000), QByteArray("\x12"));
    QCOMPARE(second.read(1, 5000), QByteArray("\x16"));
    QCOMPARE(controlLine(socket, QStringLiteral("clear cover-open")),
             kitchen + QStringLiteral(": ok: cover-open was not set: nothing cleared | ") + bar +
                 QStringLiteral(": ok: cover-open cleared"));
    QVERIFY(second.send(cut()));
    first.close();
    second.close();
    QTRY_VERIFY_WITH_TIMEOUT(
        QFile::exists(sim.file(1, "log", kitchen)) && QFile::exists(sim.file(1, "log", bar)), 5000);
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1, kitchen).first(), QStringLiteral("[fault paper-near-end set]"));
    QVERIFY(sim.log(1, kitchen).contains(QStringLiteral("TEXT \"KITCHEN\"")));
    QVERIFY(sim.log(1, bar).contains(QStringLiteral("TEXT \"BAR\"")));
    QVERIFY(!sim.log(1, bar).contains(QStringLiteral("[fault paper-near-end set]")));
    QVERIFY(!QFile::exists(sim.file(2, "log", kitchen)) && !QFile::exists(sim.file(2, "log", bar)));
    QVERIFY(!QFile::exists(sim.file(1, "log")));
}

void TestPrinterLines::heldBackUnderPaperEndWithinBoundedMemory()
{
#ifdef QV_SANITIZED
    QSKIP("the sanitizer's shadow memory and quarantine are resident as well: the bound is held in the plain "
          "build");
#endif
    Simulator sim(dir_->path());
    const QString socket = dir_->filePath(QStringLiteral("control"));
    const QString url =
        sim.start(QStringLiteral("--tcp"), QStringLiteral("0"),
                  {QStringLiteral("--fault"), QStringLiteral("paper-end"), QStringLiteral("--control"),
                   socket, QStringLiteral("--idle-timeout"), QStringLiteral("0")});
    const long startKb = sim.statusKb("VmRSS");
    QVERIFY(startKb > 0);
    // 100 MB: short commands first, each one to hold (text, line feed, a print mode), then QR code data
    // stored again and again, which costs the printer little once it prints again.
    QByteArray small;
    while (small.size() < 256 * 1024)
        small += QByteArray("LINE 0123456789\x0a\x1b\x21\x00", 20);
    QByteArray store("\x1d\x28\x6b\x5b\x1b\x31\x50\x30", 8);
    store += QByteArray(7000, 'Q');
    QByteArray block;
    while (block.size() + store.size() <= 64 * 1024)
        block += store;
    constexpr qint64 Total = 100LL * 1000 * 1000;
    RawClient client(url);
    QVERIFY(client.ok());
    std::atomic<qint64> sent{0};
    // However the test ends, the sender is stopped and waited for.
    struct Joined {
        std::thread thread;
        int fd;
        ~Joined()
        {
            if (thread.joinable()) {
                ::shutdown(fd, SHUT_RDWR);
                thread.join();
            }
        }
    } joined{{}, client.fd()};
    std::thread& sender = joined.thread;
    sender = std::thread([&] {
        if (::send(client.fd(), small.constData(), small.size(), MSG_NOSIGNAL) != small.size())
            return;
        sent += small.size();
        // Whole blocks, then a tail of QR code data ended by another store's header.
        while (sent < Total) {
            const qint64 piece = std::min<qint64>(block.size(), Total - sent);
            qint64 done = 0;
            while (done < piece) {
                const ssize_t n = ::send(client.fd(), block.constData() + done,
                                         static_cast<size_t>(piece - done), MSG_NOSIGNAL);
                if (n <= 0)
                    return;
                done += n;
                sent += n;
            }
        }
    });
    // The sender is held back: nothing moves for a second, well before the 100 MB.
    qint64 seen = -1;
    QDeadlineTimer deadline(30000);
    while (sent != seen && !deadline.hasExpired()) {
        seen = sent;
        QTest::qWait(1000);
    }
    const long heldKb = sim.statusKb("VmRSS");
    QVERIFY2(sent < 32 * 1024 * 1024, qPrintable(QStringLiteral("%1 bytes taken").arg(sent.load())));
    QVERIFY2(heldKb - startKb < 64 * 1024,
             qPrintable(QStringLiteral("%1 kB more resident").arg(heldKb - startKb)));
    // Paper again: everything is printed, and the sender goes on to the end.
    QCOMPARE(controlLine(socket, QStringLiteral("clear paper-end")), QStringLiteral("ok: paper-end cleared"));
    sender.join();
    QCOMPARE(sent.load(), Total);
    client.shutdownWrite();
    QCOMPARE(client.readToEnd(120000), QByteArray());
    const long peakKb = sim.statusKb("VmHWM");
    QVERIFY(sim.terminate());
    QVERIFY2(peakKb - startKb < 128 * 1024,
             qPrintable(QStringLiteral("peak %1 kB over %2").arg(peakKb).arg(startKb)));
    QVERIFY2(sim.log(1).filter(QStringLiteral("[printer full at ")).size() == 1,
             qPrintable(sim.log(1).mid(0, 5).join('\n')));
    QStringList all;
    for (const QString& name :
         QDir(sim.outDir()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
        all += Simulator::lines(sim.outDir() + QLatin1Char('/') + name);
    QCOMPARE(all.filter(QStringLiteral("[printer full at ")).size(),
             all.filter(QStringLiteral("[reading the line again at ")).size());
}

void TestPrinterLines::randomBytesPeakWithinBoundedMemory()
{
#ifdef QV_SANITIZED
    QSKIP("the sanitizer's shadow memory and quarantine are resident as well: the bound is held in the plain "
          "build");
#endif
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    QByteArray noise(1024 * 1024, '\0');
    QRandomGenerator rng(25);
    for (char& c : noise)
        c = static_cast<char>(rng.bounded(256));
    RawClient client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send(noise));
    client.shutdownWrite();
    // The printer closes the connection once the job is printed.
    client.readToEnd(120000);
    const long peakKb = sim.statusKb("VmHWM");
    QVERIFY(sim.terminate());
    QVERIFY2(peakKb > 0 && peakKb < 200 * 1024, qPrintable(QStringLiteral("peak %1 kB").arg(peakKb)));
    QVERIFY(QFile::exists(sim.file(1, "png")));
}

void TestPrinterLines::acceptBacksOffWhenOutOfDescriptors()
{
    Simulator sim(dir_->path());
    // A few descriptors more than the program needs: after a few clients it is out of them.
    const QStringList probe = sim.launch({QStringLiteral("--tcp"), QStringLiteral("0")});
    QCOMPARE(probe.size(), 1);
    const int open = static_cast<int>(QDir(QStringLiteral("/proc/%1/fd").arg(sim.process().processId()))
                                          .entryList(QDir::Files | QDir::System)
                                          .size());
    QVERIFY(sim.terminate());
    QVERIFY(open > 3);
    // Room for four connections beside the descriptors the line leaves free.
    const QString limit = QStringLiteral("--nofile=%1:%1").arg(open + TcpLine::ReservedDescriptors + 4);
    const QStringList urls = sim.launch(
        {QStringLiteral("--tcp"), QStringLiteral("0"), QStringLiteral("--idle-timeout"), QStringLiteral("0")},
        1, {tool("prlimit"), limit});
    QCOMPARE(urls.size(), 1);
    // The first client prints while there is room (fonts are loaded then); its receipt is cut before the
    // descriptors run out, the others end with their connections, which frees one for their files.
    RawClient first(urls[0]);
    QVERIFY(first.ok());
    QVERIFY(first.send("FIRST\x0a" + cut()));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    constexpr int Waiting = 16;
    std::vector<std::unique_ptr<RawClient>> clients;
    for (int i = 0; i < Waiting; ++i) {
        clients.push_back(std::make_unique<RawClient>(urls[0]));
        QVERIFY(clients.back()->ok());
        QVERIFY(clients.back()->send("WAITING\x0a"));
    }
    QTest::qWait(500);
    // Out of descriptors, with connections left in the kernel's queue: the printer sleeps, not spins.
    const long before = sim.cpuTicks();
    QTest::qWait(2000);
    const long used = sim.cpuTicks() - before;
    QVERIFY2(used < sysconf(_SC_CLK_TCK) / 2, qPrintable(QStringLiteral("%1 ticks in 2 s").arg(used)));
    // A receipt that ends by a pause, while every client still waits, is written all the same: the
    // connections have not taken the descriptors its files need.
    QVERIFY(first.send("PAUSED\x0a"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 10000);
    QVERIFY(QFile::exists(sim.file(2, "png")));
    QVERIFY(sim.log(2).contains(QStringLiteral("TEXT \"PAUSED\"")));
    // As they end, every one of them is taken in turn, and a new client is answered.
    first.shutdownWrite();
    QCOMPARE(first.readToEnd(10000), QByteArray());
    for (auto& c : clients) {
        c->shutdownWrite();
        QCOMPARE(c->readToEnd(10000), QByteArray());
    }
    clients.clear();
    QCOMPARE(
        runClient(tool("nc"),
                  {QStringLiteral("-N"), QStringLiteral("127.0.0.1"), QString::number(QUrl(urls[0]).port())},
                  "\x10\x04\x01"),
        QByteArray("\x12"));
    QVERIFY(sim.terminate());
    const QString errors = QString::fromLocal8Bit(sim.process().readAllStandardError());
    QVERIFY2(!errors.contains(QStringLiteral("cannot write")), qPrintable(errors));
    QStringList all;
    for (const QString& name :
         QDir(sim.outDir()).entryList({QStringLiteral("*.log")}, QDir::Files, QDir::Name))
        all += Simulator::lines(sim.outDir() + QLatin1Char('/') + name);
    // Once accepting again it may run out a second time while the receipts' files take descriptors (how
    // often depends on the machine's pace); every outage is told once and every one of them ends.
    const qsizetype outages =
        all.filter(QStringLiteral("[cannot accept a connection: Too many open files; trying again")).size();
    QVERIFY2(outages >= 1, qPrintable(all.join('\n')));
    QCOMPARE(all.count(QStringLiteral("[accepting connections again]")), outages);
    QCOMPARE(all.count(QStringLiteral("TEXT \"WAITING\"")), Waiting);
    QCOMPARE(QDir(sim.outDir()).entryList({QStringLiteral("receipt-*.png")}, QDir::Files).size(),
             Waiting + 2);
}

QTEST_GUILESS_MAIN(TestPrinterLines)
#include "tst_printerlines.moc"
