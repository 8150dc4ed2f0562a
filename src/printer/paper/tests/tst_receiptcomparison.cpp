// printer
#include "printer/paper/receiptcomparison.h"

// Qt
#include <QTest>

using qv::printer::ReceiptComparison;

namespace
{

// Checks the dot-by-dot comparison of a printed receipt with a golden one, on small greyscale
// images with black dots at chosen places. Each table row gives the expected number of differing
// dots and how many dots of the difference picture are red, pink and black. Red and pink together
// make up the differing dots: red where one image has ink, pink for blank paper that only one of
// them has.
QImage paper(int width, int height, const QList<QPoint>& dots = {})
{
    QImage image(width, height, QImage::Format_Grayscale8);
    image.fill(255);
    for (const QPoint& dot : dots)
        image.scanLine(dot.y())[dot.x()] = 0;
    return image;
}

int count(const QImage& image, QRgb colour)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            n += image.pixel(x, y) == colour;
    return n;
}

} // namespace

class TestReceiptComparison : public QObject
{
    Q_OBJECT
private slots:
    void countsTheDotsThatDiffer_data();
    void countsTheDotsThatDiffer();
};

void TestReceiptComparison::countsTheDotsThatDiffer_data()
{
    QTest::addColumn<QImage>("printed");
    QTest::addColumn<QImage>("golden");
    QTest::addColumn<int>("differing");
    QTest::addColumn<int>("red");
    QTest::addColumn<int>("pink");
    QTest::addColumn<int>("black");
    const QList<QPoint> ink = {{1, 1}, {2, 1}, {7, 3}};
    QTest::newRow("same") << paper(8, 4, ink) << paper(8, 4, ink) << 0 << 0 << 0 << 3;
    QTest::newRow("one dot more") << paper(8, 4, ink + QList<QPoint>{{0, 0}}) << paper(8, 4, ink) << 1 << 1
                                  << 0 << 3;
    QTest::newRow("one dot less") << paper(8, 4, {{1, 1}}) << paper(8, 4, {{1, 1}, {5, 2}}) << 1 << 1 << 0
                                  << 1;
    // Grey is read as the printer's dots are: black below the middle.
    QImage grey = paper(8, 4, ink);
    // The blank dot at 200 still reads as white and the ink dot at 60 still as black, so nothing
    // differs.
    grey.scanLine(0)[0] = 200;
    grey.scanLine(1)[1] = 60;
    QTest::newRow("greys") << grey << paper(8, 4, ink) << 0 << 0 << 0 << 3;
    // Paper only one has differs in every dot, blank or not.
    QTest::newRow("two blank rows longer") << paper(8, 6, ink) << paper(8, 4, ink) << 16 << 0 << 16 << 3;
    // The extra row has 8 dots, all differing: the one with ink is red, the other 7 are pink.
    QTest::newRow("longer with a dot")
        << paper(8, 5, ink + QList<QPoint>{{3, 4}}) << paper(8, 4, ink) << 8 << 1 << 7 << 3;
    // A null image has no dots, so all 8 x 4 = 32 printed ones differ: 3 with ink and 29 blank.
    QTest::newRow("no golden receipt") << paper(8, 4, ink) << QImage() << 32 << 3 << 29 << 0;
}

void TestReceiptComparison::countsTheDotsThatDiffer()
{
    QFETCH(QImage, printed);
    QFETCH(QImage, golden);
    QFETCH(int, differing);
    QFETCH(int, red);
    QFETCH(int, pink);
    QFETCH(int, black);
    const ReceiptComparison comparison(printed, golden);
    QCOMPARE(comparison.differingDots(), qint64(differing));
    QCOMPARE(comparison.matches(), differing == 0);
    const QImage picture = comparison.differences();
    // The picture takes the larger width and the larger height, so paper that only one image has
    // stays visible.
    QCOMPARE(picture.size(), printed.size().expandedTo(golden.size()));
    QCOMPARE(count(picture, qRgb(255, 0, 0)), red);
    QCOMPARE(count(picture, qRgb(255, 200, 200)), pink);
    // The dots both have are black.
    QCOMPARE(count(picture, qRgb(0, 0, 0)), black);
}

QTEST_GUILESS_MAIN(TestReceiptComparison)
#include "tst_receiptcomparison.moc"
