// printer
#include "printer/tests/simulator.h"

// Qt
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

// system
// zxing-cpp 1.4's Result::text() as UTF-8.
#define ZX_USE_UTF8
#include <ZXing/ReadBarcode.h>

using qv::printer::test::printedLines;

// The printer driven by a real client: a receipt encoder library from npm (installed by make npm-deps into
// build-npm/) writes the job, quorvane-printer prints it from standard input.
class TestPrinterClient : public QObject
{
    Q_OBJECT
private slots:
    void aReceiptEncoderLibrarysJobPrintsAsItMeantIt();
};

void TestPrinterClient::aReceiptEncoderLibrarysJobPrintsAsItMeantIt()
{
    const QString npm = QStringLiteral(QV_NPM_DIR);
    QVERIFY2(QFile::exists(
                 npm + QStringLiteral("/node_modules/@point-of-sale/receipt-printer-encoder/package.json")),
             "the npm package @point-of-sale/receipt-printer-encoder is missing: make npm-deps");
    const QString node = QStandardPaths::findExecutable(QStringLiteral("node"));
    QVERIFY2(!node.isEmpty(), "node (Debian package nodejs) is not installed");
    QProcess encoder;
    encoder.start(node, {QStringLiteral(QV_SOURCE_DIR "/src/printer/tests/encoderjob.mjs"), npm});
    QVERIFY(encoder.waitForFinished(30000));
    QCOMPARE(encoder.exitCode(), 0);
    const QByteArray job = encoder.readAllStandardOutput();
    QVERIFY(job.size() > 100);

    QTemporaryDir dir;
    QProcess printer;
    printer.start(QStringLiteral(QV_PRINTER_BINARY),
                  {QStringLiteral("--headless"), QStringLiteral("--out"), dir.path(),
                   QStringLiteral("--input"), QStringLiteral("-")});
    QVERIFY(printer.waitForStarted(10000));
    printer.write(job);
    printer.closeWriteChannel();
    QVERIFY(printer.waitForFinished(10000));
    QCOMPARE(printer.exitCode(), 0);

    QFile logFile(dir.filePath(QStringLiteral("receipt-001.log")));
    QVERIFY(logFile.open(QIODevice::ReadOnly));
    const QStringList log = QString::fromUtf8(logFile.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    // Each text as the library meant it: it chose PC437, PC857 (for the euro), PC866, PC851, PC852, PC850.
    QCOMPARE(printedLines(log), QStringList({"Café crème € 4,50", "Привет, мир", "Ελληνικά",
                                             "Příliš žluťoučký kůň", "Größe Ærø"}));
    // Nothing refused: no remark of "[not printed: ...]", "[table not built in: ...]", "[ignored: ...]".
    static const QRegularExpression refused(QStringLiteral("\\[(not |table not |ignored)"));
    QVERIFY2(!log.join(QLatin1Char('\n')).contains(refused), qPrintable(log.join(QLatin1Char('\n'))));

    // Every symbol reads back: the bar codes with zbarimg, the PDF417 with zxing-cpp.
    const QString png = dir.filePath(QStringLiteral("receipt-001.png"));
    QProcess zbar;
    zbar.start(QStringLiteral("zbarimg"),
               {QStringLiteral("-q"), QStringLiteral("-Supce.enable"), QStringLiteral("-Scodabar.enable"),
                QStringLiteral("-Scode93.enable"), png});
    QVERIFY2(zbar.waitForFinished(30000), "zbarimg (Debian package zbar-tools) did not run");
    QStringList read =
        QString::fromUtf8(zbar.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    read.sort();
    QCOMPARE(read, QStringList({"CODE-93:CODE93", "Codabar:A40156B", "UPC-E:01234565"}));
    const QImage paper = QImage(png).convertToFormat(QImage::Format_Grayscale8);
    ZXing::DecodeHints hints;
    hints.setFormats(ZXing::BarcodeFormat::PDF417);
    const ZXing::Result pdf =
        ZXing::ReadBarcode(ZXing::ImageView(paper.constBits(), paper.width(), paper.height(),
                                            ZXing::ImageFormat::Lum, static_cast<int>(paper.bytesPerLine())),
                           hints);
    QVERIFY(pdf.isValid());
    QCOMPARE(QString::fromStdString(pdf.text()), QStringLiteral("Quorvane PDF417"));
}

QTEST_GUILESS_MAIN(TestPrinterClient)
#include "tst_printerclient.moc"
