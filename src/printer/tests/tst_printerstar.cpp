// printer
#include "printer/tests/simulator.h"

// Qt
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

using qv::printer::test::Client;
using qv::printer::test::printedLines;
using qv::printer::test::Simulator;

namespace
{

// The job one of the Star clients writes (see starjob.cjs); empty when node or the client failed.
QByteArray clientJob(const QString& client, int columns, const QStringList& more = {})
{
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return {};
    QProcess job;
    job.start(node, QStringList({QStringLiteral(QV_SOURCE_DIR "/src/printer/tests/starjob.cjs"),
                                 QStringLiteral(QV_NPM_DIR), client, QString::number(columns)}) +
                        more);
    if (!job.waitForFinished(30000) || job.exitCode() != 0)
        return {};
    return job.readAllStandardOutput();
}

// What zbarimg reads on a picture, sorted.
QStringList symbolsOn(const QString& png)
{
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"), {QStringLiteral("-q"), png});
    if (!zbar.waitForFinished(30000))
        return {QStringLiteral("zbarimg (Debian package zbar-tools) did not run")};
    QStringList read =
        QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    read.sort();
    return read;
}

// quorvane-printer headless with `options`, the job on its standard input, receipts into `folder`: its exit
// status, or -1 when it did not end.
int printJob(const QByteArray& job, const QStringList& options, const QString& folder)
{
    QProcess printer;
    printer.start(QStringLiteral(QV_PRINTER_BINARY),
                  QStringList({QStringLiteral("--headless"), QStringLiteral("--out"), folder,
                               QStringLiteral("--input"), QStringLiteral("-")}) +
                      options);
    if (!printer.waitForStarted(10000))
        return -1;
    printer.write(job);
    printer.closeWriteChannel();
    if (!printer.waitForFinished(10000) || printer.exitStatus() != QProcess::NormalExit)
        return -1;
    return printer.exitCode();
}

QStringList receiptsIn(const QString& folder)
{
    return QDir(folder).entryList({QStringLiteral("receipt-*.png")}, QDir::Files, QDir::Name);
}

} // namespace

// A Star printer driven by the Star types of three receipt libraries from npm (make npm-deps puts them into
// build-npm/): each client's job printed by quorvane-printer --command-set star.
class TestPrinterStar : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void eachClientsJobPrintsAsItMeantIt_data();
    void eachClientsJobPrintsAsItMeantIt();
    void aRasterJobPrintsItsPictureDotForDot();
    void theStatusARasterJobAsksForTellsTheFault_data();
    void theStatusARasterJobAsksForTellsTheFault();
    void anEscPosJobIsNamedCommandByCommand();
    void theControlChannelAndTheTimelineDriveAStarPrinter();
};

void TestPrinterStar::initTestCase()
{
    for (const char* package :
         {"@point-of-sale/receipt-printer-encoder", "node-thermal-printer", "receiptline"})
        QVERIFY2(QFile::exists(QStringLiteral(QV_NPM_DIR "/node_modules/%1/package.json").arg(package)),
                 qPrintable(QStringLiteral("the npm package %1 is missing: make npm-deps").arg(package)));
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty(),
             "node (Debian package nodejs) is not installed");
}

void TestPrinterStar::eachClientsJobPrintsAsItMeantIt_data()
{
    QTest::addColumn<QString>("client");
    QTest::addColumn<int>("columns");
    QTest::addColumn<QStringList>("symbols");
    QTest::addColumn<QString>("malformed");
    const QStringList both = {"EAN-13:4006381333931", "QR-Code:https://example.com/star"};
    for (int columns : {32, 42, 48}) {
        const auto row = [columns](const char* client, const QStringList& symbols,
                                   const char* malformed = "") {
            QTest::addRow("%s %d", client, columns)
                << QString::fromLatin1(client) << columns << symbols << QString::fromLatin1(malformed);
        };
        row("star-prnt", both);
        row("star-line", both);
        row("starsbcs", both);
        row("starlinesbcs", both);
        // This library's Star QR code leaves out the command that stores the data: no code, and the log says
        // why.
        row("node-thermal-printer", {"EAN-13:4006381333931"}, "malformed ESC GS y P (no QR code data stored");
    }
}

void TestPrinterStar::eachClientsJobPrintsAsItMeantIt()
{
    QFETCH(QString, client);
    QFETCH(int, columns);
    QFETCH(QStringList, symbols);
    QFETCH(QString, malformed);
    const QByteArray job = clientJob(client, columns);
    QVERIFY2(job.size() > 50, "the client wrote no job");

    // The model of the client's width: 32 columns on 58 mm paper, 42 on the 180 dpi head, 48 on 80 mm.
    const QStringList model = columns == 32   ? QStringList{"--model", "star-58mm"}
                              : columns == 42 ? QStringList{"--model", "80mm-180dpi", "--command-set", "star"}
                                              : QStringList{"--model", "star-80mm"};
    QTemporaryDir dir;
    // What the client sent malformed fails the run.
    QCOMPARE(printJob(job, model + QStringList{"--fail-on", "unknown"}, dir.path()),
             malformed.isEmpty() ? 0 : 1);

    // One cut, one receipt, on the model's paper.
    QCOMPARE(receiptsIn(dir.path()), QStringList({"receipt-001.png"}));
    QCOMPARE(QImage(dir.filePath(QStringLiteral("receipt-001.png"))).width(), columns == 32   ? 464
                                                                              : columns == 42 ? 568
                                                                                              : 640);
    const QStringList log = Simulator::lines(dir.filePath(QStringLiteral("receipt-001.log")));
    // The text runs as sent, whatever the client put around it to align it.
    QStringList printed;
    for (const QString& line : printedLines(log))
        printed << line.trimmed();
    QCOMPARE(printed.mid(0, 3), QStringList({"Quorvane Star", "Total 12.50", "Thank you"}));
    // Every command known: nothing unknown, nothing malformed but what the client sent malformed.
    QStringList faults;
    for (const QString& line : log)
        if (line.startsWith(QStringLiteral("unknown")) || line.startsWith(QStringLiteral("malformed")) ||
            line.startsWith(QStringLiteral("truncated")))
            faults << line;
    if (malformed.isEmpty())
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
    else
        QVERIFY2(faults.size() == 1 && faults[0].startsWith(malformed),
                 qPrintable(faults.join(QLatin1Char('\n'))));
    QCOMPARE(symbolsOn(dir.filePath(QStringLiteral("receipt-001.png"))), symbols);
}

void TestPrinterStar::aRasterJobPrintsItsPictureDotForDot()
{
    // receiptline's graphic type sends the whole receipt in raster mode; its picture, a 64-dot square with a
    // 16-dot hole in the middle, is printed row by row where the job places it.
    const QByteArray job = clientJob(QStringLiteral("stargraphic"), 48, {QStringLiteral("picture")});
    QVERIFY2(job.contains("\x1b*rA") && job.contains("\x1b*rB"), "the client wrote no raster job");
    QTemporaryDir dir;
    QCOMPARE(printJob(job, {QStringLiteral("--model"), QStringLiteral("star-80mm")}, dir.path()), 0);
    QCOMPARE(receiptsIn(dir.path()), QStringList({"receipt-001.png"}));
    const QStringList log = Simulator::lines(dir.filePath(QStringLiteral("receipt-001.log")));
    QCOMPARE(log.filter(QStringLiteral("(raster image")).size(), 64);
    QVERIFY2(log.filter(QStringLiteral("unknown")).isEmpty(), qPrintable(log.join(QLatin1Char('\n'))));
    // The black dots: one 64 x 64 square less its 16 x 16 middle, wherever it stands.
    const QImage paper =
        QImage(dir.filePath(QStringLiteral("receipt-001.png"))).convertToFormat(QImage::Format_Grayscale8);
    QRect ink;
    int black = 0;
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (paper.constScanLine(y)[x] < 128) {
                ++black;
                ink |= QRect(x, y, 1, 1);
            }
    QCOMPARE(ink.size(), QSize(64, 64));
    QCOMPARE(black, 64 * 64 - 16 * 16);
    QCOMPARE(paper.constScanLine(ink.top() + 32)[ink.left() + 32], uchar(255));
}

void TestPrinterStar::theStatusARasterJobAsksForTellsTheFault_data()
{
    // The raster job ends with ESC ACK SOH; the answer is Star's automatic status, read as its clients
    // read it: (b0 & 0x91) == 0x01 marks it, cover open b2 & 0x20, errors in b3 and b4, paper in b5.
    QTest::addColumn<QString>("fault");
    QTest::addColumn<int>("byte");
    QTest::addColumn<int>("mask");
    QTest::newRow("online") << QString() << 2 << 0x00;
    QTest::newRow("cover open") << QStringLiteral("cover-open") << 2 << 0x20;
    QTest::newRow("offline") << QStringLiteral("offline") << 2 << 0x08;
    QTest::newRow("cutter error") << QStringLiteral("cutter-error") << 3 << 0x08;
    QTest::newRow("recoverable error") << QStringLiteral("recoverable-error") << 4 << 0x20;
    QTest::newRow("paper near end") << QStringLiteral("paper-near-end") << 5 << 0x04;
    QTest::newRow("paper end") << QStringLiteral("paper-end") << 5 << 0x08;
}

void TestPrinterStar::theStatusARasterJobAsksForTellsTheFault()
{
    QFETCH(QString, fault);
    QFETCH(int, byte);
    QFETCH(int, mask);
    const QByteArray job = clientJob(QStringLiteral("stargraphic"), 48);
    QVERIFY2(job.endsWith("\x1b\x06\x01"), "the client's job does not ask for the status");
    QTemporaryDir dir;
    Simulator sim(dir.path());
    QStringList more = {QStringLiteral("--command-set"), QStringLiteral("star")};
    if (!fault.isEmpty())
        more << QStringLiteral("--fault") << fault;
    const QString url = sim.start(QStringLiteral("--tcp"), QStringLiteral("0"), more);
    QVERIFY2(url.startsWith(QStringLiteral("tcp://")), qPrintable(url));
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send(job));
    const QByteArray status = client.read(9, 5000);
    QCOMPARE(status.size(), 9);
    QCOMPARE(status.at(0) & 0x91, 0x01);
    QCOMPARE(((status.at(0) >> 1) & 0x07) | ((status.at(0) >> 2) & 0x08), 9);
    // The fault's bit and no other fault's: b2 holds off-line too whenever printing is stopped.
    const bool stops = !fault.isEmpty() && fault != QLatin1String("paper-near-end");
    for (int i = 2; i <= 5; ++i) {
        int expected = i == byte ? mask : 0;
        if (i == 2 && stops)
            expected |= 0x08;
        QCOMPARE(static_cast<unsigned char>(status.at(i)), static_cast<unsigned char>(expected));
    }
    client.close();
    QVERIFY(sim.terminate());
}

void TestPrinterStar::anEscPosJobIsNamedCommandByCommand()
{
    // The field's most common Star failure: an ESC/POS job sent to a printer in Star mode. Every ESC/POS
    // command is named as such, the run fails --fail-on unknown, and none is drawn: no bar code comes out.
    QProcess encoder;
    encoder.start(
        QStandardPaths::findExecutable(QStringLiteral("node")),
        {QStringLiteral(QV_SOURCE_DIR "/src/printer/tests/encoderjob.mjs"), QStringLiteral(QV_NPM_DIR)});
    QVERIFY(encoder.waitForFinished(30000));
    const QByteArray job = encoder.readAllStandardOutput();
    QVERIFY(job.size() > 100);
    QTemporaryDir dir;
    QCOMPARE(printJob(job, {"--model", "star-80mm", "--fail-on", "unknown"}, dir.path()), 1);
    const QStringList log = Simulator::lines(dir.filePath(QStringLiteral("receipt-001.log")));
    const QStringList named = log.filter(QStringLiteral("this printer speaks Star"));
    QVERIFY2(named.size() >= 10, qPrintable(log.join(QLatin1Char('\n'))));
    QVERIFY2(named.contains(
                 QStringLiteral("unknown 1D 56 00 (GS V 00: an ESC/POS cut; this printer speaks Star)")),
             qPrintable(named.join('\n')));
    QVERIFY2(!named.filter(QStringLiteral("an ESC/POS bar code")).isEmpty(), qPrintable(named.join('\n')));
    QVERIFY2(!named.filter(QStringLiteral("an ESC/POS 2D code")).isEmpty(), qPrintable(named.join('\n')));
    const QString png = dir.filePath(QStringLiteral("receipt-001.png"));
    QVERIFY(QFile::exists(png));
    QCOMPARE(symbolsOn(png), QStringList());
}

void TestPrinterStar::theControlChannelAndTheTimelineDriveAStarPrinter()
{
    // Faults from the control channel and from the timeline stop a Star printer, hold what it receives and
    // reach its client as Star's automatic status, as they do an ESC/POS printer's.
    QTemporaryDir dir;
    Simulator sim(dir.path());
    const QString url = sim.start(
        QStringLiteral("--tcp"), QStringLiteral("0"),
        {QStringLiteral("--model"), QStringLiteral("star-80mm"), QStringLiteral("--control"),
         QStringLiteral("-"), QStringLiteral("--fault"), QStringLiteral("after 1 receipts paper-near-end")});
    const auto command = [&sim](const QByteArray& line) {
        sim.process().write(line + '\n');
        while (!sim.process().canReadLine() && sim.process().waitForReadyRead(5000)) {
        }
        return QString::fromUtf8(sim.process().readLine()).trimmed();
    };
    const auto block = [](int b2, int b5) {
        QByteArray b("\x23\x86\0\0\0\0\0\0\0", 9);
        b[2] = static_cast<char>(b2);
        b[5] = static_cast<char>(b5);
        return b;
    };
    Client client(url);
    QVERIFY(client.ok());
    QVERIFY(client.send("\x1b\x1e\x61\x01"));
    QCOMPARE(client.read(9, 5000), block(0, 0));
    QCOMPARE(command("set cover-open"), QStringLiteral("ok: cover-open set"));
    QCOMPARE(client.read(9, 5000), block(0x28, 0));
    QVERIFY(client.send(QByteArray("HELD\n\x1b\x64\x00", 8)));
    // Held once read: asked again until the printer has read them.
    QTRY_COMPARE_WITH_TIMEOUT(command("status"),
                              QStringLiteral("cover-open; 0 receipts, 12 bytes received, 3 commands held"),
                              5000);
    // Cleared: the held receipt prints and is cut, and the timeline's fault follows the first receipt.
    QCOMPARE(command("clear cover-open"), QStringLiteral("ok: cover-open cleared"));
    QCOMPARE(client.read(9, 5000), block(0, 0));
    QCOMPARE(client.read(9, 5000), block(0, 0x04));
    client.close();
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(sim.file(1, "log")), 5000);
    QVERIFY(sim.terminate());
    const QStringList log = sim.log(1);
    QVERIFY2(log.contains(QStringLiteral("[printing again: 3 commands held]")) &&
                 log.contains(QStringLiteral("TEXT \"HELD\"")) &&
                 log.last() == QStringLiteral("ESC d 00 (full cut)"),
             qPrintable(log.join(QLatin1Char('\n'))));
}

QTEST_GUILESS_MAIN(TestPrinterStar)
#include "tst_printerstar.moc"
