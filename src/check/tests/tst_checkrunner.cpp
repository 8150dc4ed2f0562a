// check
#include "check/checkfile.h"
#include "check/checkrunner.h"

// check tests
#include "fakedevice.h"

// Qt
#include <QtTest>

// std
#include <map>

using qv::check::CheckFile;
using qv::check::CheckRunner;
using qv::check::FileResult;
using qv::check::StepResult;
using qv::check::test::FakeDevice;

namespace
{

// The words returned here are what the tests spell out in their expected outcomes, so changing one
// means changing the rows and lists that use it. The switch has no default label, which lets a
// compiler warn when an outcome is added and not handled.
QString outcomeWord(StepResult::Outcome outcome)
{
    switch (outcome) {
    case StepResult::Outcome::Pass:
        return QStringLiteral("PASS");
    case StepResult::Outcome::Fail:
        return QStringLiteral("FAIL");
    case StepResult::Outcome::Skip:
        return QStringLiteral("SKIP");
    case StepResult::Outcome::Error:
        return QStringLiteral("ERROR");
    }
    // Reached only for a value outside the four outcomes. It gives an empty string, which matches
    // none of the words the tests expect.
    return {};
}

// Stands in for the serial side of a run: a test writes what each port's device should do into
// rules, runs a file, then reads from devices what reached the device.
struct Rig {
    std::map<QString, QString> rules;
    // Filled by maker() when the runner asks for a device, so a port that was never opened has no
    // entry and at() throws for it. The record is shared with the fake device, which keeps it
    // readable after the runner is gone.
    std::map<QString, std::shared_ptr<FakeDevice::Record>> devices;

    // The returned function holds a pointer to this Rig, so the Rig must outlive the runner that
    // uses it. In runFile() it does: the runner is a local there and the Rig belongs to the
    // caller.
    CheckRunner::DeviceMaker maker()
    {
        return [this](const QString& port) {
            // Each call starts a fresh record, so a second device made for the same port would
            // replace what the first one left in the map.
            devices[port] = std::make_shared<FakeDevice::Record>();
            // A port without rules gets an empty string here, since operator[] adds the missing
            // entry.
            return std::make_unique<FakeDevice>(port, rules[port], devices[port]);
        };
    }
};

// Reads the text as a check file, runs it against the rig's fake devices and returns the result.
// When reported is given, it collects the outcome words in the order the runner reports them, and
// must stay alive until the run returns.
FileResult runFile(Rig& rig, const QByteArray& text, bool keepGoing, std::vector<QString>* reported = nullptr)
{
    QString error;
    const auto file = CheckFile::read(QStringLiteral("t.check"), text, &error);
    // A text that does not parse is a mistake in the test itself. qFatal ends the whole program,
    // because the QVERIFY macros return without a value and cannot be used in a function that
    // returns a result.
    if (!file)
        qFatal("refused: %s", qPrintable(error));
    CheckRunner runner(rig.maker(), keepGoing);
    // The report function has to be set before run(), as the steps are reported during it.
    if (reported)
        runner.setReport(
            [reported](const StepResult& step) { reported->push_back(outcomeWord(step.outcome)); });
    return runner.run(*file);
}

} // namespace

// Each test describes devices in a Rig, runs a short check file through runFile() and compares the
// FileResult and the device records with what it expects. Qt Test finds the tests through the
// private slots and pairs a slot with its table by the _data suffix, so the two names must change
// together.
class TestCheckRunner : public QObject
{
    Q_OBJECT
private slots:
    void steps_data();
    void steps();
    void failureShowsWhatArrived();
    void portsOpenAtFirstUseWithTheirSettings();
    void eachPortHasItsOwnBacklog();
    void aPortThatCannotOpenEndsTheFile();
    void aFailedWriteEndsTheFile();
    void aPortThatFailsMidFileIsAnErrorOfItsStep_data();
    void aPortThatFailsMidFileIsAnErrorOfItsStep();
    void aFloodIsKeptWithinBounds_data();
    void aFloodIsKeptWithinBounds();
    void reportedAsEachStepEnds();
    void statusAnswers();
};

void TestCheckRunner::steps_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<bool>("keepGoing");
    // Sends and waits that succeed have no entry here; only the steps that check something are
    // listed.
    QTest::addColumn<QStringList>(
        "outcomes"); // per checking step: the word, then ':' and part of the message

    QTest::newRow("NUL bytes both ways") << QByteArray("send 00 41\nexpect 00 00 41\n") << "0041=000041"
                                         << false << QStringList{"PASS:3 bytes, first after"};
    // The mask picks the bits that count: 1E & 12 is 12, so the first expect passes, while under
    // FF the full 1E differs from 12 and fails.
    QTest::newRow("a mask") << QByteArray("send 01\nexpect 12/12\nsend 01\nexpect 12/FF") << "01=1E" << true
                            << QStringList{"PASS:1 byte", "FAIL:got 1E"};
    QTest::newRow("any byte") << QByteArray("send 01\nexpect ?? 34") << "01=9934" << false
                              << QStringList{"PASS:2 bytes"};
    // The count covers the skipped bytes as well: 41 42 and then 12 make 3.
    QTest::newRow("a star skips what comes first")
        << QByteArray("send 01\nexpect * 12") << "01=414212" << false << QStringList{"PASS:3 bytes"};
    // Of the two 12s that arrive, the star's expect must take only the first. Were it to take
    // both, the second expect would find nothing.
    QTest::newRow("a star takes as few as it can")
        << QByteArray("send 01\nexpect * 12\nexpect 12") << "01=1212" << false
        << QStringList{"PASS:1 byte", "PASS"};
    QTest::newRow("a late answer is too late") << QByteArray("send 01\nexpect 12 within 100") << "01=12@400"
                                               << false << QStringList{"FAIL:nothing within 100 ms"};
    // The message is cut at "first after 3" so that a time somewhat over 300 ms still matches.
    QTest::newRow("a late answer in time") << QByteArray("send 01\nexpect 12 within 2s") << "01=12@300"
                                           << false << QStringList{"PASS:1 byte, first after 3"};
    // The send of 02 has no rule and only serves to open the port, which makes the device send 55.
    // The wait lets that byte arrive before 01 goes out, so it stands in front of the answer 12.
    QTest::newRow("a stray byte fails the expect")
        << QByteArray("send 02\nwait 50\nsend 01\nexpect 12") << "open=55;01=12" << false
        << QStringList{"FAIL:got 55 already waiting"};
    QTest::newRow("a stray byte skipped with a star")
        << QByteArray("send 02\nwait 50\nsend 01\nexpect * 12") << "open=55;01=12" << false
        << QStringList{"PASS:2 bytes, first already waiting"};
    QTest::newRow("a silent device") << QByteArray("send 01\nexpect 12 within 50\n") << "" << false
                                     << QStringList{"FAIL:nothing within 50 ms"};
    QTest::newRow("expect nothing from a silent device")
        << QByteArray("send 01\nexpect nothing within 50") << "" << false << QStringList{"PASS"};
    QTest::newRow("expect nothing, and something comes")
        << QByteArray("send 01\nexpect nothing within 500") << "01=12@20" << false
        << QStringList{"FAIL:got 12 after"};
    QTest::newRow("half an answer") << QByteArray("send 01\nexpect 12 34 within 50") << "01=12" << false
                                    << QStringList{"FAIL:got 1 byte of 2, then nothing within 50 ms"};
    QTest::newRow("a star never matched") << QByteArray("send 01\nexpect * 12 within 50") << "01=4142"
                                          << false << QStringList{"FAIL:no match within 50 ms"};
    // Three outcomes for five lines: the expect that fails and the two after it, which are skipped
    // but still listed. The send of 02 between them is not.
    QTest::newRow("a failure ends the file")
        << QByteArray("send 01\nexpect 13\nsend 02\nexpect 12\nexpect 12") << "01=12;02=12" << false
        << QStringList{"FAIL:got 12", "SKIP", "SKIP"};
    QTest::newRow("keep going after a failure")
        << QByteArray("send 01\nexpect 12\nsend 02\nexpect 12") << "01=99;02=12" << true
        << QStringList{"FAIL:got 99", "PASS"};
    // The 12 arrives during the wait and is held, so expect nothing fails on it at once instead of
    // watching only its own 10 ms.
    QTest::newRow("wait keeps what arrives for the next expect")
        << QByteArray("send 01\nwait 100\nexpect nothing within 10") << "01=12" << false
        << QStringList{"FAIL:got 12 already waiting"};
    // In CP949 the Korean letter is the two bytes C7 D1, which with "OK " makes 5 bytes. In UTF-8
    // it would take three, and the expect would not match.
    QTest::newRow("a text in CP949") << QByteArray("send 01\nexpect \"OK 한\"") << "01=4f4b20c7d1" << false
                                     << QStringList{"PASS:5 bytes"};
}

void TestCheckRunner::steps()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, rules);
    QFETCH(bool, keepGoing);
    QFETCH(QStringList, outcomes);
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = rules;
    const FileResult result = runFile(rig, file, keepGoing);
    // Must come before the loop: a failed QCOMPARE leaves the test, so the indexing below cannot
    // run past the end of steps.
    QCOMPARE(int(result.steps.size()), int(outcomes.size()));
    for (int i = 0; i < outcomes.size(); ++i) {
        const StepResult& step = result.steps[size_t(i)];
        const QString word = outcomes[i].section(u':', 0, 0);
        // Takes everything after the first colon, further colons included. A row with the bare
        // word gives an empty string, which any message contains, so only the outcome is checked
        // there.
        const QString message = outcomes[i].section(u':', 1);
        QCOMPARE(outcomeWord(step.outcome), word);
        QVERIFY2(step.message.contains(message), qPrintable(step.message));
    }
    // A check that fails is not a port that failed: the flag stays false even in the rows that
    // expect FAIL.
    QVERIFY(!result.portFailed);
    QVERIFY(rig.devices.at(QStringLiteral("COM1"))->closed);
}

void TestCheckRunner::failureShowsWhatArrived()
{
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = QStringLiteral("01=12345678");
    const FileResult result = runFile(rig, "send 01\nexpect 12 34 ?? 99 within 200", false);
    const StepResult& step = result.steps.front();
    QCOMPARE(step.outcome, StepResult::Outcome::Fail);
    QCOMPARE(step.expected, QStringLiteral("12 34 ?? 99"));
    QCOMPARE(step.received, QStringLiteral("12 34 56 [78]  |.4Vx|"));
    // Only the start is compared, as the time that follows varies from run to run.
    QVERIFY2(step.message.startsWith(QStringLiteral("got 78 after ")), qPrintable(step.message));
    QVERIFY(result.traffic.contains(QStringLiteral("COM1 > 01")));
    QVERIFY(result.traffic.contains(QStringLiteral("COM1 < 12 34 56 78")));
}

void TestCheckRunner::portsOpenAtFirstUseWithTheirSettings()
{
    Rig rig;
    const FileResult result = runFile(rig,
                                      "settings 115200,E,7,1\nflow rtscts\nwait 1\n"
                                      "port COM2\nsend 41\nport COM1\nsend 42\nsettings 9600,N,8,1\n",
                                      false);
    QVERIFY(!result.portFailed);
    // Settings and flow before the first use, and a wait, open nothing.
    const auto& com1 = rig.devices.at(QStringLiteral("COM1"));
    const auto& com2 = rig.devices.at(QStringLiteral("COM2"));
    // The settings and flow lines stand before "port COM2", so they belong to COM1 and COM2 opens
    // with the defaults.
    QCOMPARE(com2->settings, QStringLiteral("19200,N,8,1"));
    QCOMPARE(com2->handshaking, 0);
    QCOMPARE(com2->written, QByteArray("A"));
    // Settings after the open reach the open port.
    QCOMPARE(com1->settings, QStringLiteral("9600,N,8,1"));
    // The flow given before the open is still in force after the later settings line, which
    // changes only the line parameters.
    QCOMPARE(com1->handshaking, 2);
    QCOMPARE(com1->written, QByteArray("B"));
    // COM1 is configured first but sends last, so the order of the opens follows first use and not
    // first mention.
    QVERIFY(result.traffic.indexOf(QStringLiteral("COM2 open")) <
            result.traffic.indexOf(QStringLiteral("COM1 open")));
}

void TestCheckRunner::eachPortHasItsOwnBacklog()
{
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = QStringLiteral("01=11");
    rig.rules[QStringLiteral("COM2")] = QStringLiteral("02=22@30");
    // COM1's 11 is left unread while the file works on COM2. With one backlog for both ports,
    // "expect 22" could meet the 11 first, and "expect 11" would no longer find it.
    const FileResult result = runFile(
        rig,
        "send 01\nport COM2\nsend 02\nexpect 22\nport COM1\nexpect 11\nport COM2\nexpect nothing within 50",
        false);
    QCOMPARE(int(result.steps.size()), 3);
    for (const StepResult& step : result.steps)
        QVERIFY2(step.outcome == StepResult::Outcome::Pass,
                 qPrintable(step.source + QStringLiteral(": ") + step.message));
}

void TestCheckRunner::aPortThatCannotOpenEndsTheFile()
{
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = QStringLiteral("01=12");
    rig.rules[QStringLiteral("COM2")] = QStringLiteral("open!");
    // keepGoing is true here, yet the rest is still skipped: it carries a file past a failed
    // check, not past a failed port. Even the last expect, on COM1 which works, is skipped.
    const FileResult result =
        runFile(rig, "send 01\nexpect 12\nport COM2\nsend 01\nexpect 12\nport COM1\nexpect nothing", true);
    QVERIFY(result.portFailed);
    QStringList got;
    for (const StepResult& step : result.steps)
        got << outcomeWord(step.outcome);
    QCOMPARE(got, (QStringList{"PASS", "ERROR", "SKIP", "SKIP"}));
    QCOMPARE(result.steps[1].line, 4);
    QCOMPARE(result.steps[1].message, QStringLiteral("COM2 (/dev/fake): no such device"));
    // The port that did open is still closed at the end.
    QVERIFY(rig.devices.at(QStringLiteral("COM1"))->closed);
}

void TestCheckRunner::aFailedWriteEndsTheFile()
{
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = QStringLiteral("write!");
    const FileResult result = runFile(rig, "send 01\nexpect 12\nstatus ready", true);
    QVERIFY(result.portFailed);
    QCOMPARE(result.steps.front().outcome, StepResult::Outcome::Error);
    QCOMPARE(result.steps.front().message, QStringLiteral("COM1 (/dev/fake): input/output error"));
    // The expect and the status. The send itself holds the error.
    QCOMPARE(result.count(StepResult::Outcome::Skip), 2);
}

void TestCheckRunner::aPortThatFailsMidFileIsAnErrorOfItsStep_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("com1");
    QTest::addColumn<QString>("com2");
    QTest::addColumn<QStringList>("outcomes"); // every step reported: the word, ':' and the line
    QTest::addColumn<QString>("failed");       // the port the error names

    QTest::newRow("during a wait, a send after it")
        << QByteArray("send 01\nwait 300\nsend 02\nexpect 12\n") << "01=!@20"
        << "" << QStringList{"ERROR:2", "SKIP:4"} << "COM1";
    QTest::newRow("during a wait, an expect after it")
        << QByteArray("send 01\nwait 300\nexpect 12\n") << "01=!@20"
        << "" << QStringList{"ERROR:2", "SKIP:3"} << "COM1";
    QTest::newRow("during a wait, a status after it")
        << QByteArray("send 01\nwait 300\nstatus ready\n") << "01=!@20"
        << "" << QStringList{"ERROR:2", "SKIP:3"} << "COM1";
    QTest::newRow("during a wait that is the last step") << QByteArray("send 01\nwait 300\n") << "01=!@20"
                                                         << "" << QStringList{"ERROR:2"} << "COM1";
    QTest::newRow("at once after the open, then two sends and an expect")
        << QByteArray("send 01\nsend 02\nexpect 12\n") << "open=!"
        << "" << QStringList{"ERROR:3"} << "COM1";
    QTest::newRow("during an expect after a pass")
        << QByteArray("send 01\nexpect 12\nsend 02\nexpect 34 within 2s\nexpect 56\n") << "01=12;02=!@20"
        << "" << QStringList{"PASS:2", "ERROR:4", "SKIP:5"} << "COM1";
    QTest::newRow("during a status") << QByteArray("send 01\nstatus ready within 2s\n") << "01=!@20"
                                     << "" << QStringList{"ERROR:2"} << "COM1";
    QTest::newRow("the other port, while an expect waits")
        << QByteArray("port COM2\nsend 01\nport COM1\nsend 02\nexpect 12 within 2s\nexpect 34\n") << ""
        << "01=!@20" << QStringList{"ERROR:5", "SKIP:6"} << "COM2";
}

// The device goes away at any moment of a file: the step running then carries the error, whatever it is.
void TestCheckRunner::aPortThatFailsMidFileIsAnErrorOfItsStep()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, com1);
    QFETCH(QString, com2);
    QFETCH(QStringList, outcomes);
    QFETCH(QString, failed);
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = com1;
    rig.rules[QStringLiteral("COM2")] = com2;
    const FileResult result = runFile(rig, file, false);
    QVERIFY(result.portFailed);
    QStringList got;
    for (const StepResult& step : result.steps)
        got << outcomeWord(step.outcome) + QLatin1Char(':') + QString::number(step.line);
    QCOMPARE(got, outcomes);
    // An error is sure to be found, as the comparison above has matched a list that holds one in
    // every row.
    const auto error = std::find_if(result.steps.begin(), result.steps.end(), [](const StepResult& step) {
        return step.outcome == StepResult::Outcome::Error;
    });
    QCOMPARE(error->message, failed + QStringLiteral(" (/dev/fake): the device stopped answering"));
}

void TestCheckRunner::aFloodIsKeptWithinBounds_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("rules");
    QTest::addColumn<QString>("outcome");  // the word, ':' and part of the message
    QTest::addColumn<QString>("received"); // how the report's received bytes end

    // 8 MiB of 41 in 1,024 reads.
    const QString flood = QStringLiteral("01=41*8192/1024");
    // Of 8388608 bytes sent, the port keeps 1048576, which leaves 7340032 not kept. The received
    // text still gives the full total.
    QTest::newRow("during a wait: the next expect is told what was not kept")
        << QByteArray("send 01\nwait 300\nexpect * 0A within 50\n") << flood
        << "FAIL:got 1048576 bytes, then more came unread than a port keeps (1 MiB): 7340032 bytes were not "
           "kept"
        << " ... 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 (8388608 bytes)";
    QTest::newRow("during a wait: expect nothing")
        << QByteArray("send 01\nwait 300\nexpect nothing within 50\n") << flood
        << "FAIL:got 41 already waiting"
        << " (8388608 bytes)";
    // The total is the flood plus the closing 0A that comes at 300 ms: 8388608 + 1. It passes
    // although the flood is larger than what a port keeps, because the search reads on while the
    // bytes arrive. A pass carries no received bytes, hence the empty last column.
    QTest::newRow("during a star's search, which finds its end after it")
        << QByteArray("send 01\nexpect * 0A within 5s\n") << flood + QStringLiteral(";01=0A@300")
        << "PASS:8388609 bytes"
        << "";
    QTest::newRow("during a star's search that never ends")
        << QByteArray("send 01\nexpect * 0A within 300\n") << flood << "FAIL:no match within 300 ms"
        << " ... 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 41 (8388608 bytes)";
}

// A device that floods: what a step holds, what it reports and the file's traffic stay bounded, and the
// report says what it left out.
void TestCheckRunner::aFloodIsKeptWithinBounds()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, rules);
    QFETCH(QString, outcome);
    QFETCH(QString, received);
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = rules;
    const FileResult result = runFile(rig, file, false);
    const StepResult& step = result.steps.back();
    QCOMPARE(outcomeWord(step.outcome), outcome.section(u':', 0, 0));
    QVERIFY2(step.message.startsWith(outcome.section(u':', 1)), qPrintable(step.message));
    // The empty case needs its own test, because contains() is true for an empty string and would
    // accept anything.
    QVERIFY2(received.isEmpty() ? step.received.isEmpty() : step.received.contains(received),
             qPrintable(step.received));
    // Written out in full, 8 MiB at three characters a byte would be some 25 million characters.
    QVERIFY2(step.received.size() < 400, qPrintable(step.received));
    // The traffic: its first and last lines, and how much fell between.
    QVERIFY2(result.traffic.size() < 200 * 1024, qPrintable(QString::number(result.traffic.size())));
    QVERIFY(result.traffic.contains(QStringLiteral("COM1 > 01")));
    // A single read of 8192 bytes is shortened within its own line; the check below is for whole
    // lines dropped from the middle.
    QVERIFY(result.traffic.contains(QStringLiteral(" ... (8192 bytes)\n")));
    QVERIFY(result.traffic.contains(
        QRegularExpression(QStringLiteral("\\.\\.\\. \\d+ lines \\(\\d+ characters\\) left out"))));
    // The end of the traffic must survive the cut, so the close is still its last line.
    QVERIFY(result.traffic.endsWith(QStringLiteral("COM1 close\n")));
}

void TestCheckRunner::reportedAsEachStepEnds()
{
    Rig rig;
    rig.rules[QStringLiteral("COM1")] = QStringLiteral("01=12");
    std::vector<QString> reported;
    const FileResult result =
        runFile(rig, "send 01\nexpect 12\nexpect 12 within 20\nexpect 12", false, &reported);
    // The skipped step is reported too, and the send is not, so the list matches result.steps one
    // for one.
    QCOMPARE(reported, (std::vector<QString>{"PASS", "FAIL", "SKIP"}));
    QCOMPARE(result.steps.size(), reported.size());
}

void TestCheckRunner::statusAnswers()
{
    struct Case {
        const char* name;
        QString rules;
        QByteArray step;
        QString word;
        QString message;
    };
    // One answer for each of the four status requests. The other cases change or drop single
    // answers: with 1E in place of 12 for 10 04 04, for example, "paper present" becomes "paper
    // near end".
    const QString ready = QStringLiteral("100401=12;100402=12;100403=12;100404=12");
    // A word with ! passes only when it does not hold. The message of a pass is the state alone; a
    // failure puts the word that decided it in front.
    const Case cases[] = {
        {"ready", ready, "status ready online !paper-end !drawer-open", "PASS",
         "online, cover closed, paper present"},
        {"paper near end is still ready", QStringLiteral("100401=12;100402=12;100403=12;100404=1E"),
         "status ready paper-near-end", "PASS", "online, cover closed, paper near end"},
        {"a word that must not hold", QStringLiteral("100401=12;100402=12;100403=12;100404=1E"),
         "status !paper-near-end", "FAIL", "paper-near-end holds: online, cover closed, paper near end"},
        {"cover open", QStringLiteral("100401=1A;100402=16;100403=12;100404=12"), "status ready", "FAIL",
         "ready does not hold: offline, cover open, paper present"},
        {"cutter error", QStringLiteral("100401=1A;100402=52;100403=1A;100404=12"),
         "status error cutter-error offline", "PASS",
         "offline, cover closed, paper present, error, cutter error"},
        {"no answer to one request", QStringLiteral("100401=12;100402=12;100404=12"),
         "status ready within 50", "FAIL", "no answer to 10 04 03 within 50 ms"},
        {"not a status answer", QStringLiteral("100401=00;100402=12;100403=12;100404=12"), "status ready",
         "FAIL", "10 04 01 answered 00: not a status answer"},
    };
    for (const Case& c : cases) {
        // A new Rig for each case, so that no rules or records carry over from the one before.
        Rig rig;
        rig.rules[QStringLiteral("COM1")] = c.rules;
        const FileResult result = runFile(rig, c.step, false);
        const StepResult& step = result.steps.front();
        // QVERIFY2 instead of QCOMPARE, so that a failure names the case; the loop has no data
        // rows to do it.
        QVERIFY2(outcomeWord(step.outcome) == c.word, c.name);
        QVERIFY2(step.message == c.message,
                 qPrintable(QString::fromLatin1(c.name) + QStringLiteral(": ") + step.message));
        // A pass must rest on all four requests, each sent once and in order, even when the step
        // names a single word. For failures the bytes written are not checked.
        if (step.outcome == StepResult::Outcome::Pass)
            QCOMPARE(rig.devices.at(QStringLiteral("COM1"))->written,
                     QByteArray::fromHex("100401100402100403100404"));
    }
}

// Runs the tests with a QCoreApplication, so they need no display. The .moc include after it is
// required because the class with Q_OBJECT is defined in a source file and not in a header.
QTEST_GUILESS_MAIN(TestCheckRunner)
#include "tst_checkrunner.moc"
