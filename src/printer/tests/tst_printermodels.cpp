// printer
#include "printer/paper/tests/qrreader.h"

// Qt
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// std
#include <climits>

using qv::printer::test::readQr;

namespace
{

struct Run {
    int exitCode = -1;
    QString err;
    QString out;
    QStringList log; // receipt-001.log
    QImage paper;    // receipt-001.png
};

// quorvane-printer headless on the job, with these options, in a folder of its own.
Run printJob(const QByteArray& job, const QStringList& options)
{
    Run run;
    QTemporaryDir dir;
    QProcess printer;
    printer.start(QStringLiteral(QV_PRINTER_BINARY),
                  QStringList{QStringLiteral("--headless"), QStringLiteral("--out"), dir.path(),
                              QStringLiteral("--input"), QStringLiteral("-")} +
                      options);
    if (!printer.waitForStarted(10000))
        return run;
    printer.write(job);
    printer.closeWriteChannel();
    if (!printer.waitForFinished(30000))
        return run;
    run.exitCode = printer.exitCode();
    run.err = QString::fromLocal8Bit(printer.readAllStandardError());
    run.out = QString::fromLocal8Bit(printer.readAllStandardOutput());
    QFile log(dir.filePath(QStringLiteral("receipt-001.log")));
    if (log.open(QIODevice::ReadOnly))
        run.log = QString::fromUtf8(log.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    run.paper = QImage(dir.filePath(QStringLiteral("receipt-001.png")));
    return run;
}

// The program with only these options (no job): its exit code, and what it printed on both channels.
std::pair<int, QString> answer(const QStringList& options)
{
    QProcess printer;
    printer.start(QStringLiteral(QV_PRINTER_BINARY), options);
    if (!printer.waitForFinished(10000))
        return {-1, QString()};
    return {printer.exitCode(),
            QString::fromLocal8Bit(printer.readAllStandardOutput() + printer.readAllStandardError())};
}

// The leftmost and rightmost black column of the rows [top, bottom] (-1, -1 when blank).
std::pair<int, int> inkColumns(const QImage& paper, int top, int bottom)
{
    int left = INT_MAX, right = -1;
    for (int y = top; y <= bottom && y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    return right < 0 ? std::pair(-1, -1) : std::pair(left, right);
}

// The first row with ink at or below `from`.
int firstInkRow(const QImage& paper, int from = 0)
{
    for (int y = from; y < paper.height(); ++y)
        if (inkColumns(paper, y, y).second >= 0)
            return y;
    return -1;
}

// GS v 0: an image `dots` wide and 8 rows high, every dot black, then a line feed and a cut.
QByteArray solidRaster(int dots)
{
    const int bytes = dots / 8;
    return QByteArray("\x1b\x40\x1d\x76\x30\x00", 6) + char(bytes & 0xFF) + char(bytes >> 8) + '\x08' + '\0' +
           QByteArray(bytes * 8, '\xff') + "\x0a\x1d\x56\x00";
}

// The program `script` of this folder run by node with the npm folder and `arguments`: what it writes.
QByteArray clientJob(const char* script, const QStringList& arguments)
{
    const QString npm = QStringLiteral(QV_NPM_DIR);
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    if (node.isEmpty())
        return QByteArray();
    QProcess client;
    client.start(
        node, QStringList{QStringLiteral(QV_SOURCE_DIR "/src/printer/tests/") + QLatin1String(script), npm} +
                  arguments);
    if (!client.waitForFinished(30000) || client.exitCode() != 0)
        return QByteArray();
    return client.readAllStandardOutput();
}

// Whether the npm package is where make npm-deps puts it.
bool installed(const char* package)
{
    return QFile::exists(
        QStringLiteral(QV_NPM_DIR "/node_modules/%1/package.json").arg(QLatin1String(package)));
}

} // namespace

// quorvane-printer as a set of printers: --model, --list-models, --paper-dots, --fail-on.
class TestPrinterModels : public QObject
{
    Q_OBJECT
private slots:
    void aClientsJobPrintsToEachModelsWidth_data();
    void aClientsJobPrintsToEachModelsWidth();
    void theModelsAreListed();
    void badOptionsAreRefused_data();
    void badOptionsAreRefused();
    void failOnSaysWhatThePaperLost_data();
    void failOnSaysWhatThePaperLost();
    void theGenericModelTakesTheClonesQrCode();
};

void TestPrinterModels::aClientsJobPrintsToEachModelsWidth_data()
{
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("client"); // the encoder library's printer model
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("head");
    QTest::newRow("80mm, 48 columns") << "80mm"
                                      << "epson-tm-m30iii" << 640 << 576;
    QTest::newRow("80mm-180dpi, 42 columns") << "80mm-180dpi"
                                             << "epson-tm-t88v" << 568 << 512;
    QTest::newRow("58mm, 32 columns") << "58mm"
                                      << "epson-tm-p20ii" << 464 << 384;
    // A job for a wider printer wraps at the narrower head and loses nothing.
    QTest::newRow("58mm, a 48-column job") << "58mm"
                                           << "epson-tm-m30iii" << 464 << 384;
    QTest::newRow("a 300-dot head, a 32-column job") << "--paper-dots=300"
                                                     << "epson-tm-p20ii" << 364 << 300;
}

void TestPrinterModels::aClientsJobPrintsToEachModelsWidth()
{
    QFETCH(QString, model);
    QFETCH(QString, client);
    QFETCH(int, paper);
    QFETCH(int, head);
    QVERIFY2(installed("@point-of-sale/receipt-printer-encoder"),
             "the npm package @point-of-sale/receipt-printer-encoder is missing: make npm-deps");
    QVERIFY2(!QStandardPaths::findExecutable(QStringLiteral("node")).isEmpty(),
             "node (Debian package nodejs) is not installed");
    const QByteArray job = clientJob("modeljob.mjs", {client});
    QVERIFY(job.size() > 40);

    const QStringList chosen = model.startsWith(QLatin1String("--"))
                                   ? QStringList{model}
                                   : QStringList{QStringLiteral("--model"), model};
    const Run run =
        printJob(job, chosen + QStringList{QStringLiteral("--fail-on"), QStringLiteral("clipped,unknown")});
    QVERIFY2(run.exitCode == 0, qPrintable(run.err + run.log.join(QLatin1Char('\n'))));
    QCOMPARE(run.paper.width(), paper);
    // The rule is a line of box-drawing characters the client made as wide as its paper: on the model it
    // was made for it runs from the head's first dot to its last, and nothing is printed outside the head.
    const int margin = (paper - head) / 2;
    const int top = firstInkRow(run.paper);
    QVERIFY(top >= 0);
    const auto [left, right] = inkColumns(run.paper, top, top + 23);
    QCOMPARE(left, margin);
    QVERIFY2(right >= margin + head - 12 && right < margin + head, qPrintable(QString::number(right)));
    const auto [allLeft, allRight] = inkColumns(run.paper, 0, run.paper.height() - 1);
    QVERIFY(allLeft >= margin && allRight < margin + head);
    QVERIFY(!run.log.join(QLatin1Char('\n')).contains(QStringLiteral("clipped")));
}

void TestPrinterModels::theModelsAreListed()
{
    const auto [code, text] = answer({QStringLiteral("--list-models")});
    QCOMPARE(code, 0);
    const QStringList lines = text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(lines.size(), 6);
    QVERIFY(lines[0].startsWith(QLatin1String("80mm ")) &&
            lines[0].contains(QLatin1String("576 dots, 48 columns")));
    QVERIFY(lines[1].startsWith(QLatin1String("80mm-180dpi ")) &&
            lines[1].contains(QLatin1String("512 dots, 42 columns, 180 dpi")));
    QVERIFY(lines[2].startsWith(QLatin1String("58mm ")) &&
            lines[2].contains(QLatin1String("384 dots, 32 columns")));
    QVERIFY(lines[3].startsWith(QLatin1String("80mm-generic ")));
    QVERIFY(lines[4].startsWith(QLatin1String("star-80mm ")) &&
            lines[4].contains(QLatin1String("48 columns")) && lines[4].contains(QLatin1String("Star")));
    QVERIFY(lines[5].startsWith(QLatin1String("star-58mm ")) &&
            lines[5].contains(QLatin1String("32 columns")) && lines[5].contains(QLatin1String("Star")));
    // Each model's commands: the generic one knows the clones' QR code, the strict one does not.
    const auto [strictCode, strict] = answer({QStringLiteral("--list-commands")});
    const auto [genericCode, generic] = answer(
        {QStringLiteral("--list-commands"), QStringLiteral("--model"), QStringLiteral("80mm-generic")});
    QCOMPARE(strictCode, 0);
    QCOMPARE(genericCode, 0);
    QVERIFY(!strict.contains(QLatin1String("ESC Z m n k")));
    QVERIFY(generic.contains(QLatin1String("ESC Z m n k")) && generic.contains(QLatin1String("GS Z n")));
    QVERIFY(generic.contains(QLatin1String("GS v 0")));
}

void TestPrinterModels::badOptionsAreRefused_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QString>("message");
    QTest::newRow("no such model")
        << QStringList{"--model", "57mm"}
        << "--model is one of 80mm, 80mm-180dpi, 58mm, 80mm-generic, star-80mm, star-58mm, not 57mm";
    QTest::newRow("a head too narrow")
        << QStringList{"--paper-dots", "10"} << "--paper-dots takes a head of 64 to 2400 dots, not 10";
    QTest::newRow("a head that is no number")
        << QStringList{"--paper-dots", "wide"} << "--paper-dots takes a head of 64 to 2400 dots, not wide";
    QTest::newRow("no such loss") << QStringList{"--fail-on", "clipped,smudged"}
                                  << "--fail-on takes clipped, unknown or both, not smudged";
}

void TestPrinterModels::badOptionsAreRefused()
{
    QFETCH(QStringList, options);
    QFETCH(QString, message);
    const auto [code, text] = answer(options + QStringList{"--headless", "--out", QDir::tempPath()});
    QCOMPARE(code, 2);
    QVERIFY2(text.contains(message), qPrintable(text));
}

void TestPrinterModels::failOnSaysWhatThePaperLost_data()
{
    QTest::addColumn<QStringList>("options");
    QTest::addColumn<QByteArray>("job");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("logLine"); // empty: no line of the log says clipped
    const QByteArray raster = solidRaster(576);
    const QString clipped = "GS v 0 00 48 00 08 00 (raster image 576 x 8 dots) [clipped: raster 576 dots "
                            "wide on a 384-dot head, 192 "
                            "dots lost]";
    QTest::newRow("58mm, fail on clipped")
        << QStringList{"--model", "58mm", "--fail-on", "clipped"} << raster << 1 << clipped;
    QTest::newRow("58mm, fail on both")
        << QStringList{"--model", "58mm", "--fail-on", "clipped,unknown"} << raster << 1 << clipped;
    QTest::newRow("58mm, fail on unknown only")
        << QStringList{"--model", "58mm", "--fail-on", "unknown"} << raster << 0 << clipped;
    QTest::newRow("58mm, said but not failed") << QStringList{"--model", "58mm"} << raster << 0 << clipped;
    QTest::newRow("80mm, fail on clipped") << QStringList{"--fail-on", "clipped"} << raster << 0 << QString();
    QTest::newRow("80mm, an unknown command")
        << QStringList{"--fail-on", "unknown"} << QByteArray("\x1b\x40\x1b\x5a\x0a", 5) << 1 << QString();
    QTest::newRow("80mm, an unknown command, fail on clipped")
        << QStringList{"--fail-on", "clipped"} << QByteArray("\x1b\x40\x1b\x5a\x0a", 5) << 0 << QString();
}

void TestPrinterModels::failOnSaysWhatThePaperLost()
{
    QFETCH(QStringList, options);
    QFETCH(QByteArray, job);
    QFETCH(int, exitCode);
    QFETCH(QString, logLine);
    const Run run = printJob(job, options);
    QCOMPARE(run.exitCode, exitCode);
    const QString log = run.log.join(QLatin1Char('\n')) + run.err;
    if (logLine.isEmpty())
        QVERIFY2(!log.contains(QLatin1String("clipped:")), qPrintable(log));
    else
        QVERIFY2(run.log.contains(logLine) &&
                     run.log.contains(QLatin1String("[summary: 1 clipped, 0 unknown]")),
                 qPrintable(log));
    // With --fail-on, stderr gives the count the exit status stands on.
    if (options.contains(QLatin1String("--fail-on")))
        QVERIFY2(run.err.contains(
                     QRegularExpression(QStringLiteral("--fail-on: \\d+ clipped, \\d+ unknown commands"))),
                 qPrintable(run.err));
}

void TestPrinterModels::theGenericModelTakesTheClonesQrCode()
{
    // The client: the npm ESC/POS library that sends the clones' command for a QR code.
    QVERIFY2(installed("escpos"), "the npm package escpos is missing: make npm-deps");
    const QString url = QStringLiteral("https://quorvane.example/r/42");
    const QByteArray job = clientJob("clonejob.mjs", {url});
    QVERIFY(job.startsWith("\x1d\x5a\x02\x1b\x5a"));
    const Run generic = printJob(job, {"--model", "80mm-generic", "--fail-on", "unknown"});
    QCOMPARE(generic.exitCode, 0);
    QCOMPARE(readQr(generic.paper), url);
    // The strict printer refuses it as it always did: unknown commands, no code on the paper.
    const Run strict = printJob(job, {"--fail-on", "unknown"});
    QCOMPARE(strict.exitCode, 1);
    QVERIFY(strict.log.contains(QLatin1String("unknown 1D 5A")));
    QCOMPARE(strict.paper.isNull() ? QStringLiteral("nothing read") : readQr(strict.paper),
             QStringLiteral("nothing read"));
}

QTEST_GUILESS_MAIN(TestPrinterModels)
#include "tst_printermodels.moc"
