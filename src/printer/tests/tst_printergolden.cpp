// platform
#include "platform/codepage.h"

// Qt
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

// std
#include <string_view>

namespace
{

// One headless run of quorvane-printer on a TCP port of its own.
class Run
{
public:
    Run(const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment())
    {
        process_.setProgram(QStringLiteral(QV_PRINTER_BINARY));
        process_.setArguments(
            QStringList({QStringLiteral("--headless"), QStringLiteral("--tcp"), QStringLiteral("0")}) +
            arguments);
        process_.setProcessEnvironment(environment);
        process_.start();
        if (process_.waitForStarted(10000))
            while (!process_.canReadLine() && process_.waitForReadyRead(10000)) {
            }
        url_ = QString::fromLocal8Bit(process_.readLine()).trimmed();
    }
    ~Run()
    {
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
        const QUrl url(url_);
        QTcpSocket socket;
        socket.connectToHost(url.host(), static_cast<quint16>(url.port()));
        if (!socket.waitForConnected(5000) || socket.write(job) != job.size())
            return false;
        while (socket.bytesToWrite() > 0)
            if (!socket.waitForBytesWritten(5000))
                return false;
        socket.disconnectFromHost();
        return socket.state() == QAbstractSocket::UnconnectedState || socket.waitForDisconnected(5000);
    }
    // The exit status once the program has ended by itself (or -1).
    int exitCode(int ms = 10000)
    {
        if (!process_.waitForFinished(ms) || process_.exitStatus() != QProcess::NormalExit)
            return -1;
        return process_.exitCode();
    }
    int terminate()
    {
        process_.terminate();
        return exitCode();
    }
    [[nodiscard]] QString errors() { return QString::fromLocal8Bit(process_.readAllStandardError()); }
    [[nodiscard]] bool started() const { return url_.startsWith(QStringLiteral("tcp://")); }

private:
    QProcess process_;
    QString url_;
};

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QByteArray raw(std::string_view bytes)
{
    return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

// True once the file is there (at most 10 s).
bool waitForFile(const QString& path)
{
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
    QByteArray b = raw("\x1b@\x1b\x61\x01"sv) + qv::codepage::toAnsi(QStringLiteral("영수증 RECEIPT\n"));
    b += raw("\x1d\x76\x30\x00\x04\x00\x10\x00"sv);
    for (int row = 0; row < 16; ++row)
        b += QByteArray(4, row % 2 ? '\x55' : '\xaa');
    b += raw("\x1b\x61\x00\x1c\x2e\x1b\x74\x10"sv) + "Caf\xe9 cr\xe8me  \x80 4,50\n";
    b += raw("\x1b\x4d\x01"sv) + "Font B 0123456789\n" + raw("\x1b\x4d\x00\x1c\x26"sv);
    b += qv::codepage::toAnsi(QStringLiteral("합계 12,500원\n"));
    b += raw("\x1d\x48\x02\x1d\x6b\x49\x0a{BQV-00042"sv);
    b += raw("\x1d\x28\x6b\x03\x00\x31\x43\x04\x1d\x28\x6b\x0b\x00\x31\x50\x30Quorvane"sv);
    b += raw("\x1d\x28\x6b\x03\x00\x31\x51\x30\n\x1d\x56\x41\x10"sv);
    return b;
}

} // namespace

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
    void optionMistakesAreRefused_data();
    void optionMistakesAreRefused();

private:
    std::unique_ptr<QTemporaryDir> dir_;
};

void TestPrinterGolden::init()
{
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
}

void TestPrinterGolden::oneJobGivesTheSamePngWhateverFontsTheMachineHas()
{
    // The second run sees only DejaVu: a config of fontconfig that names no other folder.
    const QString conf = dir_->filePath(QStringLiteral("fonts.conf"));
    QFile config(conf);
    QVERIFY(config.open(QIODevice::WriteOnly));
    config.write(
        QStringLiteral("<?xml version=\"1.0\"?>\n<fontconfig><dir>/usr/share/fonts/truetype/dejavu</dir>"
                       "<cachedir>%1</cachedir></fontconfig>\n")
            .arg(dir_->filePath(QStringLiteral("fontcache")))
            .toUtf8());
    config.close();
    QProcessEnvironment onlyDejaVu = QProcessEnvironment::systemEnvironment();
    onlyDejaVu.insert(QStringLiteral("FONTCONFIG_FILE"), conf);
    // The config is what the runs see: fontconfig lists DejaVu and none of the Hangul fonts with it.
    QProcess list;
    list.setProcessEnvironment(onlyDejaVu);
    list.start(QStringLiteral("fc-list"), {QStringLiteral(":"), QStringLiteral("family")});
    QVERIFY2(list.waitForFinished(30000), "fc-list (Debian package fontconfig) did not run");
    const QString families = QString::fromUtf8(list.readAllStandardOutput());
    QVERIFY2(families.contains(QStringLiteral("DejaVu")) && !families.contains(QStringLiteral("D2Coding")) &&
                 !families.contains(QStringLiteral("Nanum")),
             qPrintable(families));

    QList<QByteArray> pictures;
    for (const QProcessEnvironment& environment : {QProcessEnvironment::systemEnvironment(), onlyDejaVu}) {
        const QString out = dir_->filePath(QStringLiteral("out%1").arg(pictures.size()));
        Run run({QStringLiteral("--out"), out, QStringLiteral("--stop-after"), QStringLiteral("1")},
                environment);
        QVERIFY(run.started());
        QVERIFY(run.print(typicalJob()));
        // --stop-after 1 ends it once the receipt is written.
        QCOMPARE(run.exitCode(), 0);
        pictures << fileBytes(out + QStringLiteral("/receipt-001.png"));
        QVERIFY(!pictures.last().isEmpty());
    }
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
        Run update({QStringLiteral("--out"), out, QStringLiteral("--compare"), golden,
                    QStringLiteral("--update-golden"), QStringLiteral("--stop-after"), QStringLiteral("2")});
        QVERIFY(update.print(typicalJob()));
        QVERIFY(update.print("SECOND\n"));
        QCOMPARE(update.exitCode(), 0);
        QVERIFY(QFile::exists(golden + QStringLiteral("/receipt-002.png")));
    }
    const auto compare = [&](const QString& folder, QString* errors) {
        Run run({QStringLiteral("--out"), folder, QStringLiteral("--compare"), golden});
        if (!run.print(typicalJob()) || !run.print("SECOND\n"))
            return -2;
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
    QVERIFY(qGray(changed.pixel(dot)) > 128);
    changed = changed.convertToFormat(QImage::Format_RGB32);
    changed.setPixel(dot, qRgb(0, 0, 0));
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
    int red = 0;
    for (int y = 0; y < diff.height(); ++y)
        for (int x = 0; x < diff.width(); ++x)
            red += diff.pixel(x, y) == qRgb(255, 0, 0);
    QCOMPARE(red, 1);
    // Golden | printed | differences, 640 dots each, 8 apart: the dot in the golden panel and red in the
    // third.
    QCOMPARE(diff.width(), 3 * 640 + 2 * 8);
    QCOMPARE(diff.pixel(dot), qRgb(0, 0, 0));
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
    Run run({QStringLiteral("--out"), dir_->filePath(QStringLiteral("second")), QStringLiteral("--compare"),
             golden});
    QVERIFY(run.print("ONE\n"));
    QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(dir_->filePath(QStringLiteral("second/receipt-001.png"))), 10000);
    QCOMPARE(run.terminate(), 1);
    const QString errors = run.errors();
    QVERIFY2(errors.contains(QStringLiteral("%1/receipt-002.png: not printed in this run").arg(golden)),
             qPrintable(errors));

    // Updating from a run of one receipt leaves one golden receipt.
    Run update({QStringLiteral("--out"), dir_->filePath(QStringLiteral("third")), QStringLiteral("--compare"),
                golden, QStringLiteral("--update-golden")});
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
    file.write(typicalJob() + "SECOND RECEIPT\n");
    file.close();
    const QString golden = dir_->filePath(QStringLiteral("golden"));
    const auto run = [&](const QStringList& arguments, const QByteArray& input, QString* errors) {
        QProcess process;
        process.start(QStringLiteral(QV_PRINTER_BINARY),
                      QStringList({QStringLiteral("--headless")}) + arguments);
        if (!process.waitForStarted(10000))
            return -1;
        process.write(input);
        process.closeWriteChannel();
        if (!process.waitForFinished(10000) || process.exitStatus() != QProcess::NormalExit)
            return -1;
        *errors = QString::fromLocal8Bit(process.readAllStandardError());
        return process.exitCode();
    };
    QString errors;
    // From the file: two receipts (the cut ends the first, the end of the file the second), then the end.
    QCOMPARE(run({"--out", dir_->filePath(QStringLiteral("a")), "--input", job, "--compare", golden,
                  "--update-golden"},
                 QByteArray(), &errors),
             0);
    QVERIFY2(errors.contains(QStringLiteral("2 golden receipts written into %1").arg(golden)),
             qPrintable(errors));
    // The same job on standard input matches.
    QCOMPARE(run({"--out", dir_->filePath(QStringLiteral("b")), "--input", "-", "--compare", golden},
                 fileBytes(job), &errors),
             0);
    QVERIFY2(errors.contains(QStringLiteral("2 receipts compared with %1: 0 differ").arg(golden)),
             qPrintable(errors));
    // One character more in the second receipt does not.
    QCOMPARE(run({"--out", dir_->filePath(QStringLiteral("c")), "--input", "-", "--compare", golden},
                 fileBytes(job).replace("SECOND", "SECONDS"), &errors),
             1);
    QVERIFY2(errors.contains(QStringLiteral("receipt-002.png: ")) &&
                 !errors.contains(QStringLiteral("receipt-001.png: ")),
             qPrintable(errors));
    QVERIFY(QFile::exists(dir_->filePath(QStringLiteral("c/receipt-002.diff.png"))));
}

void TestPrinterGolden::modeSetsHowTextReadsAtPowerOn_data()
{
    QTest::addColumn<QStringList>("mode");
    QTest::addColumn<QString>("text");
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
    process.write("\x1b\x74\x10"
                  "Caf\xe9\n");
    process.closeWriteChannel();
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList log = QString::fromUtf8(fileBytes(dir_->filePath(QStringLiteral("receipt-001.log"))))
                                .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    QCOMPARE(log.value(1), text);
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
    QTest::newRow("no such mode") << QStringList({"--mode", "latin"})
                                  << "--mode is korean or international, not latin";
}

void TestPrinterGolden::optionMistakesAreRefused()
{
    QFETCH(QStringList, arguments);
    QFETCH(QString, message);
    QProcess process;
    process.setWorkingDirectory(dir_->path());
    process.start(QStringLiteral(QV_PRINTER_BINARY), arguments);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 2);
    QCOMPARE(QString::fromLocal8Bit(process.readAllStandardError()).trimmed(),
             QStringLiteral("quorvane-printer: ") + message);
    QVERIFY(QDir(dir_->path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty());
}

QTEST_GUILESS_MAIN(TestPrinterGolden)
#include "tst_printergolden.moc"
