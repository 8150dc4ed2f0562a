// platform
#include "platform/codepage.h"
#include "platform/controls/combolist.h"
#include "platform/controls/scripteddialogs.h"
#include "platform/pane/textpane.h"

// app
#include "app/frmserial.h"

// send
#include "send/sender.h"

// program
#include "program/program.h"

// printer
#include "printer/commands/tests/testpagelog.h"
#include "printer/tests/simulator.h"

// Qt
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// system
#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

using qv::Program;
using qv::printer::test::Client;
using qv::printer::test::Simulator;

namespace
{

// The tool's side of the line, opened as a terminal in raw mode.
class LineEnd
{
public:
    // Raw mode matters in both directions. With a terminal's usual settings an outgoing 0x0A would
    // become 0D 0A, and an incoming status byte such as 0x12 would be held back for a line end or
    // taken as an editing key. A failed open leaves fd_ at -1, which ok() reports.
    explicit LineEnd(const QString& path)
    {
        // O_NOCTTY keeps the pty from becoming the controlling terminal of the test process, so
        // nothing on the line can raise signals in it.
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDWR | O_NOCTTY);
        termios t{};
        if (fd_ >= 0 && ::tcgetattr(fd_, &t) == 0) {
            ::cfmakeraw(&t);
            ::tcsetattr(fd_, TCSANOW, &t);
        }
    }
    ~LineEnd()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    // The destructor closes fd_, so a copy would close the same descriptor twice.
    LineEnd(const LineEnd&) = delete;
    LineEnd& operator=(const LineEnd&) = delete;

    [[nodiscard]] bool ok() const { return fd_ >= 0; }
    // Done in a single write(): a partial write counts as failure, and so does a descriptor of -1.
    // A job containing NUL bytes has to come as a QByteArray built with an explicit length, since
    // a plain literal ends at its first NUL.
    bool send(const QByteArray& bytes)
    {
        return ::write(fd_, bytes.constData(), bytes.size()) == bytes.size();
    }
    // Reads until `count` bytes came or `ms` passed.
    QByteArray read(int count, int ms)
    {
        QByteArray got;
        QDeadlineTimer deadline(ms);
        // `count` is when to stop, not a limit: each chunk of up to 64 bytes is appended whole, so
        // surplus bytes arriving with the expected ones show up in the caller's comparison. A
        // timeout or an error returns what has come so far, possibly nothing.
        while (got.size() < count && !deadline.hasExpired()) {
            pollfd p{fd_, POLLIN, 0};
            // remainingTime() is 0 once the deadline has passed, so poll() returns at once instead
            // of waiting without end.
            if (::poll(&p, 1, static_cast<int>(deadline.remainingTime())) <= 0)
                break;
            char buffer[64];
            const ssize_t n = ::read(fd_, buffer, sizeof buffer);
            if (n <= 0)
                break;
            got.append(buffer, n);
        }
        return got;
    }

private:
    int fd_ = -1;
};

// A receipt of the commands receipts use: text, a QR code, a raster image, then a cut.
QByteArray richReceipt()
{
    // Lengths are given explicitly throughout because the commands contain NUL bytes. The QR data
    // command counts its payload in 0B 00 = 11 bytes: the three bytes 31 50 30 plus the eight
    // letters of "Quorvane". With the five bytes before them that makes 16.
    QByteArray b = qv::codepage::toAnsi(QStringLiteral("영수증 RECEIPT\x0a"));
    b += QByteArray("\x1b\x61\x01\x1d\x28\x6b\x03\x00\x31\x43\x04", 11);
    b += QByteArray("\x1d\x28\x6b\x0b\x00\x31\x50\x30"
                    "Quorvane",
                    16);
    b += QByteArray("\x1d\x28\x6b\x03\x00\x31\x51\x30\x0a", 9);
    // The raster header asks for 02 00 = 2 bytes per row and 08 00 = 8 rows, hence the 16 data
    // bytes. Fewer would make the printer take the following commands as image data.
    b += QByteArray("\x1d\x76\x30\x00\x02\x00\x08\x00", 8) + QByteArray(16, '\x5a');
    // The literal is split after \x09 because a hex escape takes in every hex digit that follows;
    // unsplit, the "12" of the price would join the escape. The closing 1D 56 41 10 is the cut,
    // which ends the receipt without waiting for a pause.
    b += QByteArray("\x1b\x61\x00TOTAL\x09"
                    "12,500\x0a\x1d\x56\x41\x10",
                    20);
    return b;
}

bool writeFifo(const QString& path, const QByteArray& bytes)
{
    // Opening a FIFO for writing blocks until a reader has it open, so the printer must be started
    // first. Unbuffered, write() reports what the FIFO itself took, and leaving the function
    // closes the port, as the tool does after each send.
    QFile f(path);
    return f.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && f.write(bytes) == bytes.size();
}

} // namespace

// Runs the printer program as a child process and feeds it over a pty, a FIFO or TCP, then checks
// the answers on the line and the numbered log and PNG files it leaves per receipt. Two tests also
// drive the tool's own window inside this process. Qt Test calls init() and cleanup() around each
// test and each data row, so every run has its own folder and receipt numbers start again at 1.
// Most tests terminate the printer before reading the logs, because termination also writes out a
// receipt still in progress.
class TestPrinterSimulator : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void printsThePtyPathAndLinksIt();
    void answersStatusRequestsOnTheLine();
    void terminationWritesTheReceiptInProgress();
    void cutAndPauseEndReceipts();
    void refusesToReplaceWhatIsNotALink();
    void parallelPortTakesSeveralSends();
    void testPageFromTheWindow_data();
    void testPageFromTheWindow();
    void statusAnswerReachesTheDump();
    void commandLineAnswersBeforeAnythingOpens_data();
    void commandLineAnswersBeforeAnythingOpens();
    void tcpListensWhereAsked_data();
    void tcpListensWhereAsked();
    void tcpJobEqualsTheSameBytesThroughAPty();
    void tcpClientsPrintInTurn();
    void tcpClientVanishingMidCommand();
    void faultOptionSetsTheStatus();

private:
    // Returns one "TYPE:data" entry per code found in the image, for example "CODE-39:123456789".
    [[nodiscard]] QStringList readBarcodes(const QString& png) const;

    // Empty when the tool is not installed; tests that read barcodes back check this and fail with
    // a hint.
    QString zbarimg_;
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrinterSimulator::initTestCase()
{
    // Program windows are created and destroyed within single tests; without this, the last one
    // closing could ask the shared application to quit while later tests still need its event
    // loop.
    QGuiApplication::setQuitOnLastWindowClosed(false);
    zbarimg_ = QStandardPaths::findExecutable(QStringLiteral("zbarimg"));
}

void TestPrinterSimulator::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPrinterSimulator::cleanup()
{
    // Some tests move the process into a folder below dir_. It has to leave before the folder is
    // deleted, or the next test would start in a working directory that no longer exists.
    QDir::setCurrent(QDir::tempPath());
    dir_.reset();
}

QStringList TestPrinterSimulator::readBarcodes(const QString& png) const
{
    QProcess zbar;
    zbar.start(zbarimg_, {QStringLiteral("-q"), QStringLiteral("-Scode39.enable"), png});
    // False also when the program could not be started. The marker entry makes the caller's
    // comparison fail with a readable text instead of an empty list.
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("zbarimg hangs")};
    return QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

void TestPrinterSimulator::printsThePtyPathAndLinksIt()
{
    Simulator sim(dir_->path());
    const QString link = dir_->filePath(QStringLiteral("printer"));
    // A stale link from an earlier run is replaced.
    QVERIFY(QFile::link(QStringLiteral("/nonexistent/pts"), link));
    // start() hands back the device the printer announced, or an empty string if it did not come
    // up, which other tests rely on.
    const QString device = sim.start(QStringLiteral("--link"), link);
    QVERIFY2(device.startsWith(QStringLiteral("/dev/pts/")), qPrintable(device));
    QCOMPARE(QFile::symLinkTarget(link), device);
    // Must come before the checks below, as the link is removed on the way out. They ask
    // isSymLink() because it looks at the link itself; an existence check would follow a dangling
    // link and report it as gone.
    QVERIFY(sim.terminate());
    // Its own link goes with it; no receipt was written for an empty line.
    QVERIFY(!QFileInfo(link).isSymLink());
    QVERIFY(!QFile::exists(sim.file(1, "log")));
}

void TestPrinterSimulator::answersStatusRequestsOnTheLine()
{
    Simulator sim(dir_->path());
    const QString link = dir_->filePath(QStringLiteral("printer"));
    QVERIFY(!sim.start(QStringLiteral("--link"), link).isEmpty());
    LineEnd line(link);
    QVERIFY(line.ok());
    // One request at a time, then all at once: each is answered with one status byte.
    QVERIFY(line.send("\x10\x04\x01"));
    QCOMPARE(line.read(1, 5000), QByteArray("\x12"));
    QVERIFY(line.send("\x10\x04\x02\x10\x04\x03\x10\x04\x04"));
    QCOMPARE(line.read(3, 5000), QByteArray("\x12\x12\x12"));
    // Split across writes, the request is still one request.
    QVERIFY(line.send("\x10"));
    // Gives the printer time to read the lone 0x10, so that its decoder has to keep the unfinished
    // command until the rest arrives.
    QTest::qWait(50);
    QVERIFY(line.send("\x04\x01"));
    QCOMPARE(line.read(1, 5000), QByteArray("\x12"));
    QVERIFY(line.send("\x1d\x72\x01"));
    // Built from a count and a character, since the literal "\x00" would give an empty array and
    // match a printer that did not answer.
    QCOMPARE(line.read(1, 5000), QByteArray(1, '\0'));
    // Printing answers nothing.
    QVERIFY(line.send("TEXT\x0a"));
    // Here the read is expected to run out its 300 ms; an empty result is the pass.
    QCOMPARE(line.read(1, 300), QByteArray());
    QVERIFY(sim.terminate());
    // The requests came before any text, yet they head the log of receipt 1: once something
    // prints, the status lines ahead of it belong to that receipt. statusAnswerReachesTheDump()
    // shows the case where nothing prints.
    QCOMPARE(sim.log(1), QStringList({"DLE EOT 01 (printer status) [answered 12: online]",
                                      "DLE EOT 02 (off-line cause) [answered 12: cover closed]",
                                      "DLE EOT 03 (error cause) [answered 12: no error]",
                                      "DLE EOT 04 (paper sensor) [answered 12: paper present]",
                                      "DLE EOT 01 (printer status) [answered 12: online]",
                                      "GS r 01 (paper sensor status) [answered 00: paper present]",
                                      "TEXT \"TEXT\"", "LF"}));
}

void TestPrinterSimulator::terminationWritesTheReceiptInProgress()
{
    Simulator sim(dir_->path());
    const QString link = dir_->filePath(QStringLiteral("printer"));
    QVERIFY(!sim.start(QStringLiteral("--link"), link).isEmpty());
    {
        LineEnd line(link);
        // 17 bytes: six for the two commands, nine digits, the NUL that ends the CODE39 data, and
        // a lone 0x1B. That last byte opens a command that is never completed, so the log has to
        // report it as "truncated 1B" rather than drop it.
        QVERIFY(line.send(qv::codepage::toAnsi(QStringLiteral("영수증\x0a")) +
                          QByteArray("\x1d\x48\x02\x1d\x6b\x04"
                                     "123456789\x00"
                                     "\x1b",
                                     17)));
    }
    // At once: what is still waiting on the line is read before the receipt is written.
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1), QStringList({"TEXT \"영수증\"", "LF", "GS H 02 (HRI below)",
                                      "GS k 04 CODE39 \"123456789\"", "truncated 1B"}));
    if (zbarimg_.isEmpty())
        QFAIL("zbarimg is missing: make deps installs it (zbar-tools)");
    // The log proves only that the command was decoded; reading the PNG proves that the bars were
    // drawn well enough to scan.
    QCOMPARE(readBarcodes(sim.file(1, "png")), QStringList({"CODE-39:123456789"}));
}

void TestPrinterSimulator::cutAndPauseEndReceipts()
{
    Simulator sim(dir_->path());
    const QString link = dir_->filePath(QStringLiteral("printer"));
    QVERIFY(!sim.start(QStringLiteral("--link"), link).isEmpty());
    LineEnd line(link);
    QVERIFY(line.send(QByteArray("FIRST\x0a\x1d\x56\x41\x10", 10)));
    // A cut ends the receipt at once, long before the pause would.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 1500);
    QCOMPARE(sim.log(1), QStringList({"TEXT \"FIRST\"", "LF", "GS V 41 10 (feed and full cut)"}));
    QVERIFY(line.send("SECOND\x0a"));
    // Two seconds without bytes end the next one.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 6000);
    QCOMPARE(sim.log(2), QStringList({"TEXT \"SECOND\"", "LF"}));
    QVERIFY(sim.terminate());
    // Both receipts were already complete, so termination had nothing in progress and must not
    // write an empty third one.
    QVERIFY(!QFile::exists(sim.file(3, "log")));
    QCOMPARE(QImage(sim.file(2, "png")).width(), 640);
}

void TestPrinterSimulator::refusesToReplaceWhatIsNotALink()
{
    const QString path = dir_->filePath(QStringLiteral("notes.txt"));
    {
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("keep me");
    }
    Simulator sim(dir_->path());
    QVERIFY(sim.start(QStringLiteral("--link"), path).isEmpty());
    // waitForFinished() returns false for a process that has already ended, so the state is asked
    // first.
    QVERIFY(sim.process().state() == QProcess::NotRunning || sim.process().waitForFinished(5000));
    // A refusal at run time exits with 1; mistakes on the command line exit with 2, as
    // commandLineAnswersBeforeAnythingOpens() checks.
    QCOMPARE(sim.process().exitCode(), 1);
    QVERIFY(sim.process().readAllStandardError().contains("is not a symbolic link"));
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), QByteArray("keep me"));
}

void TestPrinterSimulator::parallelPortTakesSeveralSends()
{
    Simulator sim(dir_->path());
    const QString fifo = dir_->filePath(QStringLiteral("lpt1"));
    QCOMPARE(sim.start(QStringLiteral("--lpt"), fifo), fifo);
    // The tool opens and closes the port for every send.
    QVERIFY(writeFifo(fifo, "ONE\x0a"));
    QVERIFY(writeFifo(fifo, "TWO\x0a\x10\x04\x01"));
    // Leaves the port without a writer for a while. The printer must take neither that gap nor the
    // earlier close as the end of the job; 100 ms is also well under the two-second pause that
    // would end the receipt, so all three sends land in receipt 1.
    QTest::qWait(100);
    QVERIFY(writeFifo(fifo, "THREE\x0a"));
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1), QStringList({"TEXT \"ONE\"", "LF", "TEXT \"TWO\"", "LF",
                                      "DLE EOT 01 (printer status) [not answered: no back channel]",
                                      "TEXT \"THREE\"", "LF"}));
}

void TestPrinterSimulator::testPageFromTheWindow_data()
{
    // `port` is the entry picked in the window's Combo1, `line` the printer option for the
    // matching kind of line, and `portWord` the name of the port that the printed page must show.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("portWord");
    QTest::newRow("COM1") << QStringLiteral("COM1") << QStringLiteral("--link")
                          << QStringLiteral("시리얼 통신");
    QTest::newRow("LPT1") << QStringLiteral("LPT1") << QStringLiteral("--lpt")
                          << QStringLiteral("패러렐 통신");
    // The network printer, as README tells: COM1 set to tcp://127.0.0.1:PORT.
    QTest::newRow("COM1 over TCP") << QStringLiteral("COM1") << QStringLiteral("--tcp")
                                   << QStringLiteral("시리얼 통신");
}

void TestPrinterSimulator::testPageFromTheWindow()
{
    QFETCH(QString, port);
    QFETCH(QString, line);
    QFETCH(QString, portWord);
    Simulator sim(dir_->path());
    const bool parallel = port == QLatin1String("LPT1");
    const bool network = line == QLatin1String("--tcp");
    // Port 0 lets the system pick a free one, so the real address is known only from what start()
    // returns.
    QString device = network ? QStringLiteral("0")
                             : dir_->filePath(parallel ? QStringLiteral("lpt1") : QStringLiteral("printer"));
    const QString printed = sim.start(line, device);
    QVERIFY(!printed.isEmpty());
    // On the network, the target is the address the printer prints.
    if (network)
        device = printed;
    // Set before the Program is built, so the tool finds the simulated device under its usual port
    // name. The variable belongs to the whole process and outlives the test, which is why each
    // test using the tool sets its own.
    qputenv(parallel ? "QUORVANE_LPT1" : "QUORVANE_COM1", QFile::encodeName(device));

    // The tool, in a working folder of its own, prints its test page from the "Test" menu item.
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("tool"))));
    QVERIFY(QDir::setCurrent(dir_->filePath(QStringLiteral("tool"))));
    auto& dialogs = qv::ScriptedDialogs::installNew();
    {
        Program program;
        program.start(false);
        qv::FrmSerial& w = program.window();
        const int index = w.Combo1->findText(port);
        QVERIFY(index >= 0);
        w.Combo1->setCurrentIndex(index);
        program.sender().mnuTEST_Click(0);
        // An empty record list means the send raised no dialog; otherwise the text of the first
        // one becomes the failure message.
        QVERIFY2(dialogs.records.isEmpty(), qPrintable(dialogs.records.value(0).text));
        QVERIFY(w.mnuTEST[0]->isEnabled());
    }
    QVERIFY(sim.terminate());
    const QStringList log = sim.log(1);
    const QStringList expected = testPageLog(portWord);
    // Runs to the longer of the two lists so that the first difference is named. With 3 lines
    // logged and 5 expected, index 3 compares "<missing>" with the expected line; a surplus line
    // is compared with "<extra>".
    for (qsizetype i = 0; i < std::max(log.size(), expected.size()); ++i)
        QCOMPARE(log.value(i, QStringLiteral("<missing>")), expected.value(i, QStringLiteral("<extra>")));
    if (zbarimg_.isEmpty())
        QFAIL("zbarimg is missing: make deps installs it (zbar-tools)");
    QCOMPARE(readBarcodes(sim.file(1, "png")), QStringList({"CODE-39:123456789"}));
}

void TestPrinterSimulator::statusAnswerReachesTheDump()
{
    Simulator sim(dir_->path());
    const QString link = dir_->filePath(QStringLiteral("printer"));
    QVERIFY(!sim.start(QStringLiteral("--link"), link).isEmpty());
    qputenv("QUORVANE_COM1", QFile::encodeName(link));
    QVERIFY(QDir().mkpath(dir_->filePath(QStringLiteral("tool"))));
    QVERIFY(QDir::setCurrent(dir_->filePath(QStringLiteral("tool"))));
    qv::ScriptedDialogs::installNew();
    Program program;
    program.start(false);
    qv::FrmSerial& w = program.window();
    // Keep-open mode holds the port open after the send, so the answer is heard.
    w.Check1->setChecked(true);
    QCOMPARE(w.state().linkOpen, 1);
    // The box takes hex bytes separated by commas: this is the request 10 04 01, as the printer's
    // log confirms below.
    w.OutputTextBox->setText(QStringLiteral("10,04,01"));
    program.sender().cmdPrinting_Click();
    // The answer arrives through the event loop, which the macro keeps running while it waits. The
    // spaces around 12 make it match as a byte of its own in the dump.
    QTRY_VERIFY_WITH_TIMEOUT(w.InputTextBox->text().contains(QLatin1String(" 12 ")), 5000);
    w.Check1->setChecked(false);
    QVERIFY(sim.terminate());
    // A status request alone prints nothing: no receipt, its line in the printer's own log.
    QVERIFY(!QFile::exists(sim.file(1, "log")));
    QCOMPARE(sim.printerLog(), QStringList({"DLE EOT 01 (printer status) [answered 12: online]"}));
}

void TestPrinterSimulator::commandLineAnswersBeforeAnythingOpens_data()
{
    // `output` needs only to occur in standard output, but an empty one demands that nothing is
    // written there; `error` must equal standard error exactly.
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("output");
    QTest::addColumn<QString>("error");
    // The options that only print come with a link or a port as well, to show that they win and
    // nothing is opened.
    QTest::newRow("help") << QStringList{"--help", "--link", "made-link"} << 0
                          << "Usage: quorvane-printer [options]"
                          << "";
    QTest::newRow("version") << QStringList{"--version", "--link", "made-link"} << 0
                             << "quorvane-printer 1.33\n"
                             << "";
    QTest::newRow("list of commands") << QStringList{"--list-commands", "--tcp", "9100"} << 0
                                      << "1D 28 6B   GS ( k pL pH cn fn [parameters]"
                                      << "";
    QTest::newRow("unknown option") << QStringList{"--colour"} << 2 << ""
                                    << "quorvane-printer: Unknown option 'colour'. (see --help)\n";
    // The first name in the list is valid, so the message must single out the second.
    QTest::newRow("unknown fault")
        << QStringList{"--fault", "paper-end,jam"} << 2 << ""
        << "quorvane-printer: no such fault: jam (faults: paper-near-end, paper-end, "
           "cover-open, offline, cutter-error, mechanical-error)\n";
    // Number parsers commonly accept "nan" as a value, so a successful conversion is not enough to
    // pass as a time.
    QTest::newRow("a time that is not a number")
        << QStringList{"--fault", "after nan s offline"} << 2 << ""
        << "quorvane-printer: after nan s offline: expected \"after N receipts\", \"at byte N\" or a time "
           "such as \"after 3 s\"\n";
    // Reading /dev/zero to its end would never finish; the file has to be turned down by its kind,
    // before its content is read.
    QTest::newRow("endless timeline file")
        << QStringList{"--faults", "/dev/zero"} << 2 << ""
        << "quorvane-printer: cannot read /dev/zero: not a regular file: a character device\n";
    QTest::newRow("bad tcp port")
        << QStringList{"--tcp", "localhost:99999"} << 2 << ""
        << "quorvane-printer: localhost:99999 is not [HOST:]PORT (a port is 0 to 65535)\n";
    QTest::newRow("two lines") << QStringList{"--tcp", "0", "--lpt", "x"} << 2 << ""
                               << "quorvane-printer: --link, --lpt and --tcp exclude each other\n";
}

void TestPrinterSimulator::commandLineAnswersBeforeAnythingOpens()
{
    QFETCH(QStringList, arguments);
    QFETCH(int, exitCode);
    QFETCH(QString, output);
    QFETCH(QString, error);
    // With a link and an output folder asked for, neither is made, and no display is needed.
    QProcess process;
    // Relative names such as "made", "made-link" and "x" would appear in this empty folder, where
    // the last check looks for them.
    process.setWorkingDirectory(dir_->path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.remove(QStringLiteral("DISPLAY"));
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    process.setProcessEnvironment(env);
    process.start(QStringLiteral(QV_PRINTER_BINARY), arguments + QStringList{"--out", "made"});
    QVERIFY(process.waitForFinished(10000));
    // Checked first, since an exit code means something only when the process did not crash.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), exitCode);
    const QString out = QString::fromUtf8(process.readAllStandardOutput());
    QVERIFY2(output.isEmpty() ? out.isEmpty() : out.contains(output), qPrintable(out));
    QCOMPARE(QString::fromUtf8(process.readAllStandardError()), error);
    // QDir::System makes the listing include FIFOs and dangling links, which are just what --lpt
    // or --link could leave behind.
    QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).isEmpty());
}

void TestPrinterSimulator::tcpListensWhereAsked_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("urlStart");
    // Each row asks for port 0, so only the part of the address before the port can be foretold.
    QTest::newRow("port alone: loopback") << "0"
                                          << "tcp://127.0.0.1:";
    QTest::newRow("IPv4 host") << "127.0.0.1:0"
                               << "tcp://127.0.0.1:";
    QTest::newRow("IPv6 host") << "[::1]:0"
                               << "tcp://[::1]:";
}

void TestPrinterSimulator::tcpListensWhereAsked()
{
    QFETCH(QString, address);
    QFETCH(QString, urlStart);
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), address);
    // QUrl::port() gives -1 when the address has no port, so this also catches a printed line that
    // is not a complete address.
    QVERIFY2(url.startsWith(urlStart) && QUrl(url).port() > 0, qPrintable(url));
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send("\x10\x04\x01"));
    QCOMPARE(client.read(1, 5000), QByteArray("\x12"));
    client.close();
    QVERIFY(sim.terminate());
}

void TestPrinterSimulator::tcpJobEqualsTheSameBytesThroughAPty()
{
    const QByteArray job = richReceipt();
    // Each printer writes to a folder of its own, so both jobs become receipt 1 and can be
    // compared file by file.
    Simulator pty(dir_->filePath(QStringLiteral("pty")));
    const QString link = dir_->filePath(QStringLiteral("printer"));
    QVERIFY(!pty.start(QStringLiteral("--link"), link).isEmpty());
    {
        LineEnd line(link);
        QVERIFY(line.send(job));
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(pty.file(1, "png")), 5000);
    }
    QVERIFY(pty.terminate());

    Simulator tcp(dir_->filePath(QStringLiteral("tcp")));
    const QString url = tcp.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    QVERIFY2(url.startsWith(QStringLiteral("tcp://127.0.0.1:")), qPrintable(url));
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send(job));
    // Closing right after the send means the end of the connection follows the cut. That must not
    // open another receipt, which the last check of this test confirms.
    client.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(tcp.file(1, "png")), 5000);
    QVERIFY(tcp.terminate());

    QCOMPARE(tcp.log(1), pty.log(1));
    // Equal logs could also be equally wrong; this line makes sure that the QR code was really
    // decoded.
    QVERIFY(tcp.log(1).contains(QStringLiteral("GS ( k 03 00 31 51 30 (QR code print)")));
    QCOMPARE(QImage(tcp.file(1, "png")), QImage(pty.file(1, "png")));
    QVERIFY2(!QFile::exists(tcp.file(2, "log")), qPrintable(tcp.log(2).join(QLatin1Char('\n'))));
}

void TestPrinterSimulator::tcpClientsPrintInTurn()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0"));
    Client first(url);
    QVERIFY(first.ok());
    QVERIFY(first.send("A1\x0a"));
    // Text gets no answer, so this only waits, which gives the first client time to become the one
    // being served before the second connects.
    QCOMPARE(first.read(1, 200), QByteArray());
    // The second is accepted but waits: its status request is answered only when its turn comes.
    Client second(url);
    QVERIFY(second.ok());
    QVERIFY(second.send("B1\x0a\x10\x04\x01"));
    QCOMPARE(second.read(1, 500), QByteArray());
    // The first job is still open after about 200 + 500 ms of silence, less than the two-second
    // pause, so A1 and A2 share receipt 1.
    QVERIFY(first.send("A2\x0a\x10\x04\x01"));
    QCOMPARE(first.read(1, 5000), QByteArray("\x12"));
    first.close();
    // The bytes sent earlier were kept while the second client waited; the first one closing is
    // enough to get them processed.
    QCOMPARE(second.read(1, 5000), QByteArray("\x12"));
    second.close();
    // Neither job contains a cut: closing the connection is what ends each receipt here.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 5000);
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(1), QStringList({"TEXT \"A1\"", "LF", "TEXT \"A2\"", "LF",
                                      "DLE EOT 01 (printer status) [answered 12: online]"}));
    QCOMPARE(sim.log(2),
             QStringList({"TEXT \"B1\"", "LF", "DLE EOT 01 (printer status) [answered 12: online]"}));
}

void TestPrinterSimulator::tcpClientVanishingMidCommand()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    {
        Client client(url);
        QVERIFY(client.ok());
        // A raster image of 16 bytes, of which 4 come.
        QVERIFY(client.send(QByteArray("GONE\x0a\x1d\x76\x30\x00\x02\x00\x08\x00\xff\xff\xff\xff", 17)));
        // Time for the printer to take in all 17 bytes: five of text, eight of image header and
        // four of data.
        QTest::qWait(100);
        client.vanish();
    }
    // Its job ends there, and the next client starts afresh.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    QCOMPARE(sim.log(1),
             QStringList({"TEXT \"GONE\"", "LF", "truncated 1D 76 30 00 02 00 08 00 FF FF FF FF"}));
    Client next(url);
    QVERIFY(next.ok());
    // The broken image still lacked 12 bytes, and this job has only eight. Had the decoder kept
    // its state across clients, it would swallow them all as image data and the status request
    // would stay unanswered.
    QVERIFY(next.send("NEXT\x0a\x10\x04\x04"));
    QCOMPARE(next.read(1, 5000), QByteArray("\x12"));
    next.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(2, "log")), 5000);
    QVERIFY(sim.terminate());
    QCOMPARE(sim.log(2),
             QStringList({"TEXT \"NEXT\"", "LF", "DLE EOT 04 (paper sensor) [answered 12: paper present]"}));
}

void TestPrinterSimulator::faultOptionSetsTheStatus()
{
    Simulator sim(dir_->path());
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"),
                                  {QStringLiteral("--fault"), QStringLiteral("paper-near-end,cover-open")});
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send("WAIT\x0a\x10\x04\x02\x10\x04\x04"));
    // Both answers differ from the 12 of a printer without faults: 16 adds the bit 04 for the open
    // cover, and 1E adds 0C for paper near its end. Status is answered even though the text before
    // it cannot be printed.
    QCOMPARE(client.read(2, 5000), QByteArray("\x16\x1e"));
    client.close();
    // With the cover open nothing is printed: the receipt waits for the cover, and the end of the job
    // does not end it.
    QTest::qWait(300);
    QVERIFY(!QFile::exists(sim.file(1, "log")));
    QVERIFY(sim.terminate());
}

// Supplies a QApplication rather than a bare core application, because some tests create the
// tool's widgets in this process.
QTEST_MAIN(TestPrinterSimulator)
#include "tst_printersimulator.moc"
