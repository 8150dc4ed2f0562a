// platform
#include "platform/codepage.h"

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// std
#include <cstring>
#include <string_view>

namespace
{

// One headless run of quorvane-printer on a TCP port of its own.
class Run
{
public:
    // The arguments of the caller come after the fixed ones. Port 0 lets the system pick a free
    // port, and the program tells which one in its first line of standard output. That line
    // becomes url_, which print() connects to, so the constructor returns only once the line is
    // there or the wait has failed.
    Run(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProgram(QStringLiteral(QV_PRINTER_BINARY));
        process_.setArguments(
            QStringList({QStringLiteral("--headless"), QStringLiteral("--tcp"), QStringLiteral("0")}) +
            arguments);
        process_.setProcessEnvironment(environment);
        process_.start();
        // canReadLine() wants a whole line, so an address that arrives in pieces is waited for
        // until its line feed. waitForReadyRead() gives false after 10 s of silence or when the
        // program ends. The loop then stops, url_ stays empty and started() is false.
        if (process_.waitForStarted(10000))
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
        url_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Run()
    {
        // A QVERIFY or QCOMPARE that fails returns from the test at once, so a run may still be
        // listening here. It is killed and waited for, so that no process outlives its test.
        if (process_.state() != QProcess::NotRunning) {
            process_.kill();
            process_.waitForFinished(5000);
        }
    }
    Run(const Run&) = delete;
    Run& operator=(const Run&) = delete;

    // One job on a connection of its own, ended by closing it.
    bool print(const QByteArray& job)
    {
        // True means that the job has gone out and the connection is closed, not that the receipt
        // is written. A caller that needs the file waits for it, or for the end of a run with
        // --stop-after.
        const QUrl url(url_);
        QTcpSocket socket;
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        if (!socket.waitForConnected(5000) || socket.write(job) != job.size())
            return false;
        // write() only puts the job into the socket's buffer, and no event loop runs here to empty
        // it. The loop sends it on, with up to 5 s for each step, which matters for jobs larger
        // than one write to the system.
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(5000))
                return false;
        // With nothing left to send, the socket can be unconnected as soon as this call returns.
        // waitForDisconnected() gives false for a socket in that state, so the state is looked at
        // first.
        socket.disconnectFromHost();
        return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000);
    }
    // The exit status once the program has ended by itself (or -1).
    int exitCode(int ms = 10000)
    {
        // A program killed by a signal counts as -1 too, so a crash cannot pass for one of the
        // expected statuses. waitForFinished() also gives false for a process already seen to end,
        // so ask for the status once per run.
        if (!process_.waitForFinished(ms) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    int terminate()
    {
        // Sends SIGTERM, which the program must take as a request to finish: with --compare its
        // exit status then carries the result of the comparison. A program that merely died of the
        // signal would give -1.
        process_.terminate();
        return exitCode();
    }
    // Reading empties the buffer: a second call returns only what has come since. Call it after
    // exitCode() or terminate(), because the summary of a comparison comes at the end of the run.
    [[nodiscard]] QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    [[nodiscard]] bool started() const { return url_.startsWith(QStringLiteral("tcp://")); }

private:
    QProcess process_;
    QString url_;
};

QByteArray fileBytes(const QString& path)
{
    // A file that cannot be opened reads as empty, the same as an empty file. Where two files are
    // compared, check first that there are bytes at all.
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray raw(std::string_view bytes)
{
    // The length comes from the view, so zero bytes inside a command survive, provided the literal
    // has the sv suffix. A plain literal would end at its first zero: "\x1b\x61\x00" would lose
    // its last byte.
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// A headless run on a job file (standard input): the exit status, -1 when it did not end by itself.
// With `fileSizeLimit`, through prlimit (util-linux): files may hold that many bytes, as on a full disk.
int runJob(const QStringList& arguments, const QByteArray& input, QString* errors, qint64 fileSizeLimit = 0)
{
    QProcess process;
    const QStringList own =
        QStringList({QStringLiteral("--headless"), QStringLiteral("--input"), QStringLiteral("-")}) +
        arguments;
    // prlimit sets the limit on itself and then becomes the printer, so the exit status and
    // standard error read below are the printer's own. The limit holds for each file, not for
    // their sum, and the pipes to this test are not touched by it.
    if (fileSizeLimit > 0)
        process.start(QStringLiteral("prlimit"), QStringList({QStringLiteral("--fsize=%1").arg(fileSizeLimit),
                                                              QStringLiteral(QV_PRINTER_BINARY)}) +
                                                     own);
    else
        process.start(QStringLiteral(QV_PRINTER_BINARY), own);
    if (!process.waitForStarted(10000))
        return -1;
    // Closing the channel marks the end of the job, and it takes effect after the buffered bytes
    // are written. Without it the program would wait for more input until the time below runs out.
    process.write(input);
    process.closeWriteChannel();
    // On -1 `errors` keeps what it held before, so a caller that uses one string for several runs
    // must look at the status first.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit)
        return -1;
    *errors = QString::fromLocal8Bit(process.readAllStandardError());
    return process.exitCode();
}

// The golden receipts of `job` in `golden`, made by a run with --update-golden (its out folder beside).
bool makeGolden(const QString& golden, const QByteArray& job)
{
    // The messages are dropped: a caller learns only whether the run ended with 0.
    QString errors;
    return runJob({"--out", golden + QStringLiteral(".out"), "--compare", golden, "--update-golden"}, job,
                  &errors) == 0;
}

// True once the file is there (at most 10 s).
bool waitForFile(const QString& path)
{
    // The result is a last look at the folder, so a file that appears just as the time runs out
    // still counts.
    QDeadlineTimer deadline(10000);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(path);
}

// A receipt of what receipts hold: Korean and Latin text in both fonts, a code table, a bar code, a QR code,
// a raster logo, then a cut.
QByteArray typicalJob()
{
    using namespace std::literals;
    // ESC @ resets the printer and ESC a 1 centres. The Hangul goes in as two-byte characters
    // through toAnsi(), which fits the Korean mode the printer starts in when no --mode is given.
    QByteArray b = raw("\x1b@\x1b\x61\x01"sv) + qv::codepage::toAnsi(QStringLiteral("영수증 RECEIPT\n"));
    // The header of GS v 0 announces 4 bytes a row and 16 rows, so exactly 4 * 16 = 64 bytes must
    // follow. With fewer, the printer would take the next commands for picture data. The rows
    // alternate AA and 55, a chequered field of 32 by 16 dots.
    b += raw("\x1d\x76\x30\x00\x04\x00\x10\x00"sv);
    for (int row = 0; row < 16; ++row)
        b += QByteArray(4, row % 2 ? '\x55' : '\xaa');
    // FS . leaves the two-byte mode before ESC t 16 selects WPC1252. Otherwise E9, E8 and 80 could
    // be read as halves of Hangul characters instead of é, è and €.
    b += raw("\x1b\x61\x00\x1c\x2e\x1b\x74\x10"sv) + "Caf\xe9 cr\xe8me  \x80 4,50\n";
    // Font B is for this one line. ESC M 0 returns to font A and FS & to two-byte text, which the
    // Hangul of the next line needs.
    b += raw("\x1b\x4d\x01"sv) + "Font B 0123456789\n" + raw("\x1b\x4d\x00\x1c\x26"sv);
    b += qv::codepage::toAnsi(QStringLiteral("합계 12,500원\n"));
    // The length byte 0A counts the code set prefix as well: "{B" and "QV-00042" make 2 + 8 = 10
    // bytes.
    b += raw("\x1d\x48\x02\x1d\x6b\x49\x0a{BQV-00042"sv);
    // Two commands of the QR code: the first sets the module size to 4, the second stores the
    // data. Its length 0B is 11: three bytes of parameters (31 50 30) and the 8 letters of the
    // text. Change the text and this length must change with it. Nothing is drawn until the print
    // command of the next line.
    b += raw("\x1d\x28\x6b\x03\x00\x31\x43\x04\x1d\x28\x6b\x0b\x00\x31\x50\x30Quorvane"sv);
    b += raw("\x1d\x28\x6b\x03\x00\x31\x51\x30\n\x1d\x56\x41\x10"sv);
    return b;
}

} // namespace

// Tests of how a run is compared with golden receipts, and of the files and exit statuses around
// it. Most cases make the golden folder with a run of --update-golden, run again and judge by exit
// status and standard error: 0 for a run that matches, 1 for one that differs, 2 for options
// refused and 3 for a file that could not be written.
class TestPrinterGolden : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void oneJobGivesTheSamePngWhateverFontsTheMachineHas();
    void compareFailsOnOneDot();
    void goldenReceiptsNotPrintedFail();
    void theEndOfAJobFileEndsTheRun();
    void modeSetsHowTextReadsAtPowerOn_data();
    void modeSetsHowTextReadsAtPowerOn();
    void commandsThatDrawNothingAreCompared_data();
    void commandsThatDrawNothingAreCompared();
    void masksLeaveOutWhatChangesEveryRun_data();
    void masksLeaveOutWhatChangesEveryRun();
    void anInsertedLineShiftsTheRestAndShowsSideBySide();
    void goldenThatIsNoPngIsNamed();
    void rerunIntoAFolderWithReceiptsSaysSo();
    void updateLeavesTheGoldenFolderWhenTheRunCannotWrite();
    void filesAreWrittenWholeOrNotAtAll();
    void stopAfterCountsReceiptsThatCouldNotBeWritten();
    void plantedLinksAreNotFollowed();
    void optionMistakesAreRefused_data();
    void optionMistakesAreRefused();

private:
    // Made anew by init(). Removing the object removes the folder, so copy out what a failed case
    // left before the next one starts.
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrinterGolden::init()
{
    // Qt Test calls init() before each test function and each row of its data, so every case
    // starts in an empty folder. That matters because a run numbers its receipts after those it
    // finds: a leftover receipt-001 would shift the names the tests look for.
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPrinterGolden::oneJobGivesTheSamePngWhateverFontsTheMachineHas()
{
    // The second run sees only DejaVu: a config of fontconfig that names no other folder.
    const QString conf = dir_->filePath(QStringLiteral("fonts.conf"));
    QFile config(conf);
    QVERIFY(config.open(QIODevice::WriteOnly));
    // The cache gets a folder of its own in the test's directory, so that fontconfig neither reads
    // nor changes the user's cache.
    config.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                       "<cachedir>%1</cachedir></fontconfig>\n")
            .arg(dir_->filePath(QStringLiteral("fontcache")))
            .toUtf8());
    // Closing flushes the file. The programs started below read it from disk and could otherwise
    // find it empty or cut short.
    config.close();
    QProcessEnvironment onlyDejaVu = QProcessEnvironment::systemEnvironment();
    onlyDejaVu.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
    // The config is what the runs see: fontconfig lists DejaVu and none of the Hangul fonts with it.
    QProcess list;
    list.setProcessEnvironment(onlyDejaVu);
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    QVERIFY2(list.waitForFinished(30000), "fc-list (Debian package fontconfig) did not run");
    const QString families = QString::fromUtf8(list.readAllStandardOutput());
    // Without this check the test could pass for the wrong reason: if the variable had no effect,
    // both runs would see the same fonts and agree anyway.
    QVERIFY2(families.contains(QStringLiteral("DejaVu")) && !families.contains(QStringLiteral("D2Coding")) &&
                 !families.contains(QStringLiteral("Nanum")),
             qPrintable(families));

    QList<QByteArray> pictures;
    // The number of pictures so far names the folder: out0 for the machine's own fonts, out1 for
    // DejaVu alone.
    for (const QProcessEnvironment& environment : {QProcessEnvironment::systemEnvironment(), onlyDejaVu}) {
        const QString out = dir_->filePath(QStringLiteral("out%1").arg(pictures.size()));
        Run run({QStringLiteral("--out"), out, QStringLiteral("--stop-after"), QStringLiteral("1")},
                environment);
        QVERIFY(run.started());
        QVERIFY(run.print(typicalJob()));
        // --stop-after 1 ends it once the receipt is written.
        QCOMPARE(run.exitCode(), 0);
        pictures << fileBytes(out + QStringLiteral("/receipt-001.png"));
        // fileBytes() gives an empty array for a missing file, and two missing files would compare
        // as equal below.
        QVERIFY(!pictures.last().isEmpty());
    }
    // The bytes of the files are compared, not just the dots, so a difference in how the PNG is
    // encoded fails as well.
    QVERIFY2(pictures[0] == pictures[1], "the PNG files differ");
    // And it is the receipt: text, bar code and QR code all there.
    const QImage paper = QImage::fromData(pictures[0]);
    QCOMPARE(paper.width(), 640);
    QVERIFY(paper.height() > 400);
}

void TestPrinterGolden::compareFailsOnOneDot()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    const QString out = dir_->filePath(QStringLiteral("out"));
    {
        // "SECOND" has no cut: the close of its connection ends the receipt. With --stop-after 2
        // the program ends by itself after it, and the golden folder is complete before the
        // comparisons start.
        Run update({QStringLiteral("--out"), out, QStringLiteral("--compare"), golden,
                    QStringLiteral("--update-golden"), QStringLiteral("--stop-after"), QStringLiteral("2")});
        QVERIFY(update.print(typicalJob()));
        QVERIFY(update.print("SECOND\n"));
        QCOMPARE(update.exitCode(), 0);
        QVERIFY(QFile::exists(golden + QStringLiteral("/receipt-002.png")));
    }
    // Runs both jobs against the golden folder and returns the exit status. The results -2 and -3
    // are none that the program or terminate() gives here, so a failed QCOMPARE shows which step
    // went wrong.
    const auto compare = [&](const QString& folder, QString* errors) {
        Run run({QStringLiteral("--out"), folder, QStringLiteral("--compare"), golden});
        if (!run.print(typicalJob()) || !run.print("SECOND\n"))
            return -2;
        // print() returns before the receipt is on disk. Ending the run sooner could leave the
        // second receipt out of the comparison, which would then fail as not printed.
        if (!waitForFile(folder + QStringLiteral("/receipt-002.png")))
            return -3;
        const int status = run.terminate();
        *errors = run.errors();
        return status;
    };
    QString errors;
    QCOMPARE(compare(dir_->filePath(QStringLiteral("same")), &errors), 0);
    QVERIFY2(errors.contains(QStringLiteral("2 receipts compared with %1: 0 differ").arg(golden)),
             qPrintable(errors));
    QVERIFY(!QFile::exists(dir_->filePath(QStringLiteral("same/receipt-001.diff.png"))));

    // One dot of the first golden receipt turned black.
    QImage changed(golden + QStringLiteral("/receipt-001.png"));
    const QPoint dot(300, 5);
    // The dot must be white to begin with, or blackening it would change nothing and the test
    // would prove nothing.
    QVERIFY(qGray(changed.pixel(dot)) > 128);
    // In an indexed or one-bit picture setPixel() takes an index into the colour table, not a
    // colour, so the picture becomes RGB32 first.
    changed = changed.convertToFormat(QImage::Format_RGB32);
    changed.setPixel(dot, qRgb(0, 0, 0));
    // Only the picture changes. The log beside it stays as it was, so the difference reported next
    // comes from the dot alone.
    QVERIFY(changed.save(golden + QStringLiteral("/receipt-001.png")));
    const QString folder = dir_->filePath(QStringLiteral("changed"));
    QCOMPARE(compare(folder, &errors), 1);
    QVERIFY2(
        errors.contains(QStringLiteral("receipt-001.png: 1 dots differ from %1/receipt-001.png").arg(golden)),
        qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("2 receipts compared with %1: 1 differ").arg(golden)),
             qPrintable(errors));
    QVERIFY(!QFile::exists(folder + QStringLiteral("/receipt-002.diff.png")));
    const QImage diff(folder + QStringLiteral("/receipt-001.diff.png"));
    QVERIFY(!diff.isNull());
    // Counts pure red over the whole picture, all three panels: red must mark the changed dot and
    // nothing else.
    int red = 0;
    for (int y = 0; y < diff.height(); ++y)
        for (int x = 0; x < diff.width(); ++x)
            red += diff.pixel(x, y) == qRgb(255, 0, 0);
    QCOMPARE(red, 1);
    // Golden | printed | differences, 640 dots each, 8 apart: the dot in the golden panel and red in the
    // third.
    QCOMPARE(diff.width(), 3 * 640 + 2 * 8);
    QCOMPARE(diff.pixel(dot), qRgb(0, 0, 0));
    // The third panel starts after two panels and two gaps, at 2 * (640 + 8) = 1296, so the dot at
    // x = 300 is found at x = 1596 in the same row.
    QCOMPARE(diff.pixel(dot + QPoint(2 * (640 + 8), 0)), qRgb(255, 0, 0));
}

void TestPrinterGolden::goldenReceiptsNotPrintedFail()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    {
        Run update({QStringLiteral("--out"), dir_->filePath(QStringLiteral("first")),
                    QStringLiteral("--compare"), golden, QStringLiteral("--update-golden"),
                    QStringLiteral("--stop-after"), QStringLiteral("2")});
        QVERIFY(update.print("ONE\n"));
        QVERIFY(update.print("TWO\n"));
        QCOMPARE(update.exitCode(), 0);
    }
    // No --stop-after here: the run cannot know that no second receipt will come, so the missing
    // one is found when the run is ended.
    Run run({QStringLiteral("--out"), dir_->filePath(QStringLiteral("second")), QStringLiteral("--compare"),
             golden});
    QVERIFY(run.print("ONE\n"));
    // The receipt must be written before SIGTERM, or receipt-001 could be reported as missing too
    // and hide what is tested.
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir_->filePath(QStringLiteral("second/receipt-001.png"))), 10000);
    QCOMPARE(run.terminate(), 1);
    const QString errors = run.errors();
    QVERIFY2(errors.contains(QStringLiteral("%1/receipt-002.png: not printed in this run").arg(golden)),
             qPrintable(errors));

    // Updating from a run of one receipt leaves one golden receipt.
    Run update({QStringLiteral("--out"), dir_->filePath(QStringLiteral("third")), QStringLiteral("--compare"),
                golden, QStringLiteral("--update-golden")});
    // An update replaces the set as a whole: the golden receipt-002, which this run does not
    // print, has to go. Otherwise each later run of this one job would fail for lack of it.
    QVERIFY(update.print("ONE\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir_->filePath(QStringLiteral("third/receipt-001.png"))), 10000);
    QCOMPARE(update.terminate(), 0);
    QVERIFY(QFile::exists(golden + QStringLiteral("/receipt-001.png")));
    QVERIFY(!QFile::exists(golden + QStringLiteral("/receipt-002.png")));
}

void TestPrinterGolden::theEndOfAJobFileEndsTheRun()
{
    const QString job = dir_->filePath(QStringLiteral("job.bin"));
    QFile file(job);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // typicalJob() ends in a cut, so the text behind it begins a second receipt, which no cut
    // ends.
    file.write(typicalJob() + "SECOND RECEIPT\n");
    file.close();
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    QString errors;
    // From the file: two receipts (the cut ends the first, the end of the file the second), then the end.
    // The last --input is the one taken.
    QCOMPARE(runJob({"--out", dir_->filePath(QStringLiteral("a")), "--input", job, "--compare", golden,
                     "--update-golden"},
                    QByteArray(), &errors),
             0);
    QVERIFY2(errors.contains(QStringLiteral("2 golden receipts written into %1").arg(golden)),
             qPrintable(errors));
    // The same job on standard input matches.
    QCOMPARE(
        runJob({"--out", dir_->filePath(QStringLiteral("b")), "--compare", golden}, fileBytes(job), &errors),
        0);
    QVERIFY2(errors.contains(QStringLiteral("2 receipts compared with %1: 0 differ").arg(golden)),
             qPrintable(errors));
    // One character more in the second receipt does not.
    QCOMPARE(runJob({"--out", dir_->filePath(QStringLiteral("c")), "--compare", golden},
                    fileBytes(job).replace("SECOND", "SECONDS"), &errors),
             1);
    // A line about a receipt that differs begins with its file name and a colon. The first receipt
    // must have no such line: the change in the second may not spill over.
    QVERIFY2(errors.contains(QStringLiteral("receipt-002.png: ")) &&
                 !errors.contains(QStringLiteral("receipt-001.png: ")),
             qPrintable(errors));
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("c/receipt-002.diff.png"))));
}

void TestPrinterGolden::modeSetsHowTextReadsAtPowerOn_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QString>("text");
    // In Korean mode E9 opens a two-byte character, but a line feed follows, which cannot be its
    // second half. The byte is logged as U+FFFD and the line still ends. In international mode the
    // same byte is looked up in the table selected by ESC t 16 and gives é.
    QTest::newRow("korean by default") << QStringList() << "TEXT \"Caf\uFFFD\"";
    QTest::newRow("korean") << QStringList({"--mode", "korean"}) << "TEXT \"Caf\uFFFD\"";
    QTest::newRow("international") << QStringList({"--mode", "international"}) << "TEXT \"Café\"";
}

void TestPrinterGolden::modeSetsHowTextReadsAtPowerOn()
{
    QFETCH(QStringList, mode);
    QFETCH(QString, text);
    // A client that selects WPC1252 and never leaves Korean mode.
    QProcess process;
    process.start(QStringLiteral(QV_PRINTER_BINARY),
                  QStringList({QStringLiteral("--headless"), QStringLiteral("--out"), dir_->path(),
                               QStringLiteral("--input"), QStringLiteral("-")}) +
                      mode);
    QVERIFY(process.waitForStarted(10000));
    // The literal is split because "C", "a" and "f" are hexadecimal digits: written in one piece,
    // \x10Caf would be read as a single escape.
    process.write("\x1b\x74\x10"
                  "Caf\xe9\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList log = QString::fromUtf8(fileBytes(dir_->filePath(QStringLiteral("receipt-001.log"))))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // The first line of the log is the choice of the code table, the second is the text. value()
    // gives an empty string for a shorter log, so the test fails there instead of stopping the
    // program.
    QCOMPARE(log.value(1), text);
}

void TestPrinterGolden::commandsThatDrawNothingAreCompared_data()
{
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<QString>("difference");
    const QByteArray status("\x10\x04\x01", 3);
    const QByteArray cut("\x1d\x56\x41\x10", 4);
    QTest::newRow("the same") << QByteArray("ONE\n") + status + cut << QString();
    QTest::newRow("a partial cut instead of a full one")
        << QByteArray("ONE\n") + status + QByteArray("\x1d\x56\x42\x10", 4)
        << "at line 4: the golden has \"GS V 41 10 (feed and full cut)\", this run \"GS V 42 10 (feed and "
           "partial "
           "cut)\"";
    // The length is given because the pulse command holds a zero byte, at which a plain literal
    // would end.
    QTest::newRow("a drawer kick added")
        << QByteArray("ONE\n") + status + QByteArray("\x1b\x70\x00\x19\xfa", 5) + cut
        << "at line 4: this run adds \"ESC p 00 19 FA (drawer pulse)\"";
    QTest::newRow("a status request removed")
        << QByteArray("ONE\n") + cut
        << "at line 3: this run lacks \"DLE EOT 01 (printer status) [not answered: no "
           "back channel]\"";
}

void TestPrinterGolden::commandsThatDrawNothingAreCompared()
{
    QFETCH(QByteArray, job);
    QFETCH(QString, difference);
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    // 11 bytes: 4 of text with its line feed, 3 of the status request and 4 of the cut. It is the
    // same job as in the row "the same".
    QVERIFY(makeGolden(golden, QByteArray("ONE\n\x10\x04\x01\x1d\x56\x41\x10", 11)));
    QString errors;
    QCOMPARE(runJob({"--out", dir_->filePath(QStringLiteral("second")), "--compare", golden}, job, &errors),
             difference.isEmpty() ? 0 : 1);
    // Joined with the expected difference into one string, so the file, the position and the
    // commands must stand together in one message.
    const QString line =
        QStringLiteral("receipt-001.png: commands differ from %1/receipt-001.log ").arg(golden);
    if (difference.isEmpty())
        QVERIFY2(!errors.contains(QStringLiteral("commands differ")), qPrintable(errors));
    else
        QVERIFY2(errors.contains(line + difference), qPrintable(errors));
}

void TestPrinterGolden::masksLeaveOutWhatChangesEveryRun_data()
{
    QTest::addColumn<QString>("mask"); // none, picture or rows
    QTest::addColumn<int>("exitCode");
    QTest::newRow("no mask: the date differs") << "none" << 1;
    QTest::newRow("a mask picture beside the golden one") << "picture" << 0;
    QTest::newRow("rows on the command line") << "rows" << 0;
}

void TestPrinterGolden::masksLeaveOutWhatChangesEveryRun()
{
    QFETCH(QString, mask);
    QFETCH(int, exitCode);
    // The dates used below have the same number of characters, so another date changes dots but
    // not the height of the receipt, and its rows can be compared one by one.
    const auto job = [](const char* date) {
        return QByteArray("SHOP\n") + date + "\nCOFFEE      4,50\n\x1d\x56\x41\x10";
    };
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    QVERIFY(makeGolden(golden, job("2027-01-05 03:12")));
    QString errors;
    // The rows the date takes: those where another date differs, found as a user would, by a run.
    const QString second = dir_->filePath(QStringLiteral("second"));
    QCOMPARE(runJob({"--out", second, "--compare", golden}, job("2027-01-06 18:40"), &errors), 1);
    const QImage before(golden + QStringLiteral("/receipt-001.png"));
    const QImage after(second + QStringLiteral("/receipt-001.png"));
    QCOMPARE(after.size(), before.size());
    // The first row that differs sets both ends, each later one moves only `to`. If rows 30, 31
    // and 33 differ, the range is 30 to 33, with the equal row 32 inside it.
    int from = -1;
    int to = -1;
    for (int y = 0; y < before.height(); ++y)
        if (std::memcmp(before.constScanLine(y), after.constScanLine(y), size_t(before.bytesPerLine())) != 0)
            to = from < 0 ? (from = y) : y;
    // A range from row 0 would take in the top of the paper, above the line "SHOP", which is the
    // same in both runs.
    QVERIFY(from > 0 && to >= from);
    QStringList arguments = {"--out", dir_->filePath(QStringLiteral("third")), "--compare", golden};
    if (mask == QLatin1String("picture")) {
        // White is compared, black is left out. The mask has the size of the golden picture, and
        // its black rows include both `from` and `to`, like the range given to --mask-rows.
        QImage picture(before.size(), QImage::Format_Grayscale8);
        picture.fill(255);
        for (int y = from; y <= to; ++y)
            std::memset(picture.scanLine(y), 0, size_t(picture.width()));
        QVERIFY(picture.save(golden + QStringLiteral("/receipt-001.mask.png")));
    } else if (mask == QLatin1String("rows")) {
        arguments << "--mask-rows" << QStringLiteral("%1-%2").arg(from).arg(to);
    }
    // A third date, so that the mask has to cover digits other than those it was measured with.
    QCOMPARE(runJob(arguments, job("2027-02-28 23:59"), &errors), exitCode);
    // With one receipt in the run, the number that differ equals the exit status, so exitCode
    // serves for both.
    QVERIFY2(
        errors.contains(QStringLiteral("1 receipts compared with %1: %2 differ").arg(golden).arg(exitCode)),
        qPrintable(errors));
    // What the mask does not cover is still compared: another price differs.
    if (exitCode == 0) {
        // The new price is as long as the old one, so only dots below the masked rows change. A
        // mask that covered too much would let this pass.
        QCOMPARE(runJob(arguments, job("2027-02-28 23:59").replace("4,50", "4,80"), &errors), 1);
        QVERIFY2(errors.contains(QStringLiteral("receipt-001.png: ")), qPrintable(errors));
    }
}

void TestPrinterGolden::anInsertedLineShiftsTheRestAndShowsSideBySide()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    QVERIFY(makeGolden(golden, "SHOP\nCOFFEE 4,50\nTEA 3,00\nWATER 1,00\nTOTAL 8,50\n\x1d\x56\x41\x10"));
    QString errors;
    const QString out = dir_->filePath(QStringLiteral("second"));
    QCOMPARE(runJob({"--out", out, "--compare", golden},
                    "SHOP\nCOFFEE 4,50\nCAKE 5,00\nTEA 3,00\nWATER 1,00\nTOTAL 8,50\n\x1d\x56\x41\x10",
                    &errors),
             1);
    // The line's rows are new; nothing below it differs.
    const QImage printed(out + QStringLiteral("/receipt-001.png"));
    const QImage expected(golden + QStringLiteral("/receipt-001.png"));
    // The printed receipt is taller by exactly the inserted line, as the other lines are the same
    // in both jobs.
    const int added = printed.height() - expected.height();
    QVERIFY(added > 0);
    QVERIFY2(errors.contains(QStringLiteral("receipt-001.png: %1 dots differ from %2/receipt-001.png (0 rows "
                                            "changed, %3 added, 0 missing)")
                                 .arg(qint64(added) * printed.width())
                                 .arg(golden)
                                 .arg(added)),
             qPrintable(errors));
    QVERIFY2(errors.contains(QStringLiteral("this run adds \"TEXT \"CAKE 5,00\"\", \"LF\"")),
             qPrintable(errors));
    const QImage diff(out + QStringLiteral("/receipt-001.diff.png"));
    // Three panels with gaps of 8 between them, as high as the taller of the two receipts, which
    // here is the printed one.
    QCOMPARE(diff.size(), QSize(3 * printed.width() + 2 * 8, printed.height()));
}

void TestPrinterGolden::goldenThatIsNoPngIsNamed()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    QVERIFY(QDir().mkpath(golden));
    QFile file(golden + QStringLiteral("/receipt-001.png"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("GIF89a, not what it says");
    file.close();
    QString errors;
    QCOMPARE(runJob({"--out", dir_->filePath(QStringLiteral("out")), "--compare", golden}, "ONE\n", &errors),
             1);
    QVERIFY2(errors.contains(
                 QStringLiteral("receipt-001.png: %1/receipt-001.png is not a PNG picture").arg(golden)),
             qPrintable(errors));
    // A golden file that cannot be read must not be reported as absent: that would send the user
    // looking for a file that is there.
    QVERIFY2(!errors.contains(QStringLiteral("no golden receipt")), qPrintable(errors));
}

void TestPrinterGolden::rerunIntoAFolderWithReceiptsSaysSo()
{
    const QString out = dir_->filePath(QStringLiteral("out"));
    QString errors;
    // The cut ends the first receipt and the end of the input the second, so the folder holds
    // receipt-001 and receipt-002 afterwards.
    QCOMPARE(runJob({"--out", out}, "ONE\n\x1d\x56\x41\x10TWO\n", &errors), 0);
    QVERIFY2(!errors.contains(QStringLiteral("already holds")), qPrintable(errors));
    // The message is a notice, not an error: the status stays 0 and the numbering goes on at 003,
    // so the earlier receipts are not overwritten.
    QCOMPARE(runJob({"--out", out}, "THREE\n", &errors), 0);
    QVERIFY2(errors.contains(
                 QStringLiteral("%1 already holds receipts up to receipt-002: this run's are numbered from "
                                "receipt-003")
                     .arg(out)),
             qPrintable(errors));
    QVERIFY(QFile::exists(out + QStringLiteral("/receipt-003.png")));
}

void TestPrinterGolden::updateLeavesTheGoldenFolderWhenTheRunCannotWrite()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    QVERIFY(makeGolden(golden, "ONE\n\x1d\x56\x41\x10TWO\n\x1d\x56\x41\x10THREE\n"));
    QString errors;
    // The names of pictures and logs alike. An update carried through with this job would leave a
    // single receipt instead of three.
    const QStringList before = QDir(golden).entryList(QDir::Files);
    QCOMPARE(before.filter(QStringLiteral(".png")).size(), 3);
    // Files of 64 bytes at most: no receipt of the run can be written.
    const QString out = dir_->filePath(QStringLiteral("out"));
    QCOMPARE(runJob({"--out", out, "--compare", golden, "--update-golden"}, "OTHER\n", &errors, 64), 3);
    QVERIFY2(errors.contains(QStringLiteral("cannot write %1/receipt-001.png: File too large").arg(out)),
             qPrintable(errors));
    QCOMPARE(QDir(golden).entryList(QDir::Files), before);
    // The names alone would not show a golden picture that was emptied or cut short, so one of
    // them is decoded.
    QCOMPARE(QImage(golden + QStringLiteral("/receipt-001.png")).isNull(), false);
    QVERIFY2(errors.contains(QStringLiteral("%1: left as it was").arg(golden)), qPrintable(errors));
}

void TestPrinterGolden::filesAreWrittenWholeOrNotAtAll()
{
    // Under a file size limit, as on a full disk: the second receipt's picture (random dots, which do not
    // compress) is larger than a file may be; the first and the third are small.
    QByteArray image("\x1d\x76\x30\x00\x48\x00\xe8\x03", 8); // 72 bytes by 1000 rows
    // The fixed seed gives the same dots in each run. The header above announces 72 bytes by
    // 0x03E8 = 1000 rows, so 72000 bytes must follow, more than the limit of 65536 even before PNG
    // adds its own.
    QRandomGenerator random(7);
    for (int i = 0; i < 72 * 1000; ++i)
        image += char(random.bounded(256));
    const QByteArray cut("\x1d\x56\x41\x10", 4);
    const QString out = dir_->filePath(QStringLiteral("out"));
    QString errors;
    // Not killed by SIGXFSZ: the failure is an exit status.
    QCOMPARE(runJob({"--out", out}, "ONE\n" + cut + image + cut + "THREE\n" + cut, &errors, 65536), 3);
    QVERIFY2(errors.contains(QStringLiteral("cannot write %1/receipt-002.png: File too large").arg(out)),
             qPrintable(errors));
    // Whole receipts or none: no torn or empty picture, no temporary left behind.
    QCOMPARE(QDir(out).entryList(QDir::Files | QDir::Hidden),
             QStringList({"receipt-001.log", "receipt-001.png", "receipt-003.log", "receipt-003.png"}));
    // The receipt that failed keeps its number, so the third is 003 and not 002. Both files left
    // must also decode, as a name in the folder does not prove a whole picture.
    for (const char* name : {"/receipt-001.png", "/receipt-003.png"})
        QVERIFY(!QImage(out + QLatin1String(name)).isNull());
}

void TestPrinterGolden::stopAfterCountsReceiptsThatCouldNotBeWritten()
{
    // Files of 64 bytes at most: no receipt is written. Two receipts ended: the run ends there and says it
    // failed, the third is not taken.
    QString errors;
    const QString out = dir_->filePath(QStringLiteral("out"));
    QCOMPARE(runJob({"--out", out, "--stop-after", "2"}, "ONE\n\x1d\x56\x41\x10TWO\n\x1d\x56\x41\x10THREE\n",
                    &errors, 64),
             3);
    // One message for each of the first two receipts. A third would mean that --stop-after counted
    // only the receipts that were written.
    QCOMPARE(errors.count(QStringLiteral("cannot write ")), 2);
}

void TestPrinterGolden::plantedLinksAreNotFollowed()
{
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    const QString out = dir_->filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(golden) && QDir().mkpath(out));
    // Each link below points to this file. Whatever is written through one of them would change
    // its content, which is compared at the end.
    const QString victim = dir_->filePath(QStringLiteral("victim"));
    QFile file(victim);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("precious");
    file.close();
    // Where the run writes: the picture of differences, the printer's log, a golden receipt.
    QVERIFY(QFile::link(victim, out + QStringLiteral("/receipt-001.diff.png")));
    QVERIFY(QFile::link(victim, out + QStringLiteral("/printer.log")));
    QVERIFY(QFile::link(victim, golden + QStringLiteral("/receipt-002.png")));
    QString errors;
    QCOMPARE(runJob({"--out", out, "--compare", golden}, "ONE\n", &errors), 1);
    // isFile() follows links and is true for a link to a file as well, so isSymLink() has to rule
    // that out. The picture has taken the place of the link.
    QVERIFY(QFileInfo(out + QStringLiteral("/receipt-001.diff.png")).isFile() &&
            !QFileInfo(out + QStringLiteral("/receipt-001.diff.png")).isSymLink());
    // A status request alone goes to printer.log, which is a link: refused, named, an error.
    QCOMPARE(runJob({"--out", out}, "\x10\x04\x01", &errors), 3);
    QVERIFY2(errors.contains(
                 QStringLiteral("cannot write %1/printer.log: a symbolic link, not followed").arg(out)),
             qPrintable(errors));
    // The second receipt of this run is written to the name held by the link in the golden folder.
    // As with the picture of differences, the link is replaced and its target left alone.
    QCOMPARE(
        runJob({"--out", dir_->filePath(QStringLiteral("update")), "--compare", golden, "--update-golden"},
               "ONE\n\x1d\x56\x41\x10TWO\n", &errors),
        0);
    QVERIFY(!QFileInfo(golden + QStringLiteral("/receipt-002.png")).isSymLink());
    QVERIFY(!QImage(golden + QStringLiteral("/receipt-002.png")).isNull());
    QCOMPARE(fileBytes(victim), QByteArray("precious"));
}

void TestPrinterGolden::optionMistakesAreRefused_data()
{
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("message");
    QTest::newRow("compare with a window")
        << QStringList({"--compare", "golden"}) << "--compare needs --headless";
    QTest::newRow("update without a folder") << QStringList({"--headless", "--out", "out", "--update-golden"})
                                             << "--update-golden needs --compare DIR";
    QTest::newRow("stop after none") << QStringList({"--headless", "--out", "out", "--stop-after", "0"})
                                     << "--stop-after takes a number of receipts from 1 up, not 0";
    // Only the second range is wrong, and the message names that one rather than the whole list.
    QTest::newRow("rows upside down")
        << QStringList({"--headless", "--out", "out", "--compare", "golden", "--mask-rows", "0-40,90-80"})
        << "--mask-rows takes [RECEIPT:]FROM-TO, rows counted from 0 at the top, not 90-80";
    // Rows count from 0 but receipts from 1, like the numbers in their file names, so receipt 0 is
    // refused.
    QTest::newRow("rows of receipt 0")
        << QStringList({"--headless", "--out", "out", "--compare", "golden", "--mask-rows", "0:10-20"})
        << "--mask-rows takes [RECEIPT:]FROM-TO, rows counted from 0 at the top, not 0:10-20";
    QTest::newRow("rows without a comparison")
        << QStringList({"--headless", "--out", "out", "--mask-rows", "1-2"})
        << "--mask-rows needs --compare DIR";
    QTest::newRow("no such mode") << QStringList({"--mode", "latin"})
                                  << "--mode is korean or international, not latin";
}

void TestPrinterGolden::optionMistakesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    // The relative names "out" and "golden" in the rows resolve in this empty folder. The last
    // check relies on it: a folder made before the options were refused would show up there.
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral(QV_PRINTER_BINARY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    // Standard error is compared whole, so the refusal must be the one message and nothing may
    // come before or after it.
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()).trimmed(),
             QStringLiteral("quorvane-printer: ") + message);
    QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

// QImage works without a QGuiApplication, so a core application is enough and the tests need no
// display.
QTEST_GUILESS_MAIN(TestPrinterGolden)
#include "tst_printergolden.moc"
