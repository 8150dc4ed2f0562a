// printer
#include "printer/paper/receiptcomparison.h"
#include "printer/paper/rowalignment.h"

// Qt
#include <QTest>

using qv::printer::ReceiptComparison;
using qv::printer::RowAlignment;

namespace
{

// A picture drawn in text: one string a row, '#' a black dot, anything else white.
QImage paper(const QStringList& rows)
{
    // The width comes from the first row and later rows are indexed up to it, so the rows must be
    // equally long. No rows give width 0 and skip the loops.
    const int width = rows.isEmpty() ? 0 : int(rows.first().size());
    QImage image(width, int(rows.size()), QImage::Format_Grayscale8);
    // A QImage of a given size starts with undefined pixels, so the white has to be laid down
    // before the dots are set.
    image.fill(255);
    for (int y = 0; y < int(rows.size()); ++y)
        for (int x = 0; x < width; ++x)
            if (rows[y][x] == QLatin1Char('#'))
                image.scanLine(y)[x] = 0;
    // No rows give a null image, the same value the data rows pass for an absent receipt or mask.
    return rows.isEmpty() ? QImage() : image;
}

// Counts exact matches of one colour in the columns fromX up to but not including toX; a negative
// toX means the right edge. pixel() returns an opaque colour here, so the colour passed must have
// full alpha, as qRgb() gives it.
int count(const QImage& image, QRgb colour, int fromX = 0, int toX = -1)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y)
        for (int x = fromX; x < (toX < 0 ? image.width() : toX); ++x)
            n += image.pixel(x, y) == colour;
    // The bool of each comparison was added as 0 or 1, so n is the number of matching pixels.
    return n;
}

// The lined-up rows as text: "=" both the same, "-" only the golden one, "+" only the printed one.
QString path(const QString& golden, const QString& printed)
{
    // Each character stands for one row of paper. The alignment knows rows only by index and asks
    // this function whether golden row g equals printed row p.
    const RowAlignment alignment(int(golden.size()), int(printed.size()),
                                 [&](int g, int p) { return golden[g] == printed[p]; });
    QString out;
    int g = 0;
    int p = 0;
    // g and p are the next row expected from each side. A negative index in a step means that side
    // has no row there, so its counter stays put.
    for (const RowAlignment::Step& step : alignment.steps()) {
        // Each row of each once, in order.
        if ((step.golden >= 0 && step.golden != g) || (step.printed >= 0 && step.printed != p))
            return QStringLiteral("out of order");
        g += step.golden >= 0;
        p += step.printed >= 0;
        // A step without a golden row is an addition and one without a printed row a loss. With
        // both present the rows are taken as the same.
        out += step.golden < 0 ? QLatin1Char('+') : step.printed < 0 ? QLatin1Char('-') : QLatin1Char('=');
    }
    // Both counters must have reached the end, or an alignment that stops early could still give
    // the expected text.
    return g == golden.size() && p == printed.size() ? out : QStringLiteral("rows left out");
}

} // namespace

// Three things are tested here: the row alignment on strings, the counts on 4-dot pictures, and
// the side-by-side picture by its exact colours.
class TestReceiptComparison : public QObject
{
    Q_OBJECT
private slots:
    // Qt Test calls the _data slot first and then runs the slot of the same name once for each
    // row, so the two names must stay paired.
    void rowsLineUp_data();
    void rowsLineUp();
    void countsTheDotsThatDiffer_data();
    void countsTheDotsThatDiffer();
    void sideBySideShowsGoldenPrintedAndDifferences();
    void aLineInsertedShiftsTheRowsBelowIt();
};

void TestReceiptComparison::rowsLineUp_data()
{
    QTest::addColumn<QString>("golden");
    QTest::addColumn<QString>("printed");
    QTest::addColumn<QString>("path");
    QTest::newRow("same") << "abcd"
                          << "abcd"
                          << "====";
    // a and b match, X has no golden partner and gives "+", then c and d match again.
    QTest::newRow("one inserted") << "abcd"
                                  << "abXcd"
                                  << "==+==";
    QTest::newRow("one missing") << "abcd"
                                 << "acd"
                                 << "=-==";
    // A changed row is no step of its own: the golden row comes out as "-" and then the printed
    // one as "+".
    QTest::newRow("one changed") << "abcd"
                                 << "abXd"
                                 << "==-+=";
    QTest::newRow("changes at both ends") << "abcdef"
                                          << "XbcdeY"
                                          << "-+====-+";
    // Four a's match, the fifth is the extra row, then b and four a's match: nine matches and one
    // "+". The extra row falls at the end of its run, not the start.
    QTest::newRow("repeated rows") << "aaaabaaaa"
                                   << "aaaaabaaaa"
                                   << "====+=====";
    QTest::newRow("nothing golden") << ""
                                    << "ab"
                                    << "++";
    QTest::newRow("nothing printed") << "ab"
                                     << ""
                                     << "--";
    // With no match at all the golden rows come first as a block, then the printed ones.
    QTest::newRow("nothing alike") << "abc"
                                   << "XYZ"
                                   << "---+++";
}

void TestReceiptComparison::rowsLineUp()
{
    QFETCH(QString, golden);
    QFETCH(QString, printed);
    QFETCH(QString, path);
    // The fetched variable hides the helper of the same name, hence the leading colons.
    QCOMPARE(::path(golden, printed), path);
}

void TestReceiptComparison::countsTheDotsThatDiffer_data()
{
    QTest::addColumn<QImage>("printed");
    QTest::addColumn<QImage>("golden");
    QTest::addColumn<QImage>("mask");
    QTest::addColumn<int>("differing");
    QTest::addColumn<QList<int>>("rows"); // changed, added, missing
    const QStringList receipt = {"....", ".##.", "....", "#..#"};
    QTest::newRow("same") << paper(receipt) << paper(receipt) << QImage() << 0 << QList<int>{0, 0, 0};
    // The dot at column 0 of row 0 is the one difference. The row still lines up with its golden
    // row, so it counts as changed, not as one added and one missing.
    QTest::newRow("one dot more") << paper({"#...", ".##.", "....", "#..#"}) << paper(receipt) << QImage()
                                  << 1 << QList<int>{1, 0, 0};
    // Grey reads as the printer's dots do: black below the middle.
    QImage grey = paper(receipt);
    // 200 lands on a white dot and 60 on a black one. Both keep their side of the threshold, so
    // nothing differs.
    grey.scanLine(0)[0] = 200;
    grey.scanLine(1)[1] = 60;
    QTest::newRow("greys") << grey << paper(receipt) << QImage() << 0 << QList<int>{0, 0, 0};
    // A row only one has differs in every dot, blank or not.
    QTest::newRow("a blank row more")
        << paper(receipt + QStringList{"...."}) << paper(receipt) << QImage() << 4 << QList<int>{0, 1, 0};
    // The rows below "####" move down by one and must still find their partners: 4 dots differ,
    // not the whole lower part.
    QTest::newRow("a row inserted: only it differs")
        << paper({"....", ".##.", "####", "....", "#..#"}) << paper(receipt) << QImage() << 4
        << QList<int>{0, 1, 0};
    QTest::newRow("a row missing") << paper({"....", ".##.", "#..#"}) << paper(receipt) << QImage() << 4
                                   << QList<int>{0, 0, 1};
    QTest::newRow("no golden receipt") << paper(receipt) << QImage() << QImage() << 16 << QList<int>{0, 4, 0};
    // The fifth golden column lies beyond the printed paper. It is blank, yet it counts as one
    // differing dot in each of the 4 rows.
    QTest::newRow("wider golden") << paper(receipt) << paper({".....", ".##..", ".....", "#..#."}) << QImage()
                                  << 4 << QList<int>{4, 0, 0};
    // The mask leaves the golden receipt's dots out, and the rows inserted below a masked row.
    QTest::newRow("masked dot") << paper({"...#", ".##.", "....", "#..#"}) << paper(receipt)
                                << paper({"...#", "....", "....", "...."}) << 0 << QList<int>{0, 0, 0};
    QTest::newRow("dot beside the mask")
        << paper({"..#.", ".##.", "....", "#..#"}) << paper(receipt)
        << paper({"...#", "....", "....", "...."}) << 1 << QList<int>{1, 0, 0};
    // Golden row 1 is masked over its full width. One of the two "#.#." rows lines up with it and
    // the other is inserted beside it; neither adds to the dots or to the row counts.
    QTest::newRow("masked row grows by a line")
        << paper({"....", "#.#.", "#.#.", "....", "#..#"}) << paper(receipt)
        << paper({"....", "####", "....", "...."}) << 0 << QList<int>{0, 0, 0};
}

void TestReceiptComparison::countsTheDotsThatDiffer()
{
    QFETCH(QImage, printed);
    QFETCH(QImage, golden);
    QFETCH(QImage, mask);
    QFETCH(int, differing);
    QFETCH(QList<int>, rows);
    const ReceiptComparison comparison(printed, golden, mask);
    QCOMPARE(comparison.differingDots(), qint64(differing));
    QCOMPARE(comparison.matches(), differing == 0);
    // The extra parentheses keep the macro from splitting the braced list at its commas.
    QCOMPARE((QList<int>{comparison.changedRows(), comparison.addedRows(), comparison.missingRows()}), rows);
}

void TestReceiptComparison::sideBySideShowsGoldenPrintedAndDifferences()
{
    const QImage golden = paper({"....", ".##.", "#..#"});
    const QImage printed = paper({"....", ".#..", "#..#", "####"});
    const QImage picture = ReceiptComparison(printed, golden, paper({"....", "....", "...#"})).sideBySide();
    // Three panels of 4 dots, 8 apart; a row for each lined-up row.
    QCOMPARE(picture.size(), QSize(4 * 3 + 2 * 8, 4));
    // A panel of 4 dots and a gap of 8 put the printed panel at 12 and the difference panel at 24.
    const int printedPanel = 12;
    const int differencePanel = 24;
    QCOMPARE(count(picture, qRgb(0, 0, 0), 0, 4), 4);                           // the golden's dots
    QCOMPARE(count(picture, qRgb(190, 190, 190), 0, 4), 4);                     // its missing last row
    QCOMPARE(count(picture, qRgb(0, 0, 0), printedPanel, printedPanel + 4), 7); // the printed dots
    // Differences: the dot lost in row 1 and the row only the printed one has, but for the masked column
    // of the golden row above it, which is blue as the masked dot itself.
    QCOMPARE(count(picture, qRgb(255, 0, 0), differencePanel), 1 + 3);
    QCOMPARE(count(picture, qRgb(180, 210, 255), differencePanel), 2);
    QCOMPARE(picture.pixel(differencePanel + 2, 1), qRgb(255, 0, 0));
    // A dot that both receipts have stays black in the difference panel.
    QCOMPARE(picture.pixel(differencePanel + 1, 1), qRgb(0, 0, 0));
    QCOMPARE(picture.pixel(differencePanel + 3, 2), qRgb(180, 210, 255));
}

void TestReceiptComparison::aLineInsertedShiftsTheRowsBelowIt()
{
    // A receipt of 200 rows of varied dots and blank gaps; a line of 24 rows inserted after row 50.
    QStringList rows;
    // Lines of 24 inked rows with 6 blank rows between them. Fewer than half the dots of a row are
    // black, so no row equals the solid ones inserted below.
    for (int y = 0; y < 200; ++y) {
        QString row(64, QLatin1Char('.'));
        if (y % 30 < 24)
            for (int x = 0; x < 64; ++x)
                if ((x * 7 + y * 3) % 11 < 4)
                    row[x] = QLatin1Char('#');
        rows << row;
    }
    QStringList printed = rows;
    // Index 50 falls inside the inked rows 30 to 53, so the insertion splits a line of print. The
    // 24 rows are alike, so inserting at one index again and again is enough.
    for (int i = 0; i < 24; ++i)
        printed.insert(50, QString(64, QLatin1Char('#')));
    const ReceiptComparison comparison(paper(printed), paper(rows));
    QCOMPARE(comparison.addedRows(), 24);
    QCOMPARE(comparison.changedRows(), 0);
    QCOMPARE(comparison.differingDots(), qint64(24 * 64));
    // The whole picture is searched: red must appear for the inserted rows and nowhere else in the
    // three panels.
    QCOMPARE(count(comparison.sideBySide(), qRgb(255, 0, 0)), 24 * 64);
}

// Pictures are read and set dot by dot without fonts or windows, so a core application object is
// enough.
QTEST_GUILESS_MAIN(TestReceiptComparison)
#include "tst_receiptcomparison.moc"
