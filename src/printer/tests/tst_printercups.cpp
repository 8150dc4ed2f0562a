// platform
#include "platform/codepage.h"

// printer
#include "printer/tests/cupsscheduler.h"
#include "printer/tests/simulator.h"

// Qt
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// std
#include <memory>
#include <string_view>

using qv::printer::test::CupsScheduler;
using qv::printer::test::printedLines;
using qv::printer::test::Simulator;

namespace
{

QByteArray raw(std::string_view bytes)
{
    return {bytes.data(), static_cast<qsizetype>(bytes.size())};
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("no " + path.toUtf8());
}

bool writeFile(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size();
}

bool waitForFile(const QString& path, int ms = 10000)
{
    QDeadlineTimer deadline(ms);
    while (!QFile::exists(path) && !deadline.hasExpired())
        QTest::qWait(20);
    return QFile::exists(path);
}

// The device URI of the printer at tcp://HOST:PORT. Without snmp=false the socket backend first asks the
// printer's SNMP agent for its supplies and waits seconds for an agent that a receipt printer does not have.
QString socketUri(const QString& url)
{
    return QStringLiteral("socket://127.0.0.1:%1/?snmp=false").arg(QUrl(url).port());
}

// The running printer's answer to "status" on its control channel (standard input).
QString status(Simulator& printer)
{
    printer.process().write("status\n");
    QDeadlineTimer deadline(10000);
    while (!printer.process().canReadLine() && !deadline.hasExpired())
        printer.process().waitForReadyRead(100);
    return QString::fromUtf8(printer.process().readLine()).trimmed();
}

// A receipt's log as a job prints it: the TEXT of each line, then its LF.
QStringList textLog(const QStringList& lines)
{
    QStringList log;
    for (const QString& line : lines)
        log << QStringLiteral("TEXT \"%1\"").arg(line) << QStringLiteral("LF");
    return log;
}

// The bytes the backend of job `id` ("q-4") read back from the printer, as the scheduler's log tells them
// ("[Job 4] Received 1 bytes of back-channel data"), once they reach `expected` or 5 s have passed.
int backChannelBytes(const QString& errorLog, const QString& id, int expected)
{
    static const QRegularExpression received(QStringLiteral("Received (\\d+) bytes of back-channel data"));
    const QString job = QStringLiteral("[Job %1] ").arg(id.section(QLatin1Char('-'), -1));
    int bytes = 0;
    for (QDeadlineTimer deadline(5000); !deadline.hasExpired() && bytes < expected; QTest::qWait(50)) {
        bytes = 0;
        for (const QString& line : QString::fromLocal8Bit(readFile(errorLog)).split(QLatin1Char('\n')))
            if (line.contains(job))
                bytes += received.match(line).captured(1).toInt();
    }
    return bytes;
}

} // namespace

// The printer as CUPS users print to it: a CUPS scheduler of the test's own with a raw queue and a
// text-only queue, each a socket:// device on the printer's TCP port, jobs given to lp.
class TestPrinterCups : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void aRawQueuePassesTheJobByteForByte_data();
    void aRawQueuePassesTheJobByteForByte();
    void aStatusRequestInARawJobIsAnsweredToCups();
    void eachJobIsAReceiptOfItsOwn();
    void aTextOnlyQueuePrintsPlainText_data();
    void aTextOnlyQueuePrintsPlainText();

private:
    // A folder of its own for each case.
    QString caseFolder();

    QTemporaryDir dir_;
    std::unique_ptr<CupsScheduler> cups_;
    int cases_ = 0;
};

void TestPrinterCups::initTestCase()
{
    QVERIFY(dir_.isValid());
    cups_ = std::make_unique<CupsScheduler>();
    QVERIFY2(cups_->start(), qPrintable(cups_->error()));
}

QString TestPrinterCups::caseFolder()
{
    const QString folder = dir_.filePath(QStringLiteral("case-%1").arg(++cases_));
    QDir().mkpath(folder);
    return folder;
}

void TestPrinterCups::aRawQueuePassesTheJobByteForByte_data()
{
    QTest::addColumn<QByteArray>("job");
    // The lines the receipt prints, where the job has text to read back.
    QTest::addColumn<QStringList>("printed");

    using namespace std::literals;
    QByteArray receipt =
        raw("\x1b@\x1b\x61\x01"sv) + qv::codepage::toAnsi(QStringLiteral("영수증 RECEIPT\n"));
    receipt += raw("\x1b\x61\x00\x1b\x45\x01"sv) + "TOTAL 12,500\n" + raw("\x1b\x45\x00"sv);
    receipt += raw("\x1d\x48\x02\x1d\x6b\x04QV-42\x00"sv);
    receipt += raw("\x1d\x28\x6b\x03\x00\x31\x43\x04\x1d\x28\x6b\x0b\x00\x31\x50\x30Quorvane"sv);
    receipt += raw("\x1d\x28\x6b\x03\x00\x31\x51\x30\n\x1d\x56\x41\x03"sv);
    QTest::newRow("a receipt: Korean text, a bar code, a QR code, a cut")
        << receipt << QStringList({"영수증 RECEIPT", "TOTAL 12,500"});

    // No byte is special to a raw queue: none is turned into another, dropped or added.
    QByteArray every = raw("\x1b@"sv);
    for (int b = 0; b < 256; ++b)
        every += static_cast<char>(b);
    every += raw("\n\x1d\x56\x41\x03"sv);
    QTest::newRow("every byte value") << every << QStringList();

    // A logo of 64 KB arrives in many reads on the printer's side and many writes on CUPS's.
    QByteArray logo = raw("\x1b@\x1d\x76\x30\x00\x48\x00\x84\x03"sv); // 72 bytes a row, 900 rows
    QRandomGenerator random(25);
    for (int i = 0; i < 72 * 900; ++i)
        logo += static_cast<char>(random.bounded(256));
    logo += raw("LOGO\n\x1d\x56\x41\x03"sv);
    QTest::newRow("a raster logo of 64 KB") << logo << QStringList({"LOGO"});
}

void TestPrinterCups::aRawQueuePassesTheJobByteForByte()
{
    QFETCH(QByteArray, job);
    QFETCH(QStringList, printed);
    const QString folder = caseFolder();
    const QString file = folder + QStringLiteral("/job.bin");
    QVERIFY(writeFile(file, job));

    // What the printer makes of the job file itself, with nothing between: what CUPS must deliver.
    QProcess direct;
    direct.start(QStringLiteral(QV_PRINTER_BINARY),
                 {QStringLiteral("--headless"), QStringLiteral("--out"), folder + QStringLiteral("/direct"),
                  QStringLiteral("--input"), file});
    QVERIFY(direct.waitForFinished(20000));
    QCOMPARE(direct.exitCode(), 0);

    Simulator printer(folder);
    const QString url = printer
                            .launch({QStringLiteral("--tcp"), QStringLiteral("0"),
                                     QStringLiteral("--control"), QStringLiteral("-")})
                            .value(0);
    QVERIFY2(url.startsWith(QStringLiteral("tcp://")), qPrintable(url));
    const QString id = cups_->printOnNewQueue(socketUri(url), {QStringLiteral("-m"), QStringLiteral("raw")},
                                              file, {QStringLiteral("-o"), QStringLiteral("raw")});
    QVERIFY2(!id.isEmpty(), qPrintable(cups_->error()));
    QVERIFY2(waitForFile(printer.file(1, "png")), qPrintable(printer.printerLog().join(QLatin1Char('\n'))));
    QVERIFY(waitForFile(printer.file(1, "log")));

    QCOMPARE(status(printer),
             QStringLiteral("ready; 1 receipts, %1 bytes received, 0 commands held").arg(job.size()));
    const QStringList log = printer.log(1);
    QCOMPARE(log, Simulator::lines(folder + QStringLiteral("/direct/receipt-001.log")));
    QVERIFY(readFile(printer.file(1, "png")) == readFile(folder + QStringLiteral("/direct/receipt-001.png")));
    if (!printed.isEmpty())
        QCOMPARE(printedLines(log), printed);
    QVERIFY(!QFile::exists(printer.file(2, "log")));
}

void TestPrinterCups::aStatusRequestInARawJobIsAnsweredToCups()
{
    // CUPS's socket backend sends the job, closes its sending side and reads what the printer answers until
    // the printer closes: the answers of a job that ends in a status request go to a half-closed client.
    const QString folder = caseFolder();
    const QString file = folder + QStringLiteral("/job.bin");
    using namespace std::literals;
    QVERIFY(writeFile(file, raw("\x1b@STATUS\n\x10\x04\x01\x10\x04\x04"sv)));

    Simulator printer(folder);
    const QString url = printer.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    QVERIFY2(url.startsWith(QStringLiteral("tcp://")), qPrintable(url));
    const QString id = cups_->printOnNewQueue(socketUri(url), {QStringLiteral("-m"), QStringLiteral("raw")},
                                              file, {QStringLiteral("-o"), QStringLiteral("raw")});
    QVERIFY2(!id.isEmpty(), qPrintable(cups_->error()));
    QVERIFY(waitForFile(printer.file(1, "log")));
    QCOMPARE(printer.log(1), QStringList({"ESC @ (initialize)", "TEXT \"STATUS\"", "LF",
                                          "DLE EOT 01 (printer status) [answered 12: online]",
                                          "DLE EOT 04 (paper sensor) [answered 12: paper present]"}));
    // CUPS read both answers off the line (its log may come a little after the job's end).
    QCOMPARE(backChannelBytes(cups_->errorLog(), id, 2), 2);
}

void TestPrinterCups::eachJobIsAReceiptOfItsOwn()
{
    // Jobs queued one behind the other: CUPS opens a connection for each, and each connection is a receipt,
    // in the order of the jobs.
    const QString folder = caseFolder();
    Simulator printer(folder);
    const QString url = printer.start(QStringLiteral("--tcp"), QStringLiteral("0"));
    QVERIFY2(url.startsWith(QStringLiteral("tcp://")), qPrintable(url));
    const QString queue = cups_->addQueue(socketUri(url), {QStringLiteral("-m"), QStringLiteral("raw")});
    QVERIFY2(!queue.isEmpty(), qPrintable(cups_->error()));
    const QStringList names = {"FIRST", "SECOND", "THIRD"};
    QStringList ids;
    for (const QString& name : names) {
        const QString file = folder + QLatin1Char('/') + name;
        QVERIFY(writeFile(file, "\x1b@" + name.toLatin1() + "\n\x1d\x56\x41\x03"));
        ids << cups_->print(queue, file, {QStringLiteral("-o"), QStringLiteral("raw")});
        QVERIFY2(!ids.last().isEmpty(), qPrintable(cups_->error()));
    }
    for (const QString& id : ids)
        QVERIFY2(cups_->waitCompleted(queue, id), qPrintable(cups_->error()));
    for (int n = 1; n <= names.size(); ++n) {
        QVERIFY(waitForFile(printer.file(n, "log")));
        QCOMPARE(printedLines(printer.log(n)), QStringList(names.at(n - 1)));
    }
    QVERIFY(!QFile::exists(printer.file(4, "log")));
}

void TestPrinterCups::aTextOnlyQueuePrintsPlainText_data()
{
    QTest::addColumn<QString>("mode");
    // The text-only driver's PrinterEncoding: what it converts the UTF-8 file into with iconv.
    QTest::addColumn<QString>("encoding");
    QTest::addColumn<QStringList>("lines");

    QTest::newRow("PC437 to a printer in international mode")
        << "international"
        << "CP437" << QStringList({"Café crème 4,50", "Größe über Straße", "½ kg ñandú ¿sí?"});
    QTest::newRow("CP949 to a printer in Korean mode")
        << "korean"
        << "Custom.CP949" << QStringList({"영수증 합계 4,500원", "아메리카노 2잔", "Total 9,000"});
}

void TestPrinterCups::aTextOnlyQueuePrintsPlainText()
{
    QFETCH(QString, mode);
    QFETCH(QString, encoding);
    QFETCH(QStringList, lines);
    const QString folder = caseFolder();
    const QString file = folder + QStringLiteral("/job.txt");
    QVERIFY(writeFile(file, (lines.join(QLatin1Char('\n')) + QLatin1Char('\n')).toUtf8()));

    Simulator printer(folder);
    const QString url =
        printer.start(QStringLiteral("--tcp"), QStringLiteral("0"), {QStringLiteral("--mode"), mode});
    QVERIFY2(url.startsWith(QStringLiteral("tcp://")), qPrintable(url));
    // The generic text-only driver of cups-filters (texttotext), set for a roll rather than sheets: no
    // margins, no pages, no form feed, and LF alone ends a line as on a receipt printer.
    const QStringList driver = {QStringLiteral("-m"), QStringLiteral("drv:///cupsfilters.drv/textonly.ppd"),
                                QStringLiteral("-o"), QStringLiteral("PrinterEncoding=") + encoding,
                                QStringLiteral("-o"), QStringLiteral("Pagination=False"),
                                QStringLiteral("-o"), QStringLiteral("SendFF=False"),
                                QStringLiteral("-o"), QStringLiteral("NewlineCharacters=LF"),
                                QStringLiteral("-o"), QStringLiteral("page-left=0"),
                                QStringLiteral("-o"), QStringLiteral("page-top=0"),
                                QStringLiteral("-o"), QStringLiteral("page-bottom=0")};
    const QString id = cups_->printOnNewQueue(socketUri(url), driver, file);
    QVERIFY2(!id.isEmpty(), qPrintable(cups_->error()));
    QVERIFY2(waitForFile(printer.file(1, "png")), qPrintable(printer.printerLog().join(QLatin1Char('\n'))));
    QVERIFY(waitForFile(printer.file(1, "log")));
    // Every line as the file has it, and nothing else: no carriage return, form feed or page padding.
    QCOMPARE(printer.log(1), textLog(lines));
}

QTEST_GUILESS_MAIN(TestPrinterCups)
#include "tst_printercups.moc"
