// printer
#include "printer/paper/printermodel.h"
#include "printer/paper/receiptprinter.h"
#include "printer/paper/tests/qrreader.h"

// Qt
#include <QTest>

// std
#include <climits>

using qv::printer::PrinterModel;
using qv::printer::Receipt;
using qv::printer::ReceiptPrinter;
using qv::printer::test::readQr;

namespace
{

const PrinterModel& model(const char* name)
{
    const PrinterModel* found = PrinterModel::find(QString::fromLatin1(name));
    Q_ASSERT(found);
    return *found;
}

// The receipts of the bytes on the model; `printer`, when given, is the printer that printed them.
std::vector<Receipt> printOn(const PrinterModel& model, const QByteArray& bytes,
                             ReceiptPrinter* printer = nullptr)
{
    ReceiptPrinter own;
    ReceiptPrinter& p = printer ? *printer : own;
    p.setModel(model);
    (void)p.receive(bytes);
    p.finish();
    return p.takeReceipts();
}

// The columns of the paper with a black dot in rows [top, bottom].
QRect inkBounds(const QImage& paper, int top = 0, int bottom = INT_MAX)
{
    int left = INT_MAX, right = -1, first = INT_MAX, last = -1;
    for (int y = top; y <= std::min(bottom, paper.height() - 1); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) < 128) {
                left = std::min(left, x);
                right = std::max(right, x);
                first = std::min(first, y);
                last = std::max(last, y);
            }
    return right < 0 ? QRect() : QRect(QPoint(left, first), QPoint(right, last));
}

// GS v 0: an image `dots` wide (a multiple of 8) and `rows` high, every dot black.
QByteArray solidRaster(int dots, int rows)
{
    const int bytes = dots / 8;
    return QByteArray("\x1d\x76\x30\x00", 4) + char(bytes & 0xFF) + char(bytes >> 8) + char(rows) + '\0' +
           QByteArray(bytes * rows, '\xff') + '\x0a';
}

// GS Z 2 and ESC Z as the clones' QR code: version 3, level L, module 6, as an npm ESC/POS library sends it.
QByteArray cloneQr(const QByteArray& data, char type = 2, char level = 'L', char module = 6)
{
    return QByteArray("\x1d\x5a", 2) + type + QByteArray("\x1b\x5a\x03", 3) + level + module +
           char(data.size() & 0xFF) + char(data.size() >> 8) + data + '\x0a';
}

// The lines of print: each run of rows with ink, as the rectangle of its ink.
QList<QRect> printedLines(const QImage& paper)
{
    QList<QRect> lines;
    int start = -1;
    for (int y = 0; y <= paper.height(); ++y) {
        const bool ink = y < paper.height() && !inkBounds(paper, y, y).isNull();
        if (ink && start < 0)
            start = y;
        if (!ink && start >= 0) {
            lines << inkBounds(paper, start, y - 1);
            start = -1;
        }
    }
    return lines;
}

QString joined(const QStringList& log)
{
    return log.join(QLatin1Char('\n'));
}

} // namespace

// The printer models: the paper, the head and the command set each model gives the same commands.
class TestPaperModels : public QObject
{
    Q_OBJECT
private slots:
    void theModels_data();
    void theModels();
    void paperMarginsAndAlignmentFollowTheHead_data();
    void paperMarginsAndAlignmentFollowTheHead();
    void aNarrowHeadPrintsTheWideHeadsLeftPart();
    void whatRunsPastTheHeadIsClippedAndCounted_data();
    void whatRunsPastTheHeadIsClippedAndCounted();
    void aStarPositionBeyondTheEdgeIsClipped();
    void aHeadOfAnyWidth();
    void theClonesQrCode_data();
    void theClonesQrCode();
};

void TestPaperModels::theModels_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("paper");
    QTest::addColumn<int>("head");
    QTest::addColumn<int>("columns");
    QTest::addColumn<int>("dpi");
    QTest::newRow("80mm") << "80mm" << 640 << 576 << 48 << 203;
    QTest::newRow("80mm-180dpi") << "80mm-180dpi" << 568 << 512 << 42 << 180;
    QTest::newRow("58mm") << "58mm" << 464 << 384 << 32 << 203;
    QTest::newRow("80mm-generic") << "80mm-generic" << 640 << 576 << 48 << 203;
}

void TestPaperModels::theModels()
{
    QFETCH(QString, name);
    QFETCH(int, paper);
    QFETCH(int, head);
    QFETCH(int, columns);
    QFETCH(int, dpi);
    const PrinterModel* m = PrinterModel::find(name);
    QVERIFY(m);
    QCOMPARE(m->paperDots, paper);
    QCOMPARE(m->headDots, head);
    QCOMPARE(m->columns(), columns);
    QCOMPARE(m->dpi, dpi);
    QVERIFY(
        PrinterModel::list().filter(QRegularExpression(QLatin1Char('^') + name + QLatin1Char(' '))).size() ==
        1);
    // The printer the simulator always was stays the default.
    QCOMPARE(QLatin1String(PrinterModel::standard().name), QLatin1String("80mm"));
    QCOMPARE(ReceiptPrinter().model().headDots, 576);
    QVERIFY(!PrinterModel::find(QStringLiteral("80MM")));
}

void TestPaperModels::paperMarginsAndAlignmentFollowTheHead_data()
{
    QTest::addColumn<QString>("name");
    for (const PrinterModel& m : PrinterModel::all())
        QTest::newRow(m.name) << QString::fromLatin1(m.name);
}

void TestPaperModels::paperMarginsAndAlignmentFollowTheHead()
{
    QFETCH(QString, name);
    const PrinterModel& m = *PrinterModel::find(name);
    const int columns = m.columns();
    // A full line of the model's columns, one more than that (it wraps: its last H is the next line's
    // first), a centred X and a right-aligned X, aligned as the model's language aligns.
    const QByteArray align =
        &m.commandSet() == &qv::printer::CommandSet::star() ? "\x1b\x1d\x61" : "\x1b\x61";
    const QByteArray job = QByteArray(columns, 'H') + '\x0a' + QByteArray(columns + 1, 'H') + '\x0a' + align +
                           "\x01X\x0a" + align + "\x02X\x0a";
    const auto receipts = printOn(m, job);
    QCOMPARE(receipts.size(), size_t(1));
    const QImage& paper = receipts[0].paper;
    QCOMPARE(paper.width(), m.paperDots);
    QVERIFY2(!joined(receipts[0].log).contains(QStringLiteral("clipped")),
             qPrintable(joined(receipts[0].log)));
    const int left = m.sideMargin();
    const int right = left + m.headDots;
    // Nothing outside the head.
    const QRect all = inkBounds(paper);
    QVERIFY2(
        all.left() >= left && all.right() < right,
        qPrintable(
            QStringLiteral("ink %1..%2, head %3..%4").arg(all.left()).arg(all.right()).arg(left).arg(right)));
    const QList<QRect> lines = printedLines(paper);
    QCOMPARE(lines.size(), 5);
    // The full line reaches the last cell; the longer one is two lines, the second a single H at the left.
    QVERIFY(lines[0].left() < left + 12 && lines[0].right() >= right - 12);
    QCOMPARE(lines[1].right(), lines[0].right());
    QVERIFY(lines[2].right() < left + 12);
    // Centred about the head's middle; right-aligned in its last cell.
    QVERIFY(std::abs((lines[3].left() + lines[3].right()) / 2 - (left + right) / 2) <= 6);
    QVERIFY(lines[4].left() >= right - 12 && lines[4].right() < right);
}

void TestPaperModels::aNarrowHeadPrintsTheWideHeadsLeftPart()
{
    // The same job on 58 mm and on 80 mm paper: the 58 mm receipt is 384 dots of print area, dot for dot
    // the left 384 dots of the 80 mm print area, and the 80 mm one has nothing more than a 384-dot picture.
    const QByteArray left = solidRaster(384, 16) + "Quorvane 58\x0a";
    const QByteArray centred = "\x1b\x61\x01" + QByteArray(20, 'W') + '\x0a';
    const auto narrow = printOn(model("58mm"), left + centred);
    const auto wide = printOn(model("80mm"), left + centred);
    QCOMPARE(narrow.size(), size_t(1));
    QCOMPARE(wide.size(), size_t(1));
    const QImage a = narrow[0].paper;
    const QImage b = wide[0].paper;
    QCOMPARE(a.width(), 464);
    QCOMPARE(a.height(), b.height());
    const QRect inkA = inkBounds(a);
    QCOMPARE(inkA.left(), 40);
    QCOMPARE(inkA.right(), 40 + 383);
    // The raster and the left-aligned text are the same dots; the centred line is centred on each head.
    const QList<QRect> linesA = printedLines(a);
    const QList<QRect> linesB = printedLines(b);
    QCOMPARE(linesA.size(), 3);
    QCOMPARE(linesB.size(), 3);
    const int above = linesA[2].top();
    QCOMPARE(linesB[2].top(), above);
    QCOMPARE(a.copy(40, 0, 384, above), b.copy(32, 0, 384, above));
    // (The ink of a W stops short of its cell's last column: the middle of the ink is within a dot or two.)
    QVERIFY(std::abs((linesA[2].left() + linesA[2].right()) / 2 - 40 - 192) <= 2);
    QVERIFY(std::abs((linesB[2].left() + linesB[2].right()) / 2 - 32 - 288) <= 2);
}

void TestPaperModels::whatRunsPastTheHeadIsClippedAndCounted_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("remark"); // empty: nothing lost
    QTest::addColumn<int>("clipped");
    QTest::addColumn<int>("unknown");
    const QByteArray raster576 = solidRaster(576, 8);
    QTest::newRow("576-dot raster on 58mm")
        << "58mm" << raster576 << "[clipped: raster 576 dots wide on a 384-dot head, 192 dots lost]" << 1
        << 0;
    QTest::newRow("576-dot raster on 80mm") << "80mm" << raster576 << QString() << 0 << 0;
    QTest::newRow("576-dot raster on 80mm-180dpi")
        << "80mm-180dpi" << raster576 << "[clipped: raster 576 dots wide on a 512-dot head, 64 dots lost]"
        << 1 << 0;
    QTest::newRow("512-dot raster on 80mm-180dpi")
        << "80mm-180dpi" << solidRaster(512, 8) << QString() << 0 << 0;
    // GS L 100: the print area is what the margin leaves.
    QTest::newRow("a left margin narrows the area")
        << "80mm" << QByteArray("\x1d\x4c\x64\x00", 4) + raster576
        << "[clipped: raster 576 dots wide in a print area of 476 dots, 100 dots lost]" << 1 << 0;
    // ESC * 33 with 400 columns of 24 dots.
    QTest::newRow("bit image on 58mm")
        << "58mm" << QByteArray("\x1b\x2a\x21\x90\x01", 5) + QByteArray(1200, '\x01') + '\x0a'
        << "[clipped: bit image 400 dots wide on a 384-dot head, 16 dots lost]" << 1 << 0;
    // ESC $ 400: beyond the 58 mm head, inside the 80 mm one.
    QTest::newRow("position on 58mm") << "58mm" << QByteArray("\x1b\x24\x90\x01X\x0a", 6)
                                      << "[clipped: position 400 on a 384-dot head, ignored]" << 1 << 0;
    QTest::newRow("position on 80mm")
        << "80mm" << QByteArray("\x1b\x24\x90\x01X\x0a", 6) << QString() << 0 << 0;
    // GS w 2 and CODE39 of 12 characters: 446 dots of bars, within 576 but not 384.
    const QByteArray code39 = QByteArray("\x1d\x77\x02\x1d\x6b\x04", 6) + "QUORVANE-123" + '\0';
    QTest::newRow("bar code on 58mm")
        << "58mm" << code39 << "[clipped: bar code 446 dots wide on a 384-dot head, not printed]" << 1 << 0;
    QTest::newRow("bar code on 80mm") << "80mm" << code39 << QString() << 0 << 0;
    // Text wraps at the head: nothing is lost.
    QTest::newRow("long text on 58mm") << "58mm" << QByteArray(100, 'A') + '\x0a' << QString() << 0 << 0;
    // Two of them, and an unknown command: the summary counts each.
    QTest::newRow("two clipped and an unknown")
        << "58mm" << raster576 + raster576 + QByteArray("\x1b\x5a", 2)
        << "[clipped: raster 576 dots wide on a 384-dot head, 192 dots lost]" << 2 << 1;
}

void TestPaperModels::whatRunsPastTheHeadIsClippedAndCounted()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, remark);
    QFETCH(int, clipped);
    QFETCH(int, unknown);
    ReceiptPrinter printer;
    const auto receipts = printOn(*PrinterModel::find(name), bytes, &printer);
    QCOMPARE(receipts.size(), size_t(1));
    const QString log = joined(receipts[0].log);
    if (remark.isEmpty())
        QVERIFY2(!log.contains(QStringLiteral("clipped")), qPrintable(log));
    else
        QVERIFY2(log.contains(remark), qPrintable(log));
    QCOMPARE(printer.clippedTotal(), clipped);
    QCOMPARE(printer.unknownTotal(), unknown);
    const QString summary = QStringLiteral("[summary: %1 clipped, %2 unknown]").arg(clipped).arg(unknown);
    QCOMPARE(receipts[0].log.contains(summary), clipped + unknown > 0);
    // The paper keeps to the head: what was cut is not on it.
    const PrinterModel& m = printer.model();
    const QRect ink = inkBounds(receipts[0].paper);
    QVERIFY(ink.isNull() || (ink.left() >= m.sideMargin() && ink.right() < m.sideMargin() + m.headDots));
}

void TestPaperModels::aStarPositionBeyondTheEdgeIsClipped()
{
    // ESC GS R 400: a relative position past the 58 mm head, from the start of the line.
    ReceiptPrinter printer;
    printer.setModel(model("58mm"));
    printer.setCommandSet(qv::printer::CommandSet::star());
    (void)printer.receive(QByteArray("\x1b\x1d\x52\x90\x01X\x0a", 7));
    printer.finish();
    const auto receipts = printer.takeReceipts();
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY2(joined(receipts[0].log)
                 .contains(QStringLiteral("[clipped: position 400 on a 384-dot head, ignored]")),
             qPrintable(joined(receipts[0].log)));
    QCOMPARE(printer.clippedTotal(), 1);
}

void TestPaperModels::aHeadOfAnyWidth()
{
    const auto head = PrinterModel::withHead(model("58mm"), 200);
    QVERIFY(head);
    QCOMPARE(head->paperDots, 280);
    QCOMPARE(head->columns(), 16);
    const auto receipts = printOn(*head, solidRaster(256, 8));
    QCOMPARE(receipts[0].paper.width(), 280);
    QVERIFY(joined(receipts[0].log)
                .contains(QStringLiteral("[clipped: raster 256 dots wide on a 200-dot head, 56 dots lost]")));
    QVERIFY(!PrinterModel::withHead(model("80mm"), PrinterModel::MinHeadDots - 1));
    QVERIFY(!PrinterModel::withHead(model("80mm"), PrinterModel::MaxHeadDots + 1));
    QVERIFY(PrinterModel::withHead(model("80mm"), PrinterModel::MaxHeadDots));
}

void TestPaperModels::theClonesQrCode_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("read");
    QTest::addColumn<QString>("logLine");
    QTest::addColumn<bool>("refused"); // counted as unknown commands
    const QByteArray url = "https://quorvane.example/r/42";
    QTest::newRow("generic prints it")
        << "80mm-generic" << cloneQr(url) << QString::fromLatin1(url)
        << "ESC Z 03 4C 06 1D 00 (print the 2D code, version 3, level L, module 6, 29 data bytes)" << false;
    QTest::newRow("generic at level H")
        << "80mm-generic" << cloneQr(url, 2, 'H', 4) << QString::fromLatin1(url)
        << "ESC Z 03 48 04 1D 00 (print the 2D code, version 3, level H, module 4, 29 data bytes)" << false;
    QTest::newRow("generic: PDF417 is not built in")
        << "80mm-generic" << cloneQr(url, 0) << "nothing read"
        << "ESC Z 03 4C 06 1D 00 (print the 2D code, version 3, level L, module 6, 29 data bytes) [not "
           "printed: only the QR code is built in]"
        << false;
    QTest::newRow("generic: no such level") << "80mm-generic" << cloneQr(url, 2, 'X') << "nothing read"
                                            << "ESC Z 03 58 06 1D 00 (print the 2D code, version 3, level X, "
                                               "module 6, 29 data bytes) [ignored: no "
                                               "such error correction level]"
                                            << false;
    QTest::newRow("generic: module 0")
        << "80mm-generic" << cloneQr(url, 2, 'L', 0) << "nothing read"
        << "ESC Z 03 4C 00 1D 00 (print the 2D code, version 3, level L, module 0, 29 data bytes) [ignored: "
           "module size must be 1 to 16]"
        << false;
    QTest::newRow("generic: GS Z 7") << "80mm-generic" << QByteArray("\x1d\x5a\x07", 3) << "nothing read"
                                     << "GS Z 07 (2D code: no such code) [ignored: no such code]" << false;
    // The strict printer refuses both commands as it always did: unknown, and no code on the paper.
    QTest::newRow("strict 80mm refuses it") << "80mm" << cloneQr(url) << "nothing read"
                                            << "unknown 1D 5A" << true;
}

void TestPaperModels::theClonesQrCode()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, read);
    QFETCH(QString, logLine);
    QFETCH(bool, refused);
    ReceiptPrinter printer;
    const auto receipts = printOn(*PrinterModel::find(name), bytes, &printer);
    QCOMPARE(receipts.size(), size_t(1));
    QVERIFY2(receipts[0].log.contains(logLine), qPrintable(joined(receipts[0].log)));
    QCOMPARE(receipts[0].paper.isNull() ? QStringLiteral("nothing read") : readQr(receipts[0].paper), read);
    QCOMPARE(printer.unknownTotal() > 0, refused);
}

QTEST_GUILESS_MAIN(TestPaperModels)
#include "tst_papermodels.moc"
