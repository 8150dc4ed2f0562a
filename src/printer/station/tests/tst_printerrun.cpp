// The run of the printers as a CI job meets it: the real program, headless, with its printers named, its
// files and folders, its control channel and its end.

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QProcess>
#include <QProcessEnvironment>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// std
#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

// system
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{

// One run of quorvane-printer in a scratch folder of its own (its working folder).
class Run
{
public:
    // The folder becomes the program's working folder, so relative arguments such as "out" or
    // "c.ctl" land in it and tests find them through their QTemporaryDir.
    explicit Run(const QString& folder) : folder_(folder) { process_.setWorkingDirectory(folder); }
    // A failed QVERIFY returns from the test at once, and this then ends a program still running.
    // The wait matters because the scratch folder, declared before the Run, is removed after it.
    ~Run()
    {
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    // One object owns one process, and its destructor kills it, so there is no copying.
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // Starts with `arguments`; returns the first `count` lines of its output (the printers' addresses).
    QStringList start(const QStringList& arguments, int count = 1, const QStringList& wrapper = {})
    {
        // Through `wrapper` (a program and its arguments) when given, as prlimit runs it under a limit.
        process_.setProgram(wrapper.isEmpty() ? QStringLiteral(QV_PRINTER_BINARY) : wrapper.first());
        // With {"prlimit", "--nofile=96:96"} the program is prlimit, and its arguments are
        // --nofile=96:96, then the printer's path, then the printer's own arguments.
        process_.setArguments(
            wrapper.isEmpty() ? arguments
                              : wrapper.mid(1) + QStringList(QStringLiteral(QV_PRINTER_BINARY)) + arguments);
        process_.start();
        QStringList lines;
        // An empty list means that the program did not start or that it printed nothing. Callers
        // tell these apart by the exit code and the error output.
        if (!process_.waitForStarted(10000))
            return lines;
        while (lines.size() < count) {
            // Output may arrive in pieces, so this waits until a whole line is there. The wait
            // gives up after 10 s without output or when the program ends.
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
            // Fewer lines than asked for are returned as they are, so callers compare the size
            // before they index. With a count of 0 the loop is skipped and nothing is read.
            if (!process_.canReadLine())
                break;
            lines << QString::fromLocal8Bit(process_.readLine()).trimmed();
        }
        return lines;
    }
    // The exit status once the program has ended by itself (-1 if it did not, or died of a signal).
    int exitCode(int ms = 15000)
    {
        // Waits only while the program runs, since waitForFinished() returns false for one that
        // has already ended. A crash or a deadly signal gives -1, so it cannot pass for a status
        // of the program's own.
        if ((process_.state() != QProcess::NotRunning && !process_.waitForFinished(ms)) ||
            process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    int terminate()
    {
        // Sends SIGTERM. A result of 0 therefore shows that the program handled the signal and
        // left in order, because death by the signal itself would give -1.
        process_.terminate();
        return exitCode();
    }
    [[nodiscard]] QString errors()
    {
        // Reading empties the process's buffer, so the text is gathered in errors_. Checks call
        // this twice, once for the condition and once for the failure message, and the second call
        // must still return everything.
        return errors_ += QString::fromLocal8Bit(process_.readAllStandardError());
    }
    [[nodiscard]] QString path(const QString& name) const { return folder_ + QLatin1Char('/') + name; }
    // For tests that talk over standard input and output themselves. start() has taken the address
    // lines by then, so the next line is the answer to the first command.
    QProcess& process() { return process_; }

private:
    QString folder_;
    QProcess process_;
    QString errors_;
};

// One job on a connection of its own to tcp://HOST:PORT, ended by closing it.
bool print(const QString& address, const QByteArray& job)
{
    // QUrl splits the printed address, and host() gives an IPv6 address without its brackets, as
    // connectToHost() needs it.
    const QUrl url(address);
    QTcpSocket socket;
    socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
    // write() only puts the job into the socket's buffer. The loop below waits until all of it has
    // been handed to the system.
    if (!socket.waitForConnected(5000) || socket.write(job) != job.size())
        return false;
    while (socket.bytesToWrite() > 0)
        if (!socket.waitForBytesWritten(5000))
            return false;
    socket.disconnectFromHost();
    // The socket may already be unconnected here, and waitForDisconnected() would then return
    // false. True means that the job was sent and the connection closed, not that it was printed,
    // so callers wait for the receipt's file.
    return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000);
}

// A receipt with `text` on it, cut.
QByteArray job(const QByteArray& text)
{
    // Four commands: ESC @, the text, a line feed, and GS V 41 10, which feeds and cuts. They add
    // 7 bytes to the text, so job("K") is 8 bytes long.
    return "\x1b@" + text + "\n\x1d\x56\x41\x10";
}

// True once the file is there (at most 10 s).
bool waitForFile(const QString& path)
{
    // Polls every 20 ms and looks once more after the deadline, so a file that appears during the
    // last wait still counts.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(path);
}

// QVERIFY and QCOMPARE return from the function they stand in, which is why this returns nothing.
// A failure here is recorded, but the calling test goes on to its next line.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly));
    QCOMPARE(f.write(bytes), bytes.size());
}

// A file that cannot be opened gives "no " and its path instead of an empty string, so the failed
// check that follows shows which one was missing.
QString readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QStringLiteral("no ") + path;
}

// One line of output, within 5 s.
QString readLine(QIODevice& device)
{
    // The deadline can run out between the check and the call, and the lower bound of 1 keeps the
    // wait positive then. On a timeout the result is whatever part of a line has come, perhaps
    // nothing.
    QDeadlineTimer deadline(5000);
    while (!device.canReadLine() && !deadline.hasExpired())
        device.waitForReadyRead(int(std::max<qint64>(1, deadline.remainingTime())));
    return QString::fromUtf8(device.readLine()).trimmed();
}

// Sends `lines` to the control socket at `path` and returns its answers, one a line sent.
QStringList controlSocketLines(const QString& path, const QByteArray& lines)
{
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(5000))
        return {QStringLiteral("no control socket at ") + path};
    socket.write(lines);
    socket.flush();
    QStringList answers;
    // Expects one answer for each newline sent, so the last line needs its newline too. A line
    // that gets no answer costs 5 s and leaves an empty string in its place.
    for (qsizetype i = 0; i < lines.count('\n'); ++i)
        answers << readLine(socket);
    return answers;
}

QString controlSocketLine(const QString& path, const QByteArray& line)
{
    // Adds the newline that ends a command. value(0) gives an empty string instead of failing if
    // there should be no answer.
    return controlSocketLines(path, line + '\n').value(0);
}

} // namespace

// The tests start the real program through Run, send it jobs with print() and commands over its
// control channel, then judge it by its exit status, error output and files. Each test makes a
// scratch folder of its own, so none depends on what another left behind. The order inside a test
// matters: jobs go out after the addresses have been read, and the program is stopped after the
// expected receipt files exist.
class TestPrinterRun : public QObject
{
    Q_OBJECT
private slots:
    void namedPrintersOnFreePortsMeetTheirGoldenReceiptsAgain();
    void aGoldenPrinterNotInTheRunIsNamed_data();
    void aGoldenPrinterNotInTheRunIsNamed();
    void theControlChannelPicksAPrinterByName();
    void optionMistakesAreRefused_data();
    void optionMistakesAreRefused();
    void theEndOfTheInputWaitsForTheTimelinesClearings();
    void commandsHeldAtTheEndOfTheInputFailTheRun();
    void anOutFolderThatCannotBeWrittenEndsTheRunFirst_data();
    void anOutFolderThatCannotBeWrittenEndsTheRunFirst();
    void theControlSocketIsAPathFromTheWorkingFolder();
    void aControlSocketInUseIsRefused();
    void aControlSocketInAMissingFolderIsRefusedBeforeTheAddress();
    void theControlChannelAnswersEveryLine();
    void aTooLongControlLineIsRefusedWhole();
    void eachPrinterStopsAfterItsOwnReceipts();
    void theReadyFileNamesEveryPrinterOnceAllListen();
    void theDeadlineEndsTheRunAndSaysWhatWasMissing();
    void aSignalMidImageEndsTheImageAndReadsNoMore();
    void aClientWaitingForAHeldAnswerIsNotDroppedAsIdle();
    void aBurstOfClientsWaitsInTheKernelsQueue();
    void aCodeTableInKoreanModeSaysWhenItTakesEffect_data();
    void aCodeTableInKoreanModeSaysWhenItTakesEffect();
    void thePrinterIdIsTheModels_data();
    void thePrinterIdIsTheModels();
    void theReadmesCiExampleRunsAsWritten();
    void idleControlClientsLeaveRoomForNetworkJobs();
};

void TestPrinterRun::namedPrintersOnFreePortsMeetTheirGoldenReceiptsAgain()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A name belongs to the --tcp that follows it. Port 0 lets the system choose a free port, so
    // the real ports are known only from the printed addresses.
    const QStringList printers = {"--name", "kitchen", "--tcp", "0", "--name", "bar", "--tcp", "0"};
    {
        // The block ends this run before the next ones start on the same golden folder.
        Run golden(dir.path());
        const QStringList addresses = golden.start(
            QStringList{"--headless", "--out", "first", "--compare", "golden", "--update-golden"} + printers,
            2);
        // Stops the test before a missing address is indexed. The addresses come in the order in
        // which the printers were given.
        QCOMPARE(addresses.size(), 2);
        QVERIFY(print(addresses[0], job("KITCHEN 1")));
        QVERIFY(print(addresses[1], job("BAR 1")));
        // Both receipts have to be on disk before the program is told to end, or the golden folder
        // could lack one of them.
        QVERIFY(waitForFile(dir.filePath("first/kitchen/receipt-001.png")));
        QVERIFY(waitForFile(dir.filePath("first/bar/receipt-001.png")));
        QCOMPARE(golden.terminate(), 0);
    }
    QVERIFY(QFile::exists(dir.filePath("golden/kitchen/receipt-001.png")));
    QVERIFY(QFile::exists(dir.filePath("golden/bar/receipt-001.png")));

    // Other ports, the same names: each printer meets its own golden receipts, and a swap is seen.
    for (const bool swapped : {false, true}) {
        // The first pass sends each printer its own job again: status 0 and no diff file. The
        // second pass swaps the two jobs: status 1 and a receipt-001.diff.png beside the receipt.
        // If golden receipts were chosen by port, or by any match among all printers, one of the
        // passes would fail.
        Run again(dir.path());
        const QString out = swapped ? QStringLiteral("swapped") : QStringLiteral("again");
        const QStringList addresses =
            again.start(QStringList{"--headless", "--out", out, "--compare", "golden"} + printers, 2);
        QCOMPARE(addresses.size(), 2);
        QVERIFY(print(addresses[0], job(swapped ? "BAR 1" : "KITCHEN 1")));
        QVERIFY(print(addresses[1], job(swapped ? "KITCHEN 1" : "BAR 1")));
        QVERIFY(waitForFile(dir.filePath(out + "/kitchen/receipt-001.png")));
        QVERIFY(waitForFile(dir.filePath(out + "/bar/receipt-001.png")));
        QCOMPARE(again.terminate(), swapped ? 1 : 0);
        QCOMPARE(QFile::exists(dir.filePath(out + "/kitchen/receipt-001.diff.png")), swapped);
    }
}

void TestPrinterRun::aGoldenPrinterNotInTheRunIsNamed_data()
{
    QTest::addColumn<bool>("update");
    QTest::addColumn<int>("status");
    // The same leftover folder is judged in two ways. A plain comparison counts it as a difference
    // and ends with 1, while an update does not fail for it and ends with 0.
    QTest::newRow("compare: a difference") << false << 1;
    QTest::newRow("update: left alone") << true << 0;
}

void TestPrinterRun::aGoldenPrinterNotInTheRunIsNamed()
{
    QFETCH(bool, update);
    QFETCH(int, status);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // A golden folder of an earlier run that had a printer "terrace" too.
    {
        Run golden(dir.path());
        const QStringList addresses =
            golden.start({"--headless", "--out", "first", "--compare", "golden", "--update-golden", "--name",
                          "kitchen", "--tcp", "0", "--name", "terrace", "--tcp", "0"},
                         2);
        QCOMPARE(addresses.size(), 2);
        QVERIFY(print(addresses[0], job("KITCHEN 1")));
        QVERIFY(print(addresses[1], job("TERRACE 1")));
        QVERIFY(waitForFile(dir.filePath("first/kitchen/receipt-001.png")));
        QVERIFY(waitForFile(dir.filePath("first/terrace/receipt-001.png")));
        QCOMPARE(golden.terminate(), 0);
    }
    Run run(dir.path());
    QStringList arguments = {"--headless", "--out",   "second", "--compare", "golden",
                             "--name",     "kitchen", "--tcp",  "0"};
    // Only this option separates the two rows. The printers and the job are the same.
    if (update)
        arguments << "--update-golden";
    const QStringList addresses = run.start(arguments);
    QCOMPARE(addresses.size(), 1);
    QVERIFY(print(addresses[0], job("KITCHEN 1")));
    QVERIFY(waitForFile(dir.filePath("second/kitchen/receipt-001.png")));
    // The kitchen receipt repeats its golden job, so a status of 1 in the comparing row comes from
    // the folder of terrace alone.
    QCOMPARE(run.terminate(), status);
    // Expected in both rows: an update ends with 0 but still names the folder that it did not
    // touch.
    QVERIFY2(run.errors().contains(
                 "golden/terrace holds the golden receipts of the printer terrace, which is not in "
                 "this run"),
             qPrintable(run.errors()));
    // Not even an update may delete the golden receipts of a printer that is absent from the run.
    QVERIFY(QFile::exists(dir.filePath("golden/terrace/receipt-001.png")));
}

void TestPrinterRun::theControlChannelPicksAPrinterByName()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    const QStringList addresses = run.start({"--headless", "--out", "out", "--name", "kitchen", "--tcp", "0",
                                             "--name", "bar", "--tcp", "0", "--control", "-"},
                                            2);
    QCOMPARE(addresses.size(), 2);
    // Sends one command and reads one line of answer. That keeps commands and answers in step, as
    // long as the program prints nothing else in between.
    const auto control = [&run](const QByteArray& line) {
        run.process().write(line + '\n');
        QDeadlineTimer deadline(5000);
        while (!run.process().canReadLine() &&
               run.process().waitForReadyRead(int(deadline.remainingTime()))) {
        }
        return QString::fromUtf8(run.process().readLine()).trimmed();
    };
    // Names are matched without regard to case, and the answer uses the name as it was given on
    // the command line.
    QCOMPARE(control("Kitchen set paper-end"), QStringLiteral("kitchen: ok: paper-end set"));
    // The fault set on kitchen must not show on bar.
    QCOMPARE(control("bar status"),
             QStringLiteral("bar: ready; 0 receipts, 0 bytes received, 0 commands held"));
    // Without a name the command goes to all printers, whose answers stand on one line, joined by
    // " | ". The two sections cut out the first printer's part and then its state before the
    // semicolon.
    QCOMPARE(control("status").section(" | ", 0, 0).section(';', 0, 0), QStringLiteral("kitchen: paper-end"));
    QCOMPARE(control("terrace feed"), QStringLiteral("error: no printer named terrace"));
    // A first word of digits is taken as a port. This is why a name of digits alone is refused
    // among the option mistakes below.
    QCOMPARE(control("9 feed"), QStringLiteral("error: no printer on port 9"));
    // The port was chosen by the system, so it has to be taken from bar's printed address.
    const QString port = QString::number(QUrl(addresses[1]).port());
    QCOMPARE(control(port.toUtf8() + " feed"), QStringLiteral("bar: ok: fed"));
}

void TestPrinterRun::optionMistakesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("error");
    // "a" and "A" count as one name, since a control command finds its printer without regard to
    // case and could not tell them apart.
    QTest::newRow("two of one name") << QStringList{"--name", "a", "--tcp", "0", "--name", "A", "--tcp", "0"}
                                     << "two printers are named A";
    QTest::newRow("a name and no printer after it")
        << QStringList{"--tcp", "0", "--name", "late"}
        << "--name late names no printer: give it before its --tcp";
    QTest::newRow("two names for one printer") << QStringList{"--name", "a", "--name", "b", "--tcp", "0"}
                                               << "--name a and --name b name the same printer";
    // The name becomes a folder below --out and --compare, so it must not lead out of them, make a
    // deeper folder or be hidden. The following rows have no --tcp, as the name is refused by
    // itself.
    QTest::newRow("a path") << QStringList{"--name", "../up", "--tcp", "0"} << "(it names a folder): ../up";
    QTest::newRow("a slash") << QStringList{"--name", "a/b"} << "(it names a folder): a/b";
    QTest::newRow("hidden") << QStringList{"--name", ".hidden"} << "(it names a folder): .hidden";
    // The newline pins the end of the message right after the empty name. Without it, this text
    // would match the messages of the other bad names too.
    QTest::newRow("empty") << QStringList{"--name", "", "--tcp", "0"} << "(it names a folder): \n";
    QTest::newRow("digits") << QStringList{"--name", "9100", "--tcp", "0"}
                            << "--name 9100: a name of digits alone would read as a port";
    // Control commands are words at the start of a line, as names are, so "Status" would be
    // ambiguous. The check ignores case as well.
    QTest::newRow("a verb") << QStringList{"--name", "Status", "--tcp", "0"}
                            << "--name Status: a printer may not be named as a control command";
    QTest::newRow("one port twice") << QStringList{"--tcp", "9100", "--tcp", "127.0.0.1:9100"}
                                    << "--tcp 9100 and --tcp 127.0.0.1:9100 are the same port";
    QTest::newRow("one port twice, any host") << QStringList{"--tcp", "0.0.0.0:9100", "--tcp", "9100"}
                                              << "--tcp 0.0.0.0:9100 and --tcp 9100 are the same port";
    QTest::newRow("no deadline") << QStringList{"--timeout", "0"} << "--timeout takes seconds";
    // "nan" can be read as a floating-point number, so a mere check that the conversion worked
    // would let it through.
    QTest::newRow("a deadline that is no number")
        << QStringList{"--timeout", "nan"} << "--timeout takes seconds";
}

void TestPrinterRun::optionMistakesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // With a count of 0 no output is read, and the list is empty in any case. The refusal itself
    // is shown by the exit status and the message below.
    QVERIFY(run.start(QStringList{"--headless", "--out", "out"} + arguments, 0).isEmpty());
    // Status 2 stands for mistakes in the options, apart from the 1 and 3 that other tests expect
    // for runs that fail.
    QCOMPARE(run.exitCode(), 2);
    QVERIFY2(run.errors().contains(error), qPrintable(run.errors()));
    // Nothing was made.
    QVERIFY(!QFile::exists(dir.filePath("out")));
}

void TestPrinterRun::theEndOfTheInputWaitsForTheTimelinesClearings()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The job is 307 bytes long, so byte 100 falls inside the text and the cover opens before the
    // line feed and the cut have been read.
    writeFile(dir.filePath("job.bin"), job(QByteArray(300, 'A')));
    Run run(dir.path());
    // With --input the program ends by itself once the file is done, so no address is awaited and
    // no signal is sent.
    run.start(
        {"--headless", "--out", "out", "--input", "job.bin", "--fault", "at byte 100 cover-open for 1s"}, 0);
    // The input ends while the cover is still planned to close. Status 0 shows that the run waited
    // that second instead of reporting the held commands as lost.
    QCOMPARE(run.exitCode(), 0);
    // The receipt printed once the cover closed again, whole.
    QVERIFY2(QFile::exists(dir.filePath("out/receipt-001.png")), qPrintable(run.errors()));
    const QString log = readFile(dir.filePath("out/receipt-001.log"));
    // The clearing and the final cut must both be in this receipt's log, so the receipt was held
    // and then finished, not cut off at the fault.
    QVERIFY2(log.contains("cover-open cleared"), qPrintable(log));
    QVERIFY2(log.contains("GS V 41 10 (feed and full cut)"), qPrintable(log));
}

void TestPrinterRun::commandsHeldAtTheEndOfTheInputFailTheRun()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("job.bin"), job("HELD"));
    Run run(dir.path());
    // This paper-end is set at the start and has no window, so nothing will ever clear it. Waiting
    // would be endless, and the run has to fail instead.
    run.start({"--headless", "--out", "out", "--input", "job.bin", "--fault", "paper-end"}, 0);
    QCOMPARE(run.exitCode(), 1);
    // The four are those that job() makes: ESC @, the text, the line feed and the cut.
    QVERIFY2(run.errors().contains("the input ended with 4 commands"), qPrintable(run.errors()));
    QVERIFY2(run.errors().contains("printing stopped by paper-end"), qPrintable(run.errors()));
    // No receipt was printed, so the held commands are reported in printer.log and not in the log
    // of a receipt.
    const QString log = readFile(dir.filePath("out/printer.log"));
    QVERIFY2(log.contains("held commands not printed: printing stopped by paper-end"), qPrintable(log));
}

void TestPrinterRun::anOutFolderThatCannotBeWrittenEndsTheRunFirst_data()
{
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("error");
    // /proc takes no new folders, not even from root, so this row also holds where tests run as
    // root, as in many containers.
    QTest::newRow("under /proc") << "/proc/x"
                                 << "cannot make the folder /proc/x";
    QTest::newRow("a file") << "afile"
                            << "--out afile is not a folder";
    // --out itself is a good folder here. Only the place of the printer's own folder below it is
    // taken, so checking --out alone would not be enough.
    QTest::newRow("a printer's folder that is a file") << "named"
                                                       << "--out named/kitchen is not a folder";
}

void TestPrinterRun::anOutFolderThatCannotBeWrittenEndsTheRunFirst()
{
    QFETCH(QString, out);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    writeFile(dir.filePath("afile"), "a file");
    // Makes the setting for the last row: "named" is a folder and "kitchen" in it a plain file.
    // The other rows do not look at it.
    QVERIFY(QDir(dir.path()).mkpath("named"));
    writeFile(dir.filePath("named/kitchen"), "a file");
    Run run(dir.path());
    // A job on standard input that is never read: the run ends before reading.
    QStringList arguments = {"--headless", "--out", out, "--name", "kitchen", "--tcp", "0"};
    // One line is asked for, so this waits until the program ends. Getting none shows that no
    // address was printed for a printer that could not write its receipts.
    QVERIFY(run.start(arguments, 1).isEmpty());
    QCOMPARE(run.exitCode(), 3);
    QVERIFY2(run.errors().contains(error), qPrintable(run.errors()));
}

void TestPrinterRun::theControlSocketIsAPathFromTheWorkingFolder()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // The socket's path is relative, so it must appear in the working folder that Run has set.
    QCOMPARE(run.start({"--headless", "--out", "out", "--tcp", "0", "--control", "out.ctl"}).size(), 1);
    // There as soon as the address is printed, and reached by its path, as a CI job's nc reaches it.
    QVERIFY(QFileInfo(dir.filePath("out.ctl")).exists());
    QProcess nc;
    nc.setWorkingDirectory(dir.path());
    // -U connects to a socket in the file system, and -N closes the sending side once nc's own
    // input ends.
    nc.start("nc", {"-NU", "out.ctl"});
    QVERIFY(nc.waitForStarted(5000));
    nc.write("set paper-end\n");
    // Gives nc the end of its input. Without it nc would go on waiting for more to send, and the
    // wait for its end would time out.
    nc.closeWriteChannel();
    QVERIFY(nc.waitForFinished(10000));
    QCOMPARE(QString::fromUtf8(nc.readAllStandardOutput()).trimmed(), QStringLiteral("ok: paper-end set"));
    QCOMPARE(run.terminate(), 0);
    // The socket goes with the printer.
    QVERIFY(!QFileInfo(dir.filePath("out.ctl")).exists());
}

void TestPrinterRun::aControlSocketInUseIsRefused()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run first(dir.path());
    // Both programs run in the same folder, so "job.ctl" is the same socket for them. Their --out
    // folders differ to keep receipts out of the matter.
    QCOMPARE(first.start({"--headless", "--out", "first", "--tcp", "0", "--control", "job.ctl"}).size(), 1);
    Run second(dir.path());
    // The second printer must fail before it prints an address, or a script would take it as
    // ready.
    QVERIFY(second.start({"--headless", "--out", "second", "--tcp", "0", "--control", "job.ctl"}).isEmpty());
    QCOMPARE(second.exitCode(), 1);
    QVERIFY2(second.errors().contains("job.ctl is in use: another printer's control channel listens there"),
             qPrintable(second.errors()));
    // The first printer keeps its channel.
    QCOMPARE(controlSocketLine(dir.filePath("job.ctl"), "status").section(';', 0, 0),
             QStringLiteral("ready"));
    QCOMPARE(first.terminate(), 0);
    // A socket left behind by a printer that is gone (bound, never removed) is taken over.
    const QByteArray stale = QFile::encodeName(dir.filePath("stale.ctl"));
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // The struct was zeroed above, so the byte after the copied path already ends the string.
    std::memcpy(address.sun_path, stale.constData(), size_t(stale.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    QVERIFY(fd >= 0);
    // Binding creates the file. Closing the descriptor does not remove it, and as nobody listens
    // any more, this is just what a killed printer leaves behind.
    QCOMPARE(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
    QVERIFY(QFileInfo::exists(dir.filePath("stale.ctl")));
    Run third(dir.path());
    // The file alone does not prevent the start, as a live listener did above. The answered "feed"
    // shows that the new printer really listens there.
    QCOMPARE(third.start({"--headless", "--out", "third", "--tcp", "0", "--control", "stale.ctl"}).size(), 1);
    QCOMPARE(controlSocketLine(dir.filePath("stale.ctl"), "feed"), QStringLiteral("ok: fed"));
}

void TestPrinterRun::aControlSocketInAMissingFolderIsRefusedBeforeTheAddress()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // The folder "sub" was never made. The program must say so before the address appears, and it
    // must not create the folder by itself.
    QVERIFY(run.start({"--headless", "--out", "out", "--tcp", "0", "--control", "sub/x.ctl"}).isEmpty());
    QCOMPARE(run.exitCode(), 1);
    QVERIFY2(run.errors().contains("cannot make the control socket sub/x.ctl: no folder"),
             qPrintable(run.errors()));
}

void TestPrinterRun::theControlChannelAnswersEveryLine()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // The planned fault is a minute away, much later than the test takes, so the answers below
    // come from the commands alone.
    QCOMPARE(run.start({"--headless", "--out", "out", "--tcp", "0", "--control", "c.ctl", "--fault",
                        "after 60 s cover-open for 10 s"})
                 .size(),
             1);
    // Four newlines, the first of them an empty line. If that got no answer, every later answer
    // would stand one place too early and the last one would be missing.
    const QStringList answers = controlSocketLines(dir.filePath("c.ctl"), "\nclear paper-end\nset paper-end\n"
                                                                          "clear paper-end\n");
    QCOMPARE(answers.size(), 4);
    QVERIFY2(answers[0].startsWith("error: an empty line"), qPrintable(answers[0]));
    // Clearing a fault that is not set is no error, but the answer says that nothing changed.
    QCOMPARE(answers[1], QStringLiteral("ok: paper-end was not set: nothing cleared"));
    QCOMPARE(answers[2], QStringLiteral("ok: paper-end set"));
    QCOMPARE(answers[3], QStringLiteral("ok: paper-end cleared"));
}

void TestPrinterRun::aTooLongControlLineIsRefusedWhole()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    QCOMPARE(run.start({"--headless", "--out", "out", "--tcp", "0", "--control", "-"}).size(), 1);
    // A line past the bound, its end ("feed") coming after the printer has read the rest.
    run.process().write(QByteArray(4200, 'x'));
    // 4200 bytes are past the limit of 4096. The pause lets the printer read and refuse them
    // before the tail comes. If it merely emptied its buffer then, " feed" would look like a fresh
    // command.
    QTest::qWait(300);
    run.process().write(" feed\nstatus\n");
    // The elements of a braced list are evaluated from left to right, so the first line read is
    // the first answer.
    const QStringList answers = {readLine(run.process()), readLine(run.process())};
    QCOMPARE(answers[0],
             QStringLiteral("error: a line of more than 4096 bytes is no command: refused whole"));
    // Nothing was fed: the tail was no command.
    QCOMPARE(answers[1], QStringLiteral("ready; 0 receipts, 0 bytes received, 0 commands held"));
}

void TestPrinterRun::eachPrinterStopsAfterItsOwnReceipts()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // --stop-after counts for each printer by itself. One receipt from a must not end the run
    // while b still owes its own.
    const QStringList addresses = run.start({"--headless", "--out", "out", "--stop-after", "1", "--name", "a",
                                             "--tcp", "0", "--name", "b", "--tcp", "0"},
                                            2);
    QCOMPARE(addresses.size(), 2);
    // b's receipt is in progress when a writes its last one.
    QTcpSocket b;
    const QUrl url(addresses[1]);
    b.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(b.waitForConnected(5000));
    // There is no cut at the end and the connection stays open, so b's receipt remains unfinished.
    b.write("\x1b@B IN PROGRESS\n");
    QVERIFY(b.waitForBytesWritten(5000));
    QVERIFY(print(addresses[0], job("A")));
    QVERIFY(waitForFile(dir.filePath("out/a/receipt-001.png")));
    // Gives the program time to end wrongly after a's last receipt. The state checked next must
    // still be running.
    QTest::qWait(300);
    QCOMPARE(run.process().state(), QProcess::Running);
    // The cut completes b's receipt, and with it the last printer's count.
    b.write("B DONE\n\x1d\x56\x41\x10");
    QVERIFY(b.waitForBytesWritten(5000));
    // The program ends by itself, without a signal and although b's connection is still open on
    // this side.
    QCOMPARE(run.exitCode(), 0);
    QVERIFY(QFile::exists(dir.filePath("out/b/receipt-001.png")));
    QVERIFY2(readFile(dir.filePath("out/b/receipt-001.log")).contains("B DONE"),
             qPrintable(readFile(dir.filePath("out/b/receipt-001.log"))));
}

void TestPrinterRun::theReadyFileNamesEveryPrinterOnceAllListen()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // One printer has a name and the other has none and listens on IPv6, so both forms of a line
    // in the ready file are covered.
    const QStringList addresses =
        run.start({"--headless", "--out", "out", "--ready-file", "ready", "--control", "c.ctl", "--name",
                   "kitchen", "--tcp", "0", "--tcp", "[::1]:0"},
                  2);
    QCOMPARE(addresses.size(), 2);
    QVERIFY(waitForFile(dir.filePath("ready")));
    // The last line ends with a newline, which would otherwise add an empty entry.
    const QStringList lines = readFile(dir.filePath("ready")).split('\n', Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 2);
    const QUrl first(addresses[0]);
    const QUrl second(addresses[1]);
    // Four fields separated by blanks: name, address, host and port. A script can thus take host
    // and port without splitting the address.
    QCOMPARE(lines[0], QStringLiteral("kitchen %1 127.0.0.1 %2").arg(addresses[0]).arg(first.port()));
    // A printer without a name goes by its port, so %1 stands in the first and the last field. The
    // host is written without brackets.
    QCOMPARE(lines[1], QStringLiteral("%1 %2 ::1 %1").arg(second.port()).arg(addresses[1]));
    // What the file names listens, the control channel too.
    QVERIFY(print(addresses[0], job("K")));
    QVERIFY(print(addresses[1], job("B")));
    // The port also serves as the folder's name where a printer has none.
    QVERIFY(waitForFile(dir.filePath(QStringLiteral("out/%1/receipt-001.png").arg(second.port()))));
    // section(';', 1) takes everything after the state. The bytes are those of job("K"), 2 + 1 + 1
    // + 4 = 8, and the job sent to the other printer is not counted here.
    QCOMPARE(controlSocketLine(dir.filePath("c.ctl"), "kitchen status").section(';', 1).trimmed(),
             QStringLiteral("1 receipts, %1 bytes received, 0 commands held").arg(job("K").size()));
    // Written whole: nothing but the file itself.
    QCOMPARE(QDir(dir.path()).entryList({"ready*"}, QDir::Files | QDir::Hidden), QStringList{"ready"});
}

void TestPrinterRun::theDeadlineEndsTheRunAndSaysWhatWasMissing()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // Two receipts are asked for and one is sent, so only the deadline can end this run.
    const QStringList addresses =
        run.start({"--headless", "--out", "out", "--stop-after", "2", "--timeout", "1.5", "--tcp", "0"});
    QCOMPARE(addresses.size(), 1);
    QVERIFY(print(addresses[0], job("ONE")));
    // A status of its own, so a script can tell a run out of time from a failed one (1), a mistake
    // in the options (2) or a folder that cannot be written (3).
    QCOMPARE(run.exitCode(), 142);
    QVERIFY2(run.errors().contains("--timeout: the run ended after 1.5 s with 1 of 2 receipts written"),
             qPrintable(run.errors()));
    // Running out of time does not discard what was already printed.
    QVERIFY(QFile::exists(dir.filePath("out/receipt-001.png")));
}

void TestPrinterRun::aSignalMidImageEndsTheImageAndReadsNoMore()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    const QStringList addresses = run.start({"--headless", "--out", "out", "--tcp", "0", "--control", "-"});
    QCOMPARE(addresses.size(), 1);
    // A raster image 576 dots wide and 8000 rows high: 576,000 bytes after its header.
    QTcpSocket client;
    const QUrl url(addresses[0]);
    client.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(client.waitForConnected(5000));
    // The width is 0x48 = 72 bytes, or 576 dots, and the height 0x1F40 = 8000 rows. The length of
    // 8 is given because the header contains zero bytes. The picture is filled with 0x41, the
    // letter A, so any of it taken for text would show up in the log.
    const QByteArray image =
        QByteArray("\x1d\x76\x30\x00\x48\x00\x40\x1f", 8) + QByteArray(72 * 8000, '\x41');
    // Half of 576,008 bytes is 288,004, which leaves the printer in the middle of the image until
    // the rest is sent.
    const qsizetype half = image.size() / 2;
    client.write(image.left(half));
    QDeadlineTimer deadline(10000);
    while (client.bytesToWrite() > 0 && !deadline.hasExpired())
        client.waitForBytesWritten(100);
    // The printer has read a good part of it.
    for (QString status; !deadline.hasExpired(); QTest::qWait(20)) {
        run.process().write("status\n");
        // The answer reads "ready; 0 receipts, N bytes received, ...". The second part between the
        // ", " separators, up to its first blank, is N.
        status = readLine(run.process());
        if (status.section(", ", 1, 1).section(' ', 0, 0).toLongLong() > 100000)
            break;
    }
    // Only sends the signal. Run::terminate() would also wait for the end, and the second half
    // could then not arrive while the printer is stopping.
    run.process().terminate();
    // The rest keeps coming while the printer stops.
    client.write(image.mid(half));
    // Passes on what the system takes at once. The result is not checked, because the printer may
    // close the connection at any moment now.
    client.flush();
    QCOMPARE(run.exitCode(), 0);
    // The image ends where the printer stopped, named as cut short, and none of its bytes is printed as
    // text: no receipt of garbage follows it.
    QCOMPARE(QDir(dir.filePath("out")).entryList({"receipt-*"}), QStringList());
    const QString log = readFile(dir.filePath("out/printer.log"));
    // The log must begin with the image itself, named by its first eight bytes, so nothing was
    // logged ahead of it.
    QVERIFY2(log.startsWith("truncated 1D 76 30 00 48 00 40 1F"), qPrintable(log.left(200)));
    QVERIFY2(!log.contains("TEXT"), qPrintable(log.left(2000)));
}

void TestPrinterRun::aClientWaitingForAHeldAnswerIsNotDroppedAsIdle()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // The fault holds from the start, and the idle timeout of half a second is short enough for
    // the test to wait it out.
    const QStringList addresses = run.start({"--headless", "--out", "out", "--tcp", "0", "--idle-timeout",
                                             "0.5", "--fault", "paper-end", "--control", "-"});
    QCOMPARE(addresses.size(), 1);
    const QUrl url(addresses[0]);
    // GS r 1, the paper sensors: answered once printed, so held behind paper end.
    QTcpSocket asking;
    asking.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(asking.waitForConnected(5000));
    // GS r draws nothing, but it waits its turn among the held commands, so the client stays
    // silent through no fault of its own.
    asking.write("\x1d\x72\x01");
    QVERIFY(asking.waitForBytesWritten(5000));
    // Another client waits its turn, well past the idle timeout.
    QTcpSocket next;
    next.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(next.waitForConnected(5000));
    // Three times the idle timeout, with a second client waiting for the place. qWait also runs
    // the event loop, so a connection closed by the printer would show in the state checked next.
    QTest::qWait(1500);
    QCOMPARE(asking.state(), QAbstractSocket::ConnectedState);
    // Clearing the fault releases the held command. Its answer goes to the network client, and the
    // control channel gets only its own line.
    run.process().write("clear paper-end\n");
    QCOMPARE(readLine(run.process()), QStringLiteral("ok: paper-end cleared"));
    QVERIFY(asking.waitForReadyRead(5000));
    // The sensors' answer, paper present, and a status block for the fault's change is not asked for.
    QCOMPARE(asking.read(1), QByteArray(1, '\0'));
}

void TestPrinterRun::aBurstOfClientsWaitsInTheKernelsQueue()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // Printing stopped: the printer takes its first client and no more, so every other one waits.
    const QStringList addresses = run.start(
        {"--headless", "--out", "out", "--tcp", "0", "--idle-timeout", "0", "--fault", "paper-end"});
    QCOMPARE(addresses.size(), 1);
    const QUrl url(addresses[0]);
    QFile somaxconn("/proc/sys/net/core/somaxconn");
    QVERIFY(somaxconn.open(QIODevice::ReadOnly));
    // The kernel caps a listening socket's queue at somaxconn, so more clients than that could not
    // wait on this machine whatever the program asks for.
    const int clients = std::min(600, somaxconn.readAll().trimmed().toInt());
    // With a small limit the test would prove little, so it fails here rather than pass without a
    // real burst.
    QVERIFY(clients > 100);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(quint16(url.port()));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    std::vector<pollfd> sockets;
    for (int i = 0; i < clients; ++i) {
        // Non-blocking sockets let all connections start at once. connect() returns before the
        // handshake is done, and poll() tells later which ones can be written to.
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
        QVERIFY(fd >= 0);
        ::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address);
        sockets.push_back({fd, POLLOUT, 0});
    }
    // Each connection completes at once while the queue has room; one the kernel had no room for would
    // wait a second for its next try, and then be refused.
    int connected = 0;
    QDeadlineTimer deadline(800);
    while (connected < clients && !deadline.hasExpired()) {
        ::poll(sockets.data(), sockets.size(), 50);
        // Counted afresh in every round, because poll() rewrites revents for all the sockets each
        // time.
        connected = 0;
        for (pollfd& p : sockets)
            connected += (p.revents & POLLOUT) ? 1 : 0;
    }
    // Closed before the comparison, which returns on failure and would leave the descriptors open
    // for the tests that follow.
    for (const pollfd& p : sockets)
        ::close(p.fd);
    QCOMPARE(connected, clients);
}

void TestPrinterRun::aCodeTableInKoreanModeSaysWhenItTakesEffect_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QStringList>("log");
    // Added to the log line of a table that has been chosen but is not yet in use. The second ESC
    // t, after FS ., must come without it.
    const QString later = QStringLiteral(" [takes effect only after FS . (Korean mode reads CP949)]");
    // The same bytes are read in two ways. In Korean mode 0xE9 would start a two-byte character,
    // but a line feed follows, so it becomes U+FFFD. After FS . it is é in WPC1252.
    QTest::newRow("korean") << "korean"
                            << QStringList{"ESC t 10 (code table WPC1252)" + later,
                                           "TEXT \"Caf\uFFFD\"",
                                           "LF",
                                           "FS . (Korean character mode off (ESC t table))",
                                           "ESC t 10 (code table WPC1252)",
                                           "TEXT \"Café\"",
                                           "LF"};
    // The table is in use at once in this mode, so both halves of the job give é and no line
    // carries the note.
    QTest::newRow("international") << "international"
                                   << QStringList{"ESC t 10 (code table WPC1252)",
                                                  "TEXT \"Café\"",
                                                  "LF",
                                                  "FS . (Korean character mode off (ESC t table))",
                                                  "ESC t 10 (code table WPC1252)",
                                                  "TEXT \"Café\"",
                                                  "LF"};
}

void TestPrinterRun::aCodeTableInKoreanModeSaysWhenItTakesEffect()
{
    QFETCH(QString, mode);
    QFETCH(QStringList, log);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The literals are split after \x10 because C, a and f are hexadecimal digits and would be
    // taken into the escape. The table is number 0x10, which the log writes as 10.
    writeFile(dir.filePath("job.bin"), "\x1bt\x10"
                                       "Caf\xe9\n\x1c.\x1bt\x10"
                                       "Caf\xe9\n");
    Run run(dir.path());
    // The job has no cut. The receipt is written all the same when the input ends, so its log can
    // be read below.
    run.start({"--headless", "--out", "out", "--mode", mode, "--input", "job.bin"}, 0);
    QCOMPARE(run.exitCode(), 0);
    // Compares the whole log line by line, so an extra or missing note fails as well.
    QCOMPARE(readFile(dir.filePath("out/receipt-001.log")).split('\n', Qt::SkipEmptyParts), log);
}

void TestPrinterRun::thePrinterIdIsTheModels_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QByteArray>("answer");
    // The answer ends with a zero byte, so the size is given by hand: an underscore, four
    // characters and the zero make 6. Built from the bare literal, the array would stop before the
    // zero.
    QTest::newRow("model name") << "80mm" << QByteArray("\x1dI\x43") << QByteArray("_80MM\0", 6);
    QTest::newRow("another model's name") << "58mm" << QByteArray("\x1dI\x43") << QByteArray("_58MM\0", 6);
    QTest::newRow("maker") << "80mm" << QByteArray("\x1dI\x42") << QByteArray("_QUORVANE\0", 10);
    QTest::newRow("type: Korean and a cutter") << "80mm" << QByteArray("\x1dI\x02") << QByteArray("\x03");
    // The request carries the character "1" (0x31) where the row above has a plain byte, and it
    // must be understood as a number all the same.
    QTest::newRow("model ID, as a digit") << "80mm" << QByteArray("\x1dI1") << QByteArray("\x20");
}

void TestPrinterRun::thePrinterIdIsTheModels()
{
    QFETCH(QString, model);
    QFETCH(QByteArray, request);
    QFETCH(QByteArray, answer);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    const QStringList addresses = run.start({"--headless", "--out", "out", "--model", model, "--tcp", "0"});
    QCOMPARE(addresses.size(), 1);
    QTcpSocket client;
    const QUrl url(addresses[0]);
    client.connectToHost(url.host(), quint16(url.port()));
    QVERIFY(client.waitForConnected(5000));
    client.write(request);
    QByteArray got;
    QDeadlineTimer deadline(5000);
    while (got.size() < answer.size() && !deadline.hasExpired() && client.waitForReadyRead(100))
        got += client.readAll();
    // Takes what else has arrived, so surplus bytes after the right answer make the comparison
    // fail too.
    got += client.readAll();
    QCOMPARE(got, answer);
}

void TestPrinterRun::theReadmesCiExampleRunsAsWritten()
{
    // The example as README gives it: the first block after "Use the simulator in CI".
    QFile readme(qEnvironmentVariable("QV_SOURCE_DIR") + QStringLiteral("/README.md"));
    QVERIFY(readme.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(readme.readAll());
    // Finds the place by the heading's exact text, so rewording it in README.md makes this test
    // fail.
    const qsizetype section = text.indexOf(QStringLiteral("**Use the simulator in CI.**"));
    QVERIFY(section >= 0);
    // The 4 skips the fence and its newline. If no fence were found, indexOf() would give -1 and
    // this 3, which the check for more than 4 catches.
    const qsizetype from = text.indexOf(QStringLiteral("```\n"), section) + 4;
    const qsizetype to = text.indexOf(QStringLiteral("```"), from);
    QVERIFY(from > 4 && to > from);
    const QString example = text.mid(from, to - from);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The program under test: two receipts to a printer, each on a connection of its own, their first line an
    // order number that differs on every run (what README's mask leaves out).
    writeFile(dir.filePath("print-my-receipts"), "#!/bin/bash\nfor i in 1 2; do printf '\\x1b@ORDER "
                                                 "%s\\nRECEIPT %s\\n\\x1dVA\\x10' \"$RANDOM$RANDOM\" "
                                                 "\"$i\" > \"/dev/tcp/$1/$2\"; done\n");
    // The example runs it as a command, so it needs the executable bit. Its arguments are host and
    // port, and bash opens a connection for each redirection to /dev/tcp and closes it after the
    // printf.
    QVERIFY(QFile::setPermissions(dir.filePath("print-my-receipts"),
                                  QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The folder of the program being tested comes first, so the example's plain command finds
    // this build and not an installed one.
    environment.insert("PATH", QFileInfo(QStringLiteral(QV_PRINTER_BINARY)).absolutePath() + ':' +
                                   environment.value("PATH"));
    // Runs the code in the scratch folder and returns its exit status, or -1 if it took over 90 s
    // or died of a signal. The output, with errors mixed in, is filled in only when bash has
    // ended.
    const auto script = [&](const QString& code, QString* output) {
        QProcess bash;
        bash.setWorkingDirectory(dir.path());
        bash.setProcessEnvironment(environment);
        bash.setProcessChannelMode(QProcess::MergedChannels);
        bash.start("bash", {"-c", code});
        if (!bash.waitForFinished(90000))
            return -1;
        *output = QString::fromUtf8(bash.readAll());
        return bash.exitStatus() == QProcess::NormalExit ? bash.exitCode() : -1;
    };
    // Once, as README says: the same run making the golden folder.
    QString output;
    QString once = example;
    // The only change to the example. If README no longer contained this option text, nothing
    // would be replaced, and the missing golden receipts would show it below.
    once.replace(QStringLiteral("--compare golden"), QStringLiteral("--compare golden --update-golden"));
    QCOMPARE(script(once, &output), 0);
    QVERIFY2(QFile::exists(dir.filePath("golden/kitchen/receipt-002.png")), qPrintable(output));
    QVERIFY2(QFile::exists(dir.filePath("golden/bar/receipt-002.png")), qPrintable(output));
    QVERIFY(QDir(dir.filePath("out")).removeRecursively());
    // The old ready file names ports that are gone. It must not be there when the example starts
    // again, or it would not tell when the new printers listen.
    QVERIFY(QFile::remove(dir.filePath("ready")));
    // Then in CI, as written: new ports, the same golden receipts, every one matched.
    QCOMPARE(script(example, &output), 0);
    QVERIFY2(output.contains(QStringLiteral("kitchen: ")), qPrintable(output));
    QVERIFY2(QFile::exists(dir.filePath("out/bar/receipt-002.png")), qPrintable(output));
    // The second receipt of the second printer has no diff file, although its order number is a
    // new one: the masked rows were left out of the comparison.
    QVERIFY2(!QFile::exists(dir.filePath("out/bar/receipt-002.diff.png")), qPrintable(output));
    // Without the mask the order numbers differ: the example's mask is what lets it pass.
    QVERIFY(QDir(dir.filePath("out")).removeRecursively());
    QVERIFY(QFile::remove(dir.filePath("ready")));
    QString unmasked = example;
    // If README's mask were written differently, this would remove nothing, the run would pass
    // again and the expected status of 1 would fail. Keep the text in step with the example.
    unmasked.replace(QStringLiteral("--mask-rows 0-30 "), QString());
    QCOMPARE(script(unmasked, &output), 1);
}

void TestPrinterRun::idleControlClientsLeaveRoomForNetworkJobs()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    Run run(dir.path());
    // 96 descriptors, as in a tight container, and more idle control clients than that.
    const QStringList addresses = run.start(
        {"--headless", "--out", "out", "--tcp", "0", "--control", "c.ctl"}, 1, {"prlimit", "--nofile=96:96"});
    QCOMPARE(addresses.size(), 1);
    // Held by pointer because a QLocalSocket can be neither copied nor moved, and all of them have
    // to stay open until the end of the test.
    std::vector<std::unique_ptr<QLocalSocket>> idle;
    // More clients than the printer has descriptors. prlimit restricts the printer only, so this
    // process can open its side of all hundred.
    for (int i = 0; i < 100; ++i) {
        idle.push_back(std::make_unique<QLocalSocket>());
        idle.back()->connectToServer(dir.filePath("c.ctl"));
        QVERIFY(idle.back()->waitForConnected(5000));
    }
    // Lets the printer work through the queued connections before the job arrives.
    QTest::qWait(300);
    // A network job still prints, and a control client still gets its answer.
    QVERIFY(print(addresses[0], job("STILL PRINTS")));
    QVERIFY(waitForFile(dir.filePath("out/receipt-001.png")));
    // A client that comes after all the idle ones still gets a place and its answer.
    QCOMPARE(controlSocketLine(dir.filePath("c.ctl"), "feed"), QStringLiteral("ok: fed"));
    // The oldest were told why they were closed.
    QVERIFY(idle.front()->waitForReadyRead(5000) || idle.front()->bytesAvailable() > 0);
    // The reason was sent before the connection was closed and stays readable afterwards. front()
    // is the client that connected first, so places are taken from the oldest.
    QCOMPARE(QString::fromUtf8(idle.front()->readLine()).trimmed(),
             QStringLiteral("error: closed: a newer control client took its place"));
}

QTEST_GUILESS_MAIN(TestPrinterRun)
#include "tst_printerrun.moc"
