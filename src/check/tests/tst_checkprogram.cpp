// test support
#include "support/filesizelimit.h"
#include "support/testpty.h"

// Qt
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSocketNotifier>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

// std
#include <memory>
#include <optional>
#include <vector>

// system
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using qv::test::TestPty;

namespace
{

// The far end of a pseudo-terminal played by the test: each rule answers a request (the bytes received
// since the last answer end with it) with its reply, after a delay; bytes to send at once go out as soon
// as the program has opened the line and written something.
class ScriptedFarEnd
{
public:
    // A request must not be empty, because endsWith() with an empty array is true and such a rule
    // would match whatever arrives.
    struct Rule {
        // A plain literal ends at its first NUL, so a request or reply that holds a zero byte has
        // to be built with an explicit length, as the NUL rows of the tables do.
        QByteArray request;
        QByteArray reply;
        // In milliseconds. Even zero goes through a timer, so the reply leaves on a later pass of
        // the event loop and not from inside read().
        int delayMs = 0;
    };
    // A reply that is no reply: the device goes away instead (an adapter pulled out).
    static constexpr const char* kHangUp = "<hang up>";

    // The master must not block, because read() drains it until a call returns nothing. It must
    // close on exec, because a child process that inherited a copy would keep the line up after
    // closeMaster() and the hang-up would never be noticed.
    explicit ScriptedFarEnd(std::vector<Rule> rules)
        : pty_(TestPty::NonBlockingMaster | TestPty::CloseOnExec), rules_(std::move(rules))
    {
        // The notifier fires from the event loop, so this end is mute while a test blocks in a
        // call such as waitForFinished(). A test that needs answers has to spin a loop meanwhile,
        // as quorvane() does.
        notifier_ = std::make_unique<QSocketNotifier>(pty_.master(), QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { read(); });
    }

    [[nodiscard]] QString path() const { return pty_.path(); }
    // The complete input since construction, untouched by the matching, so that a test can compare
    // exactly what the program put on the line, including nothing at all.
    [[nodiscard]] const QByteArray& received() const { return received_; }

private:
    // Takes everything that is waiting, then looks for one rule to answer. Requests that arrive
    // together in one batch are matched by the end of the batch: with rules for 01 and for 02, the
    // bytes 01 02 read at once get the answer to 02 alone.
    void read()
    {
        char buffer[4096];
        for (;;) {
            const ssize_t n = ::read(pty_.master(), buffer, sizeof buffer);
            // A drained non-blocking descriptor returns -1, which is the ordinary way out of the
            // loop, so no error is reported here.
            if (n <= 0)
                break;
            // The length is passed on because the bytes may contain NUL.
            received_.append(buffer, n);
            pending_.append(buffer, n);
        }
        // Rules are tried in list order and the first match wins, so where one request is the tail
        // of another the longer one has to stand first.
        for (const Rule& rule : rules_) {
            // A request that comes in pieces simply does not match yet; its bytes stay in pending_
            // and the next activation tries again with more of them.
            if (!pending_.endsWith(rule.request))
                continue;
            // Starting afresh keeps bytes that were already answered from forming part of a later
            // match.
            pending_.clear();
            // The timer's lambda needs reply bytes of its own, since it runs after this loop has
            // ended.
            const QByteArray reply = rule.reply;
            if (reply == kHangUp) {
                // The notifier goes before the descriptor it watches, so that it is never left on
                // a closed one or on a number the system has since given to something else.
                notifier_.reset();
                pty_.closeMaster();
                // Leaves at once: from here on there is neither a master to write to nor a
                // notifier to call read() again.
                return;
            }
            QTimer::singleShot(rule.delayMs, [this, reply] { pty_.send(reply); });
            break;
        }
    }

    // Declared before notifier_, so it is destroyed after it: members go in reverse order, and the
    // descriptor outlives the notifier that watches it.
    TestPty pty_;
    std::vector<Rule> rules_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray received_;
    // What has come in since the last matched request; read() empties it on a match, while
    // received_ keeps growing.
    QByteArray pending_;
};

using Rules = std::vector<ScriptedFarEnd::Rule>;

// A TCP device on loopback that goes away: it closes the connection as soon as it is made, or when the
// first bytes come (closing, or resetting it).
class VanishingPeer
{
public:
    // AtOnce never reads a byte. The other two wait for the first bytes, so the program has a
    // working connection before it loses it; they differ in how the connection ends, by an orderly
    // close or by a reset.
    enum class When { AtOnce, CloseOnBytes, ResetOnBytes };

    explicit VanishingPeer(When when) : when_(when)
    {
        // Port 0 lets the system pick a free port, so that tests running side by side do not
        // collide; target() asks the server which one it became.
        server_.listen(QHostAddress::LocalHost, 0);
        // Runs from the event loop like the pseudo-terminal's far end, so the connection is closed
        // only while the test spins one.
        QObject::connect(&server_, &QTcpServer::newConnection, [this] {
            // The socket belongs to the server as its child and is deleted with it at the latest,
            // so nothing here deletes it.
            QTcpSocket* socket = server_.nextPendingConnection();
            if (when_ == When::AtOnce) {
                socket->close();
                return;
            }
            // The socket is also the context object, so the connection disappears with it and the
            // lambda cannot run on a deleted socket.
            QObject::connect(socket, &QTcpSocket::readyRead, socket, [this, socket] {
                socket->readAll();
                if (when_ == When::ResetOnBytes) {
                    // A linger of zero makes the close a reset.
                    const linger abrupt{1, 0};
                    ::setsockopt(int(socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &abrupt,
                                 sizeof abrupt);
                }
                // Comes after the linger option, which takes effect at the moment of closing and
                // needs a descriptor that is still open.
                socket->close();
            });
        });
    }
    [[nodiscard]] QString target() const
    {
        // Names the IPv4 loopback address to match the listener, and is valid as soon as the
        // constructor has returned.
        return QStringLiteral("tcp://127.0.0.1:%1").arg(server_.serverPort());
    }

private:
    When when_;
    QTcpServer server_;
};

// quorvane-printer, headless, for one test.
class Simulator
{
public:
    // The folder should be the test's own temporary one, since the output folder is placed beneath
    // it. Nothing runs until start().
    explicit Simulator(const QString& folder) : folder_(folder) {}
    // Ends the process before the test leaves, so that it does not outlive the temporary folder it
    // writes to.
    ~Simulator()
    {
        if (process_.state() != QProcess::NotRunning) {
            // Asks politely first and kills after five seconds without an end. The second wait
            // collects the process either way and returns at once if it has already finished.
            process_.terminate();
            if (!process_.waitForFinished(5000))
                process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // The target its first line names: a device path or tcp://HOST:PORT.
    QString start(const QStringList& arguments)
    {
        process_.setProgram(QStringLiteral(QV_PRINTER_BINARY));
        // The caller's arguments follow the fixed ones and select the line (a link path or a TCP
        // address), the faults and the command set.
        process_.setArguments(
            QStringList{QStringLiteral("--headless"), QStringLiteral("--out"), folder_ + "/out"} + arguments);
        // Standard error goes straight to the test's own, so the simulator's complaints show up in
        // the test log, while standard output stays readable for start().
        process_.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        process_.start();
        // A null string stands for failure, here as well as when no line comes; callers test the
        // result with isEmpty().
        if (!process_.waitForStarted(10000))
            return {};
        // One read may bring just part of a line, so this goes on until a whole line is there. It
        // gives up when ten seconds pass without output or when the process ends, and readLine()
        // then returns whatever has come.
        while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
        }
        return QString::fromLocal8Bit(process_.readLine()).trimmed();
    }

private:
    QString folder_;
    QProcess process_;
};

// What one run of the program left behind. A code of -1 means it was still running at the time
// limit and was killed, in which case both texts stay empty; -2 means it crashed. Neither matches
// a code the tests expect, so both show up as failures.
struct Run {
    int code = -1;
    QString out;
    QString err;
};

// Runs quorvane with the arguments in dir, without a display, while this test's event loop keeps serving
// its far ends.
// The program set up to run in dir, without a display and with none of the caller's ports.
void prepare(QProcess& process, const QString& dir, const QStringList& arguments,
             const QString& program = QStringLiteral(QV_PROGRAM))
{
    // Kept apart from quorvane() for the test that must start a run and go on working while it
    // lasts.
    process.setProgram(program);
    process.setArguments(arguments);
    // Lets tests pass bare names such as t.check, which is also the form they then look for in the
    // verdict lines.
    process.setWorkingDirectory(dir);
    // Starts from the caller's environment and takes out what could change a result: a port or log
    // set there would otherwise apply to a run that names none.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM", "QUORVANE_COM1",
                             "QUORVANE_COM2", "QUORVANE_LPT1", "QUORVANE_LOG"})
        environment.remove(QString::fromLatin1(name));
    // Gives the run a configuration folder inside the test's own, so that the settings of whoever
    // runs the tests have no influence and are not touched.
    environment.insert(QStringLiteral("XDG_CONFIG_HOME"), dir + "/config");
    process.setProcessEnvironment(environment);
}

// Spins an event loop instead of calling waitForFinished(), because the scripted far ends live on
// this same thread: with the thread blocked, the program would wait for answers that nobody sends.
Run quorvane(const QString& dir, const QStringList& arguments,
             const QString& program = QStringLiteral(QV_PROGRAM))
{
    QProcess process;
    prepare(process, dir, arguments, program);
    QEventLoop loop;
    // Connected before the start, so that even a run that ends immediately is seen to end.
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    // The loop is the timer's context object, so a timer still pending when this function returns
    // is dropped with it.
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    Run run;
    // Still running here means that the timer ended the loop, not the process. The untouched Run
    // with its -1 is returned.
    if (process.state() != QProcess::NotRunning) {
        process.kill();
        process.waitForFinished(5000);
        return run;
    }
    // exitCode() has a meaning only after a normal exit, so a crash is given a value of its own
    // instead of a number that might pass for a verdict.
    run.code = process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -2;
    run.out = QString::fromUtf8(process.readAllStandardOutput());
    run.err = QString::fromUtf8(process.readAllStandardError());
    return run;
}

// Creates the file or empties an existing one, and returns false if it cannot be opened or takes
// fewer bytes than given, so a caller can wrap the call in QVERIFY.
bool writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(contents) == contents.size();
}

// The JUnit file as a JUnit reader from Debian reads it (python3-junitparser): one line per suite with its
// counts, one per case with its result, the failure's message and text.
QStringList readJUnit(const QString& path)
{
    // The text of a failure is joined with " / " so that a case stays on one line, which the split
    // at the end relies on. The out= field says whether the suite's system-out shows bytes sent on
    // COM1, and so whether the file got as far as sending.
    static const char* script = R"(
import sys
from junitparser import JUnitXml, Failure, Skipped, Error
xml = JUnitXml.fromfile(sys.argv[1])
for suite in xml:
    # This version reads a suite's system-out only through its element.
    out = suite._elem.findtext("system-out") or ""
    print("suite %s tests=%d failures=%d errors=%d skipped=%d out=%s" % (suite.name, suite.tests, suite.failures,
          suite.errors, suite.skipped, "yes" if "COM1 >" in out else "no"))
    for case in suite:
        kinds = [r.__class__.__name__ for r in case.result]
        line = "case %s | %s" % (case.name, ",".join(kinds) or "passed")
        for r in case.result:
            if isinstance(r, Failure):
                line += " | %s | %s" % (r.message, " / ".join((r.text or "").strip().splitlines()))
            if isinstance(r, Error):
                line += " | %s" % r.message
        print(line)
)";
    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"), QString::fromLatin1(script), path});
    // A failed reader yields one line that no test expects, so the comparison fails and prints
    // Python's own message.
    if (!python.waitForFinished(30000) || python.exitCode() != 0)
        return {QStringLiteral("junitparser failed: ") + QString::fromUtf8(python.readAllStandardError())};
    return QString::fromUtf8(python.readAllStandardOutput()).split(u'\n', Qt::SkipEmptyParts);
}

const QByteArray kReadyCheck = "# a ready printer\n"
                               "send 10 04 01\n"
                               "expect 12 within 1s\n"
                               "status ready online !paper-end\n"
                               "send 1B 40 \"Quorvane\" 0A 1D 56 00\n"
                               "send 10 04 04\n"
                               "expect 12/12\n";

} // namespace

class TestCheckProgram : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls this before each row of each test, not once per function.
    void init();
    void againstTheSimulator_data();
    void againstTheSimulator();
    void scriptedDevice_data();
    void scriptedDevice();
    void twoPortsInOneFile();
    void fromStandardInputAndByAnyName();
    void aPortThatCannotOpen();
    void aDeviceThatGoesAway();
    void aDeviceThatGoesAwayAtAnyMoment_data();
    void aDeviceThatGoesAwayAtAnyMoment();
    void writesToLpt1();
    void malformedFileSendsNothing();
    void messagesPointAtTheFault_data();
    void messagesPointAtTheFault();
    void malformedOptions_data();
    void malformedOptions();
    void junitReadByAJUnitReader();
    void junitToWhatStandsAtItsPath_data();
    void junitToWhatStandsAtItsPath();
    void junitOnAFullDiskKeepsTheEarlierReport();
    void aSignalWritesTheReportOfWhatRan_data();
    void aSignalWritesTheReportOfWhatRan();
    void statusCommand_data();
    void statusCommand();
    void statusOfASilentDevice();
    void statusOfAStarPrinter_data();
    void statusOfAStarPrinter();
    void statusOfALineThatFailsPartWay_data();
    void statusOfALineThatFailsPartWay();
    void trafficLog();
    void trafficLogTellsAStarStatusBlock();
    void receivedBytesAreLoggedWhenTheyArrive();
    void aDeviceIsLockedAsItselfNotByThePathGiven();
    void colourOnlyOnATerminal();
    void examplesPass_data();
    void examplesPass();

private:
    // Replaced by init(), so every row starts with an empty folder, and files of the same name
    // from an earlier row cannot leak in.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestCheckProgram::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    // A failed check in init() makes Qt Test skip the test body, so the tests can use dir_ without
    // looking again.
    QVERIFY(dir_->isValid());
}

void TestCheckProgram::againstTheSimulator_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("faults");
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines"); // in the output, in this order

    // The expected texts stop before the timing ("first after"), which differs from run to run.
    QTest::newRow("ready, pty") << "--link"
                                << "" << kReadyCheck << 0
                                << QStringList{
                                       "PASS ready.check:3 expect 12 within 1s (1 byte, first after",
                                       "PASS ready.check:4 status ready online !paper-end (online, cover "
                                       "closed, paper present)",
                                       "PASS ready.check:7 expect 12/12 (1 byte",
                                       "3 passed, 0 failed, 0 errors, 0 skipped"};
    QTest::newRow("ready, tcp") << "--tcp"
                                << "" << kReadyCheck << 0
                                << QStringList{"PASS ready.check:4 status ready",
                                               "3 passed, 0 failed, 0 errors, 0 skipped"};
    // The conditions do not exclude one another: a printer low on paper is ready and
    // paper-near-end at once, so both words hold in a single status step.
    QTest::newRow("paper near end") << "--link"
                                    << "paper-near-end"
                                    << QByteArray("status ready paper-near-end\nsend 10 04 04\nexpect 1E\n")
                                    << 0 << QStringList{"(online, cover closed, paper near end)", "2 passed"};
    // Without --keep-going the first failure ends the file. The second status would hold, and yet
    // it is reported as skipped, and the exit code is 1.
    QTest::newRow("paper end fails ready")
        << "--link"
        << "paper-end" << QByteArray("status ready\nstatus paper-end\n") << 1
        << QStringList{"FAIL ready.check:1 status ready: ready does not hold: "
                       "offline, cover closed, paper end, stopped by paper end",
                       "SKIP ready.check:2 status paper-end", "0 passed, 1 failed, 0 errors, 1 skipped"};
    // The ! form asks that a condition does not hold, so one step can demand an open cover and
    // deny readiness together.
    QTest::newRow("cover open over tcp")
        << "--tcp"
        << "cover-open" << QByteArray("status cover-open offline !ready\nsend 10 04 02\nexpect 16\n") << 0
        << QStringList{"offline, cover open, paper present", "2 passed"};
    QTest::newRow("cutter error") << "--link"
                                  << "cutter-error"
                                  << QByteArray("status error cutter-error !unrecoverable-error\n") << 0
                                  << QStringList{"error, cutter error", "1 passed"};
    QTest::newRow("a fault asked for by its own name")
        << "--link"
        << "mechanical-error" << QByteArray("status mechanical-error error !cutter-error !ready\n") << 0
        << QStringList{
               "PASS ready.check:1 status mechanical-error error !cutter-error !ready (offline, cover "
               "closed, paper present, error, mechanical error)"};
    // The answer 1A differs from the expected 12, so this is a failed check with exit code 1 and
    // not a line error. Square brackets in the received line mark the first byte that differs.
    QTest::newRow("a fault the file does not expect")
        << "--link"
        << "offline" << QByteArray("send 10 04 01\nexpect 12\n") << 1
        << QStringList{"FAIL ready.check:2 expect 12: got 1A after", "     expected: 12",
                       "     received: [1A]"};
}

void TestCheckProgram::againstTheSimulator()
{
    QFETCH(QString, line);
    QFETCH(QString, faults);
    QFETCH(QByteArray, check);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    Simulator simulator(dir_->path());
    // Over TCP the simulator picks a free port itself, because 0 is passed; otherwise it is told
    // where to put the link to its pseudo-terminal.
    QStringList arguments{line, line == u"--tcp" ? QStringLiteral("127.0.0.1:0") : dir_->path() + "/printer"};
    if (!faults.isEmpty())
        arguments << QStringLiteral("--fault") << faults;
    // Waiting for this line also settles the order: the program is not started until the simulator
    // has announced its target.
    const QString printed = simulator.start(arguments);
    QVERIFY2(!printed.isEmpty(), "the simulator did not start");
    // A TCP port is known only from the printed line, while the link has the path that was chosen
    // above.
    const QString target = line == u"--tcp" ? printed : dir_->path() + "/printer";
    QVERIFY(writeFile(dir_->filePath("ready.check"), check));
    const Run run = quorvane(dir_->path(), {"check", "--com1", target, "ready.check"});
    QVERIFY2(run.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    // The search resumes behind the previous hit, so the expected lines have to appear in the
    // given order, with anything allowed between them.
    qsizetype at = 0;
    for (const QString& expected : lines) {
        const qsizetype found = run.out.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("no '%1' in\n%2").arg(expected, run.out)));
        at = found + expected.size();
    }
    // Without a window: no data folder, no Serial.cfg, no colour into a pipe.
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("데이타"))));
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("Serial.cfg"))));
    // The escape character begins a colour sequence, so its absence shows plain output.
    QVERIFY(!run.out.contains(QLatin1Char('\x1b')));
}

void TestCheckProgram::scriptedDevice_data()
{
    QTest::addColumn<QByteArray>("check");
    // Holds a list of rules behind a shared pointer, which the test function unpacks again.
    QTest::addColumn<QVariant>("rules");
    QTest::addColumn<QStringList>("extra"); // more arguments
    QTest::addColumn<int>("code");
    QTest::addColumn<QStringList>("lines");

    // A test table stores values through the meta-type system; the shared pointer gives it
    // something cheap to copy, whatever the rules themselves are.
    const auto rules = [](Rules r) { return QVariant::fromValue(std::make_shared<Rules>(std::move(r))); };
    // Lengths are given for request and reply alike, since both begin with a NUL and would be
    // empty as plain literals.
    QTest::newRow("NUL bytes") << QByteArray("send 00 01 00\nexpect 00 00 \"A\" 00\n")
                               << rules({{QByteArray("\0\1\0", 3), QByteArray("\0\0A\0", 4)}})
                               << QStringList{} << 0
                               << QStringList{"PASS t.check:2 expect 00 00 \"A\" 00 (4 bytes", "1 passed"};
    QTest::newRow("masks and wildcards")
        << QByteArray("send 01\nexpect 12/12 ?? 80/80\n") << rules({{"\x01", QByteArray("\x1e\x00\xff", 3)}})
        << QStringList{} << 0 << QStringList{"PASS t.check:2 expect 12/12 ?? 80/80 (3 bytes"};
    // The star swallows what precedes the wanted bytes, and the count covers it as well: 12 bytes
    // of chatter with its line end plus 4 for OK and its line end make 16.
    QTest::newRow("a star over chatter")
        << QByteArray("send 01\nexpect * \"OK\" 0D 0A within 2s\n")
        << rules({{"\x01", "booting...\r\nOK\r\n"}}) << QStringList{} << 0
        << QStringList{"PASS t.check:2 expect * \"OK\" 0D 0A within 2s (16 bytes"};
    // The reply is due 600 ms after the request and the step ends at 100 ms, so it must fail with
    // nothing received.
    QTest::newRow("a late answer") << QByteArray("send 01\nexpect 12 within 100ms\n")
                                   << rules({{"\x01", "\x12", 600}}) << QStringList{} << 1
                                   << QStringList{
                                          "FAIL t.check:2 expect 12 within 100ms: nothing within 100 ms",
                                          "     received: (nothing)",
                                          "0 passed, 1 failed, 0 errors, 0 skipped"};
    QTest::newRow("a late answer, in time")
        << QByteArray("send 01\nexpect 12 within 3s\n") << rules({{"\x01", "\x12", 300}}) << QStringList{}
        << 0 << QStringList{"PASS t.check:2 expect 12 within 3s (1 byte, first after"};
    // The wait lets both bytes arrive before the expect begins, hence "already waiting" in place
    // of a time. Without a star the match starts at the first unread byte, so the stray 55 fails
    // it although 12 follows.
    QTest::newRow("a stray byte") << QByteArray("send 01\nwait 200\nexpect 12\n")
                                  << rules({{"\x01", "\x55\x12"}}) << QStringList{} << 1
                                  << QStringList{"FAIL t.check:3 expect 12: got 55 already waiting",
                                                 "     expected: 12", "     received: [55] 12"};
    // A time without a unit counts as milliseconds, as the message "within 200 ms" confirms.
    QTest::newRow("a silent device") << QByteArray("send 01\nexpect 12 within 200\nexpect 34\n") << rules({})
                                     << QStringList{} << 1
                                     << QStringList{
                                            "FAIL t.check:2 expect 12 within 200: nothing within 200 ms",
                                            "SKIP t.check:3 expect 34",
                                            "0 passed, 1 failed, 0 errors, 1 skipped"};
    // No rule answers 01, so the first silence holds. The answer to 02 comes after 100 ms, well
    // inside the second step's window, and fails it without waiting for the full second.
    QTest::newRow("expect nothing")
        << QByteArray("send 01\nexpect nothing within 200\nsend 02\nexpect nothing within 1s\n")
        << rules({{"\x02", "\x99", 100}}) << QStringList{} << 1
        << QStringList{"PASS t.check:2 expect nothing within 200",
                       "FAIL t.check:4 expect nothing within 1s: got 99 after"};
    // The 12 that failed the first expect must not be left over for the second one, which would
    // otherwise read 12 where it wants 22.
    QTest::newRow("keep going") << QByteArray("send 01\nexpect 13 within 200\nsend 02\nexpect 22\n")
                                << rules({{"\x01", "\x12"}, {"\x02", "\x22"}}) << QStringList{"--keep-going"}
                                << 1
                                << QStringList{"FAIL t.check:2", "PASS t.check:4 expect 22",
                                               "1 passed, 1 failed, 0 errors, 0 skipped"};
}

void TestCheckProgram::scriptedDevice()
{
    QFETCH(QByteArray, check);
    QFETCH(QVariant, rules);
    QFETCH(QStringList, extra);
    QFETCH(int, code);
    QFETCH(QStringList, lines);
    // The far end gets its own copy of the list. It must exist before the run, because its
    // pseudo-terminal path is one of the arguments.
    ScriptedFarEnd device(*rules.value<std::shared_ptr<Rules>>());
    QVERIFY(writeFile(dir_->filePath("t.check"), check));
    // The extra options go in front of the file name.
    const Run run = quorvane(dir_->path(),
                             QStringList{"check", "--com1", device.path()} + extra + QStringList{"t.check"});
    QVERIFY2(run.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    qsizetype at = 0;
    for (const QString& expected : lines) {
        const qsizetype found = run.out.indexOf(expected, at);
        QVERIFY2(found >= 0, qPrintable(QStringLiteral("no '%1' in\n%2").arg(expected, run.out)));
        at = found + expected.size();
    }
}

// Switches ports while an answer is outstanding: the 12 for COM1 arrives during the exchange with
// COM2 and has to be kept until the file returns to COM1. The first send stands before any port
// line and goes to COM1.
void TestCheckProgram::twoPortsInOneFile()
{
    ScriptedFarEnd printer(Rules{{"\x10\x04\x01", "\x12"}});
    ScriptedFarEnd scale(Rules{{"W\r", "12.5kg\r"}});
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 10 04 01\n"
                                                 "port COM2\n"
                                                 "settings 9600,N,8,1\n"
                                                 "send \"W\" 0D\n"
                                                 "expect \"12.5kg\" 0D\n"
                                                 "port COM1\n"
                                                 "expect 12\n"));
    const Run run =
        quorvane(dir_->path(), {"check", "--com1", printer.path(), "--com2", scale.path(), "t.check"});
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    // Verdict lines carry the port's name here, unlike those of the files in this test program
    // that stay on COM1 throughout.
    QVERIFY(run.out.contains("PASS t.check:5 COM2 expect \"12.5kg\" 0D"));
    QVERIFY(run.out.contains("PASS t.check:7 COM1 expect 12"));
    // The exact bytes at both ends show that nothing meant for one port went to the other.
    QCOMPARE(printer.received(), QByteArray("\x10\x04\x01"));
    QCOMPARE(scale.received(), QByteArray("W\r"));
}

// "-" reads the check file from standard input; a file whose name is not UTF-8 is found by its bytes; a
// failure shows the received bytes' text beside the hex.
void TestCheckProgram::fromStandardInputAndByAnyName()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}, {"\x02", "OK?"}});
    QVERIFY(writeFile(dir_->filePath("in.check"), "send 01\nexpect 12\n"));
    // Set up by hand because quorvane() has no way to give the process a file as its standard
    // input.
    QProcess piped;
    piped.setProgram(QStringLiteral(QV_PROGRAM));
    piped.setArguments({"check", "--com1", printer.path(), "-"});
    piped.setWorkingDirectory(dir_->path());
    piped.setStandardInputFile(dir_->filePath("in.check"));
    QEventLoop loop;
    QObject::connect(&piped, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(30000, &loop, &QEventLoop::quit);
    piped.start();
    loop.exec();
    const QString out = QString::fromUtf8(piped.readAllStandardOutput());
    QCOMPARE(piped.exitCode(), 0);
    // A check read from standard input has no file name, so its steps are reported under stdin.
    QVERIFY2(out.contains("PASS stdin:2 expect 12"), qPrintable(out));

    // A Latin-1 name on a UTF-8 system: the shell hands the bytes over as they are.
    const QByteArray name = "caf\xe9.check";
    const QByteArray path = QFile::encodeName(dir_->path()) + '/' + name;
    // Uses the system call because QFile would encode the name itself: é would be written as the
    // two UTF-8 bytes C3 A9, while the test needs the single byte E9.
    const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    QVERIFY(fd >= 0);
    // Qt's own removal of the folder cannot name it.
    const auto removed = qScopeGuard([&path] { ::unlink(path.constData()); });
    const QByteArray text = "send 02\nexpect \"OK!\"\n";
    QVERIFY(::write(fd, text.constData(), size_t(text.size())) == text.size());
    ::close(fd);
    // QProcess arguments pass through QString and have the same encoding problem, so the shell
    // makes the name: printf turns octal 351 into 233, which is E9. $0 is the program and $1 the
    // port, and exec puts the program in the shell's place, so the exit code is its own.
    const Run run =
        quorvane(dir_->path(),
                 {"-c", QStringLiteral("exec \"$0\" check --com1 \"$1\" \"$(printf 'caf\\351.check')\""),
                  QStringLiteral(QV_PROGRAM), printer.path()},
                 QStringLiteral("/bin/sh"));
    QVERIFY2(run.code == 1, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    // A byte that is not valid UTF-8 is printed as an escape, so the file can still be recognised
    // in the output. The mismatch is in the third byte, 3F for the question mark where the file
    // wants an exclamation mark.
    QVERIFY2(run.out.contains("FAIL caf\\xe9.check:2 expect \"OK!\": got 3F after"), qPrintable(run.out));
    QVERIFY2(run.out.contains("     received: 4F 4B [3F]  |OK?|\n"), qPrintable(run.out));
}

// A port that cannot be opened is an error of the step that first uses it, not of the whole run:
// the COM1 steps before it still pass, the rest of that file is skipped and the exit code is 3.
void TestCheckProgram::aPortThatCannotOpen()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    QVERIFY(writeFile(dir_->filePath("a.check"), "send 01\nexpect 12\nport COM2\nsend 01\nexpect 12\n"));
    QVERIFY(writeFile(dir_->filePath("b.check"), "send 01\nexpect 12\n"));
    const QString missing = dir_->path() + "/no-such-tty";
    const Run run =
        quorvane(dir_->path(), {"check", "--com1", printer.path(), "--com2", missing, "a.check", "b.check"});
    QVERIFY2(run.code == 3, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    // The reason line as the window leaves it, and the next file still runs.
    QVERIFY2(run.err.contains(QStringLiteral("quorvane: COM2 (%1): no such file or directory").arg(missing)),
             qPrintable(run.err));
    QVERIFY(run.out.contains(
        QStringLiteral("ERROR a.check:4 COM2 send 01: COM2 (%1): no such file or directory").arg(missing)));
    QVERIFY(run.out.contains("SKIP a.check:5 COM2 expect 12"));
    QVERIFY(run.out.contains("PASS b.check:2 expect 12"));
    QVERIFY(run.out.contains("2 passed, 0 failed, 1 errors, 1 skipped"));
}

// Losing the device while an expect is waiting has to be reported as an error of the line with
// exit code 3, not as an answer that failed to come, which would be a failed check with exit code
// 1.
void TestCheckProgram::aDeviceThatGoesAway()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}, {"\x02", ScriptedFarEnd::kHangUp}});
    QVERIFY(writeFile(dir_->filePath("t.check"),
                      "send 01\nexpect 12\nsend 02\nexpect 12 within 2s\nexpect 12\n"));
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "t.check"});
    QVERIFY2(run.code == 3, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    QVERIFY(run.out.contains("PASS t.check:2"));
    // The match stops after the colon, so the system's own wording of the reason is left open.
    QVERIFY2(run.out.contains(
                 QStringLiteral("ERROR t.check:4 expect 12 within 2s: COM1 (%1): ").arg(printer.path())),
             qPrintable(run.out));
    QVERIFY(run.out.contains("SKIP t.check:5"));
    QVERIFY2(run.err.contains(QStringLiteral("quorvane: COM1 (%1): ").arg(printer.path())),
             qPrintable(run.err));
}

void TestCheckProgram::aDeviceThatGoesAwayAtAnyMoment_data()
{
    // The number is cast back to the enum in the test function; the enum's values start at 0,
    // which leaves -1 free for the pseudo-terminal.
    QTest::addColumn<int>("peer"); // -1: a pty whose far end closes at 01; else a VanishingPeer::When
    QTest::addColumn<QByteArray>("check");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("errorCase"); // the JUnit case that carries the error

    const int pty = -1;
    // The send of 01 triggers the hang-up, so the line dies within the wait. The error must be
    // pinned to that wait and not put off until the next step that touches the port.
    QTest::newRow("pty, during a wait, a send after it")
        << pty << QByteArray("send 01\nwait 500\nsend 02\n")
        << QStringList{"ERROR t.check:2 wait 500: COM1 ("} << "2: wait 500";
    QTest::newRow("pty, during a wait, an expect after it")
        << pty << QByteArray("send 01\nwait 500\nexpect 12\n")
        << QStringList{"ERROR t.check:2 wait 500: COM1 (", "SKIP t.check:3 expect 12"} << "2: wait 500";
    QTest::newRow("pty, during a wait, a status after it")
        << pty << QByteArray("send 01\nwait 500\nstatus ready\n")
        << QStringList{"ERROR t.check:2 wait 500: COM1 (", "SKIP t.check:3 status ready"} << "2: wait 500";
    // With no later step to run into the dead line, the loss is seen only if the wait itself
    // watches the port.
    QTest::newRow("pty, during a wait that is the last step")
        << pty << QByteArray("send 01\nwait 500\n") << QStringList{"ERROR t.check:2 wait 500: COM1 ("}
        << "2: wait 500";
    QTest::newRow("tcp, closed at once, two sends and an expect")
        << int(VanishingPeer::When::AtOnce) << QByteArray("send 01\nsend 02\nexpect 12\n")
        << QStringList{"ERROR t.check:3 expect 12: COM1 (tcp://127.0.0.1:"} << "3: expect 12";
    QTest::newRow("tcp, closed during a wait, then a send")
        << int(VanishingPeer::When::CloseOnBytes) << QByteArray("send 01\nwait 500\nsend 02\n")
        << QStringList{"ERROR t.check:2 wait 500: COM1 (tcp://127.0.0.1:"} << "2: wait 500";
    QTest::newRow("tcp, reset during a wait that is the last step")
        << int(VanishingPeer::When::ResetOnBytes) << QByteArray("send 01\nwait 500\n")
        << QStringList{"ERROR t.check:2 wait 500: COM1 (tcp://127.0.0.1:"} << "2: wait 500";
}

// The device vanishes at any moment of a file: the step running then is an ERROR, the run ends with 3, the
// count says so and the JUnit file holds the error.
void TestCheckProgram::aDeviceThatGoesAwayAtAnyMoment()
{
    QFETCH(int, peer);
    QFETCH(QByteArray, check);
    QFETCH(QStringList, lines);
    QFETCH(QString, errorCase);
    // Both are declared out here so that whichever is made lives until the run is over.
    std::unique_ptr<ScriptedFarEnd> pty;
    std::unique_ptr<VanishingPeer> tcp;
    QString target;
    if (peer < 0) {
        pty = std::make_unique<ScriptedFarEnd>(Rules{{"\x01", ScriptedFarEnd::kHangUp}});
        target = pty->path();
    } else {
        tcp = std::make_unique<VanishingPeer>(static_cast<VanishingPeer::When>(peer));
        target = tcp->target();
    }
    QVERIFY(writeFile(dir_->filePath("t.check"), check));
    const QString report = dir_->filePath("report.xml");
    const Run run = quorvane(dir_->path(), {"check", "--com1", target, "--junit", report, "t.check"});
    QVERIFY2(run.code == 3, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    for (const QString& line : lines)
        QVERIFY2(run.out.contains(line), qPrintable(QStringLiteral("no '%1' in\n%2").arg(line, run.out)));
    // Whatever the moment, the loss is counted exactly once.
    QVERIFY2(run.out.contains(", 1 errors, "), qPrintable(run.out));
    const QStringList read = readJUnit(report);
    QVERIFY2(read.value(0).contains(" errors=1 "), qPrintable(read.join(u'\n')));
    // One match means that the error sits on the step that was running and has not been repeated
    // on later ones. The text after the bar starts with the port, as on standard output.
    QVERIFY2(read.filter(QStringLiteral("case %1 | Error | COM1 (").arg(errorCase)).size() == 1,
             qPrintable(read.join(u'\n')));
}

// LPT1 takes bytes through the device file, here a plain file, and nothing is read from it.
void TestCheckProgram::writesToLpt1()
{
    // The file does not exist before the run, so its whole content afterwards comes from the
    // program.
    const QString printer = dir_->filePath("lpt.out");
    QVERIFY(writeFile(dir_->filePath("t.check"), "port LPT1\nsend 1B 40 \"OK\" 0A 00\n"));
    const Run run = quorvane(dir_->path(), {"check", "--lpt1", printer, "t.check"});
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QFile file(printer);
    QVERIFY(file.open(QIODevice::ReadOnly));
    // The length of 6 takes in the trailing NUL: two bytes of 1B 40, two of text, 0A and 00.
    QCOMPARE(file.readAll(), QByteArray("\x1b\x40OK\n\x00", 6));
}

// The fault is on the third line, behind two good ones, so this holds only if a file is read to
// its end before its first step runs.
void TestCheckProgram::malformedFileSendsNothing()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    QVERIFY(writeFile(dir_->filePath("bad.check"), "send 01\nexpect 12\nexpect 1G\n"));
    QVERIFY(writeFile(dir_->filePath("good.check"), "send 02\nexpect nothing within 50\n"));
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "bad.check", "good.check"});
    // The refused file decides the exit code even though the other file passed.
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains("quorvane: bad.check:3: '1G' is not a hex pair, ??, VV/MM, \"text\" or *"),
             qPrintable(run.err));
    // Nothing of the bad file went out; the good one ran.
    QCOMPARE(printer.received(), QByteArray("\x02"));
    QVERIFY(run.out.contains("PASS good.check:2"));
    // The refused file counts as an error of its own.
    QVERIFY2(run.out.endsWith("1 passed, 0 failed, 1 errors, 0 skipped\n"), qPrintable(run.out));
}

void TestCheckProgram::messagesPointAtTheFault_data()
{
    QTest::addColumn<QByteArray>("check");
    // Compared for equality and not searched for, so a second line or a stray warning fails the
    // row.
    QTest::addColumn<QString>("message"); // the whole of standard error
    QTest::newRow("0x before a pair")
        << QByteArray("send 0x10 0x04 0x01\n")
        << "quorvane: t.check:1: 'x' in '0x10' is neither a hex digit nor a separator (blank, comma): bytes "
           "are hex pairs, text goes in double quotes\n";
    QTest::newRow("a lone digit") << QByteArray("send 10 04 0\n")
                                  << "quorvane: t.check:1: '0' ends in a lone hex digit: a byte is two (0A, "
                                     "not A)\n";
    QTest::newRow("within forgotten")
        << QByteArray("expect nothing 200ms\n")
        << "quorvane: t.check:1: '200ms' is a time without within before it (expect nothing within 200ms)\n";
    // The explicit length carries the NUL into the file, where a plain literal would stop after
    // the 1. The message has to show it as an escape, since a raw NUL could cut the line short.
    QTest::newRow("a NUL in the reason")
        << QByteArray("wait 1\0s\n", 10) << "quorvane: t.check:1: '1\\x00s' is not a time (500, 500ms, 2s)\n";
    // 16 shifted left by 20 is 16777216 bytes without a line end. The message quotes the first 40
    // characters and gives the length, so a huge input does not end up on standard error.
    QTest::newRow("16 MiB of junk") << QByteArray(16 << 20, 'j')
                                    << "quorvane: t.check:1: '" + QString(40, u'j') +
                                           "... (16777216 characters)' is not a step (port, "
                                           "settings, flow, send, expect, wait, status)\n";
}

// A malformed file is named with what is wrong in it, in one line of standard error and nothing sent.
void TestCheckProgram::messagesPointAtTheFault()
{
    QFETCH(QByteArray, check);
    QFETCH(QString, message);
    // Has no rules, so it never answers; it is there to record whether anything was sent.
    ScriptedFarEnd printer(Rules{});
    QVERIFY(writeFile(dir_->filePath("t.check"), check));
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "t.check"});
    QCOMPARE(run.code, 2);
    QCOMPARE(run.err, message);
    QCOMPARE(printer.received(), QByteArray());
}

// None of these rows needs a device: the command line is refused with code 2 before a port
// matters.
void TestCheckProgram::malformedOptions_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("no file") << QStringList{"check"} << "check needs a check file";
    QTest::newRow("unknown option") << QStringList{"check", "--fast", "x.check"} << "Unknown option 'fast'";
    // Port 0 asks for a free port when listening, but there is nothing to connect to under that
    // number, so it is refused as a target.
    QTest::newRow("bad target") << QStringList{"check", "--com1", "tcp://host:0", "x.check"}
                                << "--com1 'tcp://host:0'";
    QTest::newRow("junit without file")
        << QStringList{"check", "--junit", "", "x.check"} << "--junit needs a file name";
    // The folder is empty for each row, so x.check is truly missing. The reason after the colon is
    // left open.
    QTest::newRow("missing file") << QStringList{"check", "x.check"} << "x.check: ";
    // A status has to be read back from the printer, and LPT1 is a port that is written to without
    // reading.
    QTest::newRow("status on LPT1") << QStringList{"status", "--port", "LPT1"}
                                    << "--port 'LPT1': COM1 or COM2";
    QTest::newRow("status within") << QStringList{"status", "--within", "soon"} << "'soon' is not a time";
}

void TestCheckProgram::malformedOptions()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    const Run run = quorvane(dir_->path(), arguments);
    QCOMPARE(run.code, 2);
    QVERIFY2(run.err.contains(message), qPrintable(run.err));
}

// Puts a pass, a failure, a skip and a file that cannot be read into one report, so that an
// independent reader sees each kind of result.
void TestCheckProgram::junitReadByAJUnitReader()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}, {"\x02", "\x12\x34\x56"}});
    QVERIFY(writeFile(dir_->filePath("a.check"),
                      "send 01\nexpect 12\nsend 02\nexpect 12 35 56 within 300\nexpect nothing\n"));
    QVERIFY(writeFile(dir_->filePath("b.check"), "send 01\nexpect 12 within 2s\n"));
    QVERIFY(writeFile(dir_->filePath("c.check"), "wait forever\n"));
    const QString report = dir_->filePath("report.xml");
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "--junit", report, "a.check",
                                            "b.check", "c.check"});
    // The run has a failed step as well, which alone would give 1; the malformed c.check outranks
    // it with 2.
    QCOMPARE(run.code, 2);
    const QStringList read = readJUnit(report);
    // A malformed file still gets a suite, with a single case called "the file" that carries the
    // error. Nothing was sent for it, hence out=no.
    const QStringList expected{
        "suite a.check tests=3 failures=1 errors=0 skipped=1 out=yes",
        "case 2: expect 12 | passed",
        "case 4: expect 12 35 56 within 300 | Failure | got 34 after",
        "case 5: expect nothing | Skipped",
        "suite b.check tests=1 failures=0 errors=0 skipped=0 out=yes",
        "case 2: expect 12 within 2s | passed",
        "suite c.check tests=1 failures=0 errors=1 skipped=0 out=no",
        "case the file | Error | c.check:1: 'forever' is not a time (500, 500ms, 2s)",
    };
    // The size is checked first because the loop below indexes both lists.
    QVERIFY2(read.size() == expected.size(), qPrintable(read.join(u'\n')));
    for (int i = 0; i < expected.size(); ++i)
        QVERIFY2(read[i].startsWith(expected[i]),
                 qPrintable(read[i] + QStringLiteral("\n  wanted: ") + expected[i]));
    // The failure carries both hex strings, the first differing byte marked.
    QVERIFY2(read[2].endsWith("expected: 12 35 56 / received: 12 [34] 56  |.4V|"), qPrintable(read[2]));
}

void TestCheckProgram::junitToWhatStandsAtItsPath_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("message"); // on standard error
    QTest::newRow("a null device") << "null" << 0 << "";
    QTest::newRow("a FIFO with a reader") << "fifo" << 0 << "";
    QTest::newRow("a link to a report") << "link" << 0 << "";
    QTest::newRow("a link to no file yet") << "dangling" << 0 << "";
    QTest::newRow("a full device") << "full" << 2 << ": no space left on device";
    QTest::newRow("a folder") << "folder" << 2 << ": is a directory";
    QTest::newRow("a folder that is not there") << "nowhere" << 2 << ": no such file or directory";
}

// The report goes into what stands at its path, and what stands there keeps its kind: a device stays a
// device, a FIFO a FIFO, a link a link.
void TestCheckProgram::junitToWhatStandsAtItsPath()
{
    QFETCH(QString, kind);
    QFETCH(int, code);
    QFETCH(QString, message);
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 01\nexpect 12\n"));
    // Where the report is asked for; the branches below put the object under test there, or
    // redirect it.
    QString path = dir_->filePath("report");
    QString target = path; // where the report's bytes land, when they land in a file
    std::unique_ptr<QProcess> reader;
    // A node of its own where the test may make one (as root), so that a program that replaced it would take
    // nothing from the machine; else the machine's own.
    const auto node = [&](unsigned minor, const char* machine) {
        // mknod() fails without the privilege to make devices, and path then moves to the
        // machine's own node. On Linux, character devices with major number 1 are the memory
        // devices, minor 3 being null and 7 being full.
        if (::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, ::makedev(1, minor)) != 0)
            path = QString::fromLatin1(machine);
    };
    if (kind == u"null") {
        node(3, "/dev/null");
    } else if (kind == u"full") {
        node(7, "/dev/full");
    } else if (kind == u"fifo") {
        // A FIFO opened for writing waits for a reader, or is refused if it may not wait, so cat
        // is started before the program runs.
        QVERIFY(::mkfifo(QFile::encodeName(path).constData(), 0600) == 0);
        reader = std::make_unique<QProcess>();
        reader->start(QStringLiteral("/bin/cat"), {path});
        QVERIFY(reader->waitForStarted());
    } else if (kind == u"link" || kind == u"dangling") {
        // The link is made in both cases, but its target exists beforehand only for "link"; for
        // "dangling" the program has to create the file through the link.
        target = dir_->filePath("real.xml");
        if (kind == u"link")
            QVERIFY(writeFile(target, "earlier"));
        QVERIFY(QFile::link(target, path));
    } else if (kind == u"folder") {
        QVERIFY(QDir(dir_->path()).mkdir(QStringLiteral("report")));
    } else {
        target = dir_->filePath("no-such-folder/report");
    }
    // For "nowhere" the path under test lies inside the missing folder, so the message has to name
    // that path and not the unused one.
    const QString given = kind == u"nowhere" ? target : path;
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "--junit", given, "t.check"});
    QVERIFY2(run.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    // The message must quote the path as it was given, followed directly by the reason.
    if (!message.isEmpty())
        QVERIFY2(run.err.contains(given + message), qPrintable(run.err));
    const QFileInfo info(path);
    struct stat status {
    };
    if (kind == u"null" || kind == u"full") {
        // lstat() does not follow links, so a link put in the device's place would be noticed too.
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0);
        QVERIFY2(S_ISCHR(status.st_mode), "the device became another kind of file");
    } else if (kind == u"fifo") {
        // The state is asked first because waitForFinished() returns false for a process that has
        // already ended. The end of cat also shows that the program closed the FIFO, so the output
        // read below is complete.
        QVERIFY(reader->state() == QProcess::NotRunning || reader->waitForFinished(10000));
        QVERIFY(::lstat(QFile::encodeName(path).constData(), &status) == 0 && S_ISFIFO(status.st_mode));
        QVERIFY(reader->readAllStandardOutput().contains("<testcase name=\"2: expect 12\""));
    } else if (kind == u"link" || kind == u"dangling") {
        QVERIFY2(info.isSymLink(), "the link was replaced");
        // Read through the target and not the link, which shows that the bytes landed in the file
        // the link points to.
        QCOMPARE(readJUnit(target).value(0),
                 QStringLiteral("suite t.check tests=1 failures=0 errors=0 skipped=0 out=yes"));
    } else if (kind == u"folder") {
        QVERIFY(info.isDir());
        // Refused before anything was sent.
        QCOMPARE(printer.received(), QByteArray());
    }
}

// A report that cannot be written whole (a full disk: here a limit on the size of files) leaves the earlier
// report as it was, never half a new one.
void TestCheckProgram::junitOnAFullDiskKeepsTheEarlierReport()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 01\nexpect 12\n"));
    const QString report = dir_->filePath("report.xml");
    const QByteArray earlier = "<?xml version=\"1.0\"?><testsuites tests=\"0\"/>\n";
    QVERIFY(writeFile(report, earlier));
    // Declared outside the block so that the result outlives the limit.
    Run run;
    {
        // The limit lasts as long as this object, so it covers the program's run, while the files
        // before and after it are handled without one.
        const FileSizeLimit limit(256);
        QVERIFY(limit.ok());
        run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "--junit", report, "t.check"});
    }
    // The step itself passed; the code 2 comes from the report that could not be written.
    QVERIFY2(run.code == 2, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    QVERIFY2(run.err.contains(report + QStringLiteral(": ")), qPrintable(run.err));
    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    QCOMPARE(file.readAll(), earlier);
    // No piece of the new report is left beside it.
    QCOMPARE(QDir(dir_->path()).entryList({QStringLiteral("report.xml*")}, QDir::Files),
             QStringList{"report.xml"});
}

void TestCheckProgram::aSignalWritesTheReportOfWhatRan_data()
{
    QTest::addColumn<int>("signal");
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("full"); // the disk takes no report
    QTest::newRow("SIGINT") << int(SIGINT) << "SIGINT" << false;
    QTest::newRow("SIGTERM") << int(SIGTERM) << "SIGTERM" << false;
    QTest::newRow("SIGHUP") << int(SIGHUP) << "SIGHUP" << false;
    // The opposite of an ordinary run whose report does not fit, where the earlier report is kept:
    // after a signal it has to go, so that it is not taken for the result of the stopped run.
    QTest::newRow("SIGTERM on a full disk: the earlier report goes") << int(SIGTERM) << "SIGTERM" << true;
}

// Stopped mid-run, the program still writes the report of what ran, the step it was in as an error and the
// rest as skipped, over the earlier run's report that a CI server would otherwise read as this one's.
void TestCheckProgram::aSignalWritesTheReportOfWhatRan()
{
    QFETCH(int, signal);
    QFETCH(QString, name);
    QFETCH(bool, full);
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    // The wait of 20 s is longer than the 15 s the test allows, so a run that ignored the signal
    // could not pass by simply finishing.
    QVERIFY(writeFile(dir_->filePath("a.check"), "send 01\nexpect 12\nwait 20s\nexpect 12\n"));
    QVERIFY(writeFile(dir_->filePath("b.check"), "send 01\nexpect 12\n"));
    const QString report = dir_->filePath("report.xml");
    QVERIFY(writeFile(report, "<testsuites tests=\"9\" failures=\"0\"/>\n"));
    QProcess process;
    process.setProgram(QStringLiteral(QV_PROGRAM));
    process.setArguments({"check", "--com1", printer.path(), "--junit", report, "a.check", "b.check"});
    process.setWorkingDirectory(dir_->path());
    QByteArray out;
    QEventLoop loop;
    QObject::connect(&process, &QProcess::readyReadStandardOutput, &loop, [&] {
        out += process.readAllStandardOutput();
        if (out.contains("PASS a.check:2"))
            ::kill(pid_t(process.processId()), signal);
    });
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(15000, &loop, &QEventLoop::quit);
    {
        // Optional, so that the limit is in force for the one row that asks for it and is dropped
        // again when the block ends.
        std::optional<FileSizeLimit> limit;
        if (full)
            limit.emplace(200);
        process.start();
        // Has to stay within the block: the program takes the limit over when it starts, and
        // lifting it in the test before then would leave the program without one.
        QVERIFY(process.waitForStarted());
    }
    loop.exec();
    QVERIFY2(process.state() == QProcess::NotRunning, "the signal did not end the run");
    out += process.readAllStandardOutput();
    // A normal exit shows that the program handled the signal itself; if the signal had killed it,
    // the status would be a crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    // The shell's convention for an end by signal: 130 for SIGINT, 143 for SIGTERM and 129 for
    // SIGHUP.
    QCOMPARE(process.exitCode(), 128 + signal);
    QVERIFY2(out.contains(QStringLiteral("ERROR a.check:3 wait 20s: stopped by %1").arg(name).toUtf8()),
             out.constData());
    // The error is the interrupted wait; the two skips are the last expect of a.check and the one
    // in b.check, a file that never started.
    QVERIFY2(out.endsWith("1 passed, 0 failed, 1 errors, 2 skipped\n"), out.constData());
    if (full) {
        QVERIFY2(!QFile::exists(report), "the earlier run's report still stands");
        return;
    }
    const QStringList read = readJUnit(report);
    // The file that never ran still has its suite, with its case skipped and no traffic, so the
    // report accounts for the whole run.
    const QStringList expected{
        "suite a.check tests=3 failures=0 errors=1 skipped=1 out=yes",
        "case 2: expect 12 | passed",
        "case 3: wait 20s | Error | stopped by " + name,
        "case 4: expect 12 | Skipped",
        "suite b.check tests=1 failures=0 errors=0 skipped=1 out=no",
        "case 2: expect 12 | Skipped",
    };
    QCOMPARE(read, expected);
}

// Each verdict has an exit code of its own, so a script can tell the conditions apart without
// reading the text.
void TestCheckProgram::statusCommand_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("verdict");
    QTest::addColumn<QString>("line");
    QTest::newRow("ready") << "" << 0 << "ready"
                           << "10 04 01  12  printer: online";
    QTest::newRow("paper near end") << "paper-near-end" << 4 << "paper-near-end"
                                    << "10 04 04  1E  paper roll sensor: paper near end";
    QTest::newRow("offline") << "offline" << 5 << "offline"
                             << "10 04 01  1A  printer: offline";
    QTest::newRow("cover open") << "cover-open" << 6 << "cover-open"
                                << "10 04 02  16  off-line cause: cover open";
    QTest::newRow("paper end") << "paper-end" << 7 << "paper-end"
                               << "10 04 04  72  paper roll sensor: paper end";
    QTest::newRow("error") << "mechanical-error" << 8 << "error"
                           << "10 04 03  16  error cause: mechanical error";
    QTest::newRow("error, by the fault's former name") << "recoverable-error" << 8 << "error"
                                                       << "10 04 03  16  error cause: mechanical error";
    // Two faults at once make one verdict, and the error with code 8 wins over the open cover with
    // code 6. The answer 1A to the third request still names the cutter as its cause.
    QTest::newRow("error before cover open") << "cover-open,cutter-error" << 8 << "error"
                                             << "10 04 03  1A  error cause: cutter error";
}

void TestCheckProgram::statusCommand()
{
    QFETCH(QString, faults);
    QFETCH(int, code);
    QFETCH(QString, verdict);
    QFETCH(QString, line);
    Simulator simulator(dir_->path());
    QStringList arguments{"--link", dir_->path() + "/printer"};
    if (!faults.isEmpty())
        arguments << "--fault" << faults;
    QVERIFY(!simulator.start(arguments).isEmpty());
    // Sets up COM2 and selects it with --port, which checks that the choice is honoured and not
    // just a default.
    const Run run = quorvane(dir_->path(), {"status", "--com2", dir_->path() + "/printer", "--port", "COM2"});
    QVERIFY2(run.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    QVERIFY2(run.out.contains(line), qPrintable(run.out));
    // The bare verdict has to be the last line, behind the lines for the individual requests.
    QVERIFY2(run.out.endsWith(verdict + QLatin1Char('\n')), qPrintable(run.out));
}

void TestCheckProgram::statusOfAStarPrinter_data()
{
    QTest::addColumn<QString>("faults");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("line");
    QTest::newRow("ready") << "" << 0 << "1B 06 01  23 86 00 00 00 00 ";
    QTest::newRow("cover open") << "cover-open" << 6 << "Star status: offline, cover open, paper present";
    QTest::newRow("paper end") << "paper-end" << 7 << "Star status: offline, cover closed, paper end";
    QTest::newRow("mechanical error")
        << "mechanical-error" << 8
        << "Star status: offline, cover closed, paper present, error, mechanical error";
}

// quorvane status --command-set star asks a Star printer with ESC ACK SOH and gives the same words and exit
// codes as for ESC/POS.
void TestCheckProgram::statusOfAStarPrinter()
{
    QFETCH(QString, faults);
    QFETCH(int, code);
    QFETCH(QString, line);
    Simulator simulator(dir_->path());
    // Both sides must be told the command set: the simulator here, so that it answers as a Star
    // printer, and the program below, so that it asks as for one.
    QStringList arguments{"--link", dir_->path() + "/printer", "--command-set", "star"};
    if (!faults.isEmpty())
        arguments << "--fault" << faults;
    QVERIFY(!simulator.start(arguments).isEmpty());
    const Run run =
        quorvane(dir_->path(), {"status", "--com1", dir_->path() + "/printer", "--command-set", "star"});
    QVERIFY2(run.code == code,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    QVERIFY2(run.out.contains(line), qPrintable(run.out));
    // The output opens with the request bytes, which shows that the Star request was the first one
    // made.
    QVERIFY2(run.out.startsWith("1B 06 01  "), qPrintable(run.out));
}

void TestCheckProgram::statusOfASilentDevice()
{
    ScriptedFarEnd silent(Rules{});
    const Run run = quorvane(dir_->path(), {"status", "--com1", silent.path(), "--within", "100ms"});
    // Silence has a code of its own, apart from a line error's 3 and from the codes for printer
    // conditions.
    QCOMPARE(run.code, 9);
    // Two dashes stand where the answer byte would be.
    QVERIFY2(run.out.contains("10 04 01  --  printer: no answer within 100 ms"), qPrintable(run.out));
    QVERIFY(run.out.endsWith("no-answer\n"));
}

void TestCheckProgram::statusOfALineThatFailsPartWay_data()
{
    QTest::addColumn<QVariant>("rules");
    QTest::addColumn<QStringList>(
        "lines"); // the whole of standard output, line by line, as far as it is known
    const auto rules = [](Rules r) { return QVariant::fromValue(std::make_shared<Rules>(std::move(r))); };
    // The second request gets a hang-up for an answer, so the first line keeps its real answer and
    // the second names the port's failure as the reason.
    QTest::newRow("the line dies after an answer")
        << rules({{"\x10\x04\x01", "\x12"}, {"\x10\x04\x02", ScriptedFarEnd::kHangUp}})
        << QStringList{"10 04 01  12  printer: online", "10 04 02  --  off-line cause: no answer: COM1 (",
                       "no-answer"};
    // Built by count and value, because the literal "\0" would make an empty reply and the device
    // would seem silent. The byte 00 did arrive, so it is printed, but it does not count as a
    // status.
    QTest::newRow("an answer that is no status answer")
        << rules({{"\x10\x04\x01", "\x12"}, {"\x10\x04\x02", QByteArray(1, '\0')}})
        << QStringList{"10 04 01  12  printer: online", "10 04 02  00  off-line cause: not a status answer",
                       "no-answer"};
}

// What was answered is printed whatever ends the exchange, and no request is said to go unanswered that was
// never sent.
void TestCheckProgram::statusOfALineThatFailsPartWay()
{
    QFETCH(QVariant, rules);
    QFETCH(QStringList, lines);
    ScriptedFarEnd device(*rules.value<std::shared_ptr<Rules>>());
    const Run run = quorvane(dir_->path(), {"status", "--com1", device.path(), "--within", "2s"});
    QVERIFY2(run.code == 9, qPrintable(QStringLiteral("exit %1\n%2%3").arg(run.code).arg(run.out, run.err)));
    const QStringList got = run.out.split(u'\n', Qt::SkipEmptyParts);
    // The equal count proves the second half of the rule: a line for a request that was never sent
    // would make the output longer.
    QVERIFY2(got.size() == lines.size(), qPrintable(run.out));
    for (int i = 0; i < lines.size(); ++i)
        QVERIFY2(got[i].startsWith(lines[i]), qPrintable(run.out));
}

void TestCheckProgram::trafficLog()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 01\nexpect 12\n"));
    const QString log = dir_->filePath("traffic.log");
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "--log", log, "t.check"});
    QCOMPARE(run.code, 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const qsizetype open = text.indexOf(QStringLiteral(" COM1 open ") + printer.path());
    // A line of bytes says how long after the port's line before it came: "COM1 < +3 12  |.|".
    const qsizetype sent = text.indexOf(QRegularExpression(QStringLiteral(" COM1 > \\+\\d+ 01  ")));
    const qsizetype received = text.indexOf(QRegularExpression(QStringLiteral(" COM1 < \\+\\d+ 12  ")));
    const qsizetype closed = text.indexOf(QStringLiteral(" COM1 close"));
    // One chain checks presence and order together: indexOf() gives -1 for a missing line, and -1
    // anywhere in it breaks one of the comparisons.
    QVERIFY2(open >= 0 && open < sent && sent < received && received < closed, qPrintable(text));
}

// A Star printer's status block, asked with ESC ACK SOH, is read whole in the log and told in words.
void TestCheckProgram::trafficLogTellsAStarStatusBlock()
{
    Simulator simulator(dir_->path());
    QVERIFY(
        !simulator
             .start({"--link", dir_->path() + "/printer", "--command-set", "star", "--fault", "cover-open"})
             .isEmpty());
    // No expect takes the answer, so the log has to record the block on its own while the wait
    // runs.
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 1B 06 01\nwait 500ms\n"));
    const QString log = dir_->filePath("traffic.log");
    const Run run =
        quorvane(dir_->path(), {"check", "--com1", dir_->path() + "/printer", "--log", log, "t.check"});
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    // Only the start of the block is matched; the words on the line marked # are what shows how
    // the rest was understood.
    const qsizetype block = text.indexOf(QRegularExpression(QStringLiteral(" COM1 < \\+\\d+ 23 86 ")));
    const qsizetype words =
        text.indexOf(QStringLiteral(" COM1 # status: offline, cover open, paper present\n"));
    QVERIFY2(block >= 0 && block < words, qPrintable(text));
    QVERIFY2(!text.contains(QStringLiteral("not a status answer")), qPrintable(text));
}

// The log stamps a received byte when it comes off the line, not when a later step takes it: an answer
// 100 ms after the request, matched by an expect only after a wait of 600 ms, is logged at about +100.
void TestCheckProgram::receivedBytesAreLoggedWhenTheyArrive()
{
    ScriptedFarEnd printer(Rules{{"\x10\x04\x01", "\x12", 100}});
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 10 04 01\nwait 600ms\nexpect 12\n"));
    const QString log = dir_->filePath("traffic.log");
    const Run run = quorvane(dir_->path(), {"check", "--com1", printer.path(), "--log", log, "t.check"});
    QCOMPARE(run.code, 0);
    QFile file(log);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(file.readAll());
    const QRegularExpressionMatch answer =
        QRegularExpression(QStringLiteral(" COM1 < \\+(\\d+) 12  ")).match(text);
    QVERIFY2(answer.hasMatch(), qPrintable(text));
    const int gap = answer.captured(1).toInt();
    // A stamp made when the expect takes the byte would read 600 or more, which the upper bound
    // rules out with room for a slow machine. The lower bound leaves 10 ms for timer inaccuracy.
    QVERIFY2(gap >= 90 && gap < 500, qPrintable(text));
}

// A check that reaches the printer through a link holds the device itself: quorvane status on the device's
// own path meanwhile finds it busy instead of reading the check's answers.
void TestCheckProgram::aDeviceIsLockedAsItselfNotByThePathGiven()
{
    ScriptedFarEnd printer(Rules{{"\x10\x04\x01", "\x12"}});
    const QString link = dir_->filePath("printer");
    QVERIFY(QFile::link(printer.path(), link));
    QVERIFY(writeFile(dir_->filePath("hold.check"), "send 10 04 01\nexpect 12\nwait 2s\n"));
    // Started without quorvane(), which would return only after the run had ended and the device
    // was free again.
    QProcess check;
    prepare(check, dir_->path(), {"check", "--com1", link, "hold.check"});
    check.start();
    // Spins the event loop while it polls, so the far end can take the bytes and answer. Once the
    // three bytes of the request are in, the program is known to hold the device.
    QTRY_VERIFY_WITH_TIMEOUT(printer.received().size() >= 3, 10000);
    // Runs within the two seconds that hold.check waits, and goes by the device's real path where
    // the other run was given the link.
    const Run status = quorvane(dir_->path(), {"status", "--com1", printer.path()});
    QVERIFY2(status.code == 3,
             qPrintable(QStringLiteral("exit %1\n%2%3").arg(status.code).arg(status.out, status.err)));
    QVERIFY2(status.err.contains(QStringLiteral("quorvane: COM1 (%1): busy").arg(printer.path())),
             qPrintable(status.err));
    // May block, because the scripted answer has been sent during the loops above and the check
    // has nothing more to ask.
    QVERIFY(check.waitForFinished(10000));
    QCOMPARE(check.exitCode(), 0);
    // A second request in here would mean that the status command had reached the device in spite
    // of the lock.
    QCOMPARE(printer.received(), QByteArray("\x10\x04\x01"));
}

// Standard output a terminal (a pseudo-terminal here): the verdicts are coloured; into a pipe they are not
// (every other test reads a pipe).
void TestCheckProgram::colourOnlyOnATerminal()
{
    ScriptedFarEnd printer(Rules{{"\x01", "\x12"}});
    // A second pseudo-terminal, apart from the printer's, which takes the place of the user's
    // screen.
    TestPty terminal(TestPty::NonBlockingMaster | TestPty::CloseOnExec);
    QVERIFY(writeFile(dir_->filePath("t.check"), "send 01\nexpect 12\nexpect 34 within 50\n"));
    QProcess process;
    process.setProgram(QStringLiteral(QV_PROGRAM));
    process.setArguments({"check", "--com1", printer.path(), "t.check"});
    process.setWorkingDirectory(dir_->path());
    // The program's standard output is opened on the terminal's path, so it finds a terminal
    // there, and the text has to be fetched from the far end instead of from the process.
    process.setStandardOutputFile(terminal.path());
    QEventLoop loop;
    QObject::connect(&process, &QProcess::finished, &loop, &QEventLoop::quit);
    QTimer::singleShot(60000, &loop, &QEventLoop::quit);
    process.start();
    loop.exec();
    QCOMPARE(process.exitCode(), 1);
    const QByteArray shown = terminal.receive(1 << 16, 500);
    // Colour 32 is green and 31 is red. The reset follows directly after the word, so the rest of
    // the line stays uncoloured.
    QVERIFY2(shown.contains("\x1b[32mPASS\x1b[0m t.check:2"), shown.constData());
    QVERIFY2(shown.contains("\x1b[31mFAIL\x1b[0m t.check:3"), shown.constData());
}

void TestCheckProgram::examplesPass_data()
{
    QTest::addColumn<QString>("example");
    QTest::addColumn<QString>("faults");
    QTest::newRow("a ready printer") << "ready.check"
                                     << "";
    QTest::newRow("a test page with a cut") << "testpage.check"
                                            << "";
    // This example is written for a printer out of paper, so it passes only with the fault set.
    QTest::newRow("a fault") << "fault.check"
                             << "paper-end";
}

// The examples the documentation shows hold against the simulated printer.
void TestCheckProgram::examplesPass()
{
    QFETCH(QString, example);
    QFETCH(QString, faults);
    Simulator simulator(dir_->path());
    QStringList arguments{"--link", dir_->path() + "/printer"};
    if (!faults.isEmpty())
        arguments << "--fault" << faults;
    QVERIFY(!simulator.start(arguments).isEmpty());
    // The source folder comes from the environment at run time. If it is not set, the path starts
    // at /doc and the check below fails, showing that path.
    const QString file = qEnvironmentVariable("QV_SOURCE_DIR") + "/doc/examples/" + example;
    QVERIFY2(QFile::exists(file), qPrintable(file));
    const Run run = quorvane(dir_->path(), {"check", "--com1", dir_->path() + "/printer", file});
    QVERIFY2(run.code == 0, qPrintable(run.out + run.err));
    // The number of passes is left open, so an example can gain steps without a change here.
    QVERIFY(run.out.contains(" 0 failed, 0 errors, 0 skipped"));
}

// Makes an application without a graphical part: the tests need an event loop for their notifiers,
// timers and processes, but no display.
QTEST_GUILESS_MAIN(TestCheckProgram)
#include "tst_checkprogram.moc"
