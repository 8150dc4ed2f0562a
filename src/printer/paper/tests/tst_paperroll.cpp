// printer
#include "printer/paper/paperroll.h"
#include "printer/paper/receiptrenderer.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using qv::printer::PaperRoll;
using qv::printer::PrinterModel;
using qv::printer::ReceiptRenderer;

namespace
{

// Only the size of the image matters to these tests, not what is on it. Callers pass at least 1
// row, since a QImage of no rows would be null.
QImage paper(int rows)
{
    QImage image(PrinterModel::standard().paperDots, rows, QImage::Format_Mono);
    image.fill(0);
    return image;
}

// What one receipt of `rows` rows costs the budget.
qsizetype cost(int rows)
{
    // Overhead is paid once per receipt, so two receipts of 10 rows cost more than one of 20
    // whenever it is above zero. Budgets are therefore built by adding costs, not rows.
    return paper(rows).sizeInBytes() + PaperRoll::Overhead;
}

// Oldest first, the order in which the roll numbers its receipts, so the result compares directly
// with the tail of what was added.
QList<int> heights(const PaperRoll& roll)
{
    QList<int> kept;
    for (int i = 0; i < roll.size(); ++i)
        kept << roll.receipt(i).height();
    return kept;
}

} // namespace

class TestPaperRoll : public QObject
{
    Q_OBJECT
private slots:
    void keepsTheNewestWithinTheBudget_data();
    void keepsTheNewestWithinTheBudget();
    void dropsBeginWithANotice();
    void layoutMatchesAPlainWalk();
};

void TestPaperRoll::keepsTheNewestWithinTheBudget_data()
{
    QTest::addColumn<qsizetype>("budget");
    QTest::addColumn<QList<int>>("added");
    QTest::addColumn<QList<int>>("kept");
    QTest::newRow("all within") << cost(10) + cost(20) + cost(30) << QList<int>{10, 20, 30}
                                << QList<int>{10, 20, 30};
    // Each add beyond the second pushes out one receipt; a total equal to the budget still fits.
    QTest::newRow("the oldest go first")
        << 2 * cost(100) << QList<int>{100, 100, 100, 100} << QList<int>{100, 100};
    // Three receipts come to one byte over, and that costs a whole receipt: two stay.
    QTest::newRow("one byte short of the last")
        << 3 * cost(100) - 1 << QList<int>{100, 100, 100} << QList<int>{100, 100};
    QTest::newRow("a long one pushes out several")
        << cost(10) + cost(40) << QList<int>{10, 10, 10, 10, 40} << QList<int>{10, 40};
    // The second 10 makes the total one cost(10) too much. The 1000 goes because it is oldest,
    // though dropping a 10 would have been enough.
    QTest::newRow("a short one after a long one")
        << cost(1000) + cost(10) << QList<int>{1000, 10, 10} << QList<int>{10, 10};
    // The newest is kept whatever it costs, so the roll may exceed its budget while it holds a
    // single receipt.
    QTest::newRow("the newest alone beyond the budget")
        << cost(10) << QList<int>{10, 5000} << QList<int>{5000};
    // Parentheses make five equal entries; braces would make a list of two numbers. The default
    // budget must hold three receipts of the greatest height, but not four.
    QTest::newRow("the budget at the paper's limit")
        << PaperRoll::DefaultBudget << QList<int>(5, ReceiptRenderer::MaxPaperHeight)
        << QList<int>(3, ReceiptRenderer::MaxPaperHeight);
}

void TestPaperRoll::keepsTheNewestWithinTheBudget()
{
    QFETCH(qsizetype, budget);
    QFETCH(QList<int>, added);
    QFETCH(QList<int>, kept);
    PaperRoll roll(budget);
    for (int rows : added) {
        roll.add(paper(rows));
        // Checked after each add, so a roll that overshoots and only later trims itself fails too.
        QVERIFY(roll.keptBytes() <= budget || roll.size() == 1);
    }
    QCOMPARE(heights(roll), kept);
    QCOMPARE(roll.dropped(), added.size() - kept.size());
    qsizetype bytes = 0;
    for (int rows : kept)
        bytes += cost(rows);
    QCOMPARE(roll.keptBytes(), bytes);
}

void TestPaperRoll::dropsBeginWithANotice()
{
    PaperRoll roll(cost(50) + cost(70));
    roll.add(paper(50));
    roll.add(paper(70));
    QCOMPARE(roll.noticeHeight(), 0);
    QCOMPARE(roll.top(0), 0);
    QCOMPARE(roll.top(1), 50 + PaperRoll::CutGap);
    // The gap follows the last receipt as well, hence two gaps for two receipts.
    QCOMPARE(roll.currentTop(), 50 + 70 + 2 * PaperRoll::CutGap);
    // The third pushes out the first: the second now begins below the notice.
    roll.add(paper(30));
    QCOMPARE(heights(roll), QList<int>({70, 30}));
    QCOMPARE(roll.noticeHeight(), PaperRoll::NoticeHeight);
    QCOMPARE(roll.top(0), PaperRoll::NoticeHeight);
    QCOMPARE(roll.top(1), PaperRoll::NoticeHeight + 70 + PaperRoll::CutGap);
    QCOMPARE(roll.currentTop(), PaperRoll::NoticeHeight + 70 + 30 + 2 * PaperRoll::CutGap);
    // The notice itself crosses no receipt.
    QCOMPARE(roll.crossing(0, PaperRoll::NoticeHeight), std::make_pair(0, 0));
    // The end row is exclusive, and the result is a first index and one past the last: one row
    // more reaches receipt 0 and gives 0 to 1.
    QCOMPARE(roll.crossing(0, PaperRoll::NoticeHeight + 1), std::make_pair(0, 1));
}

void TestPaperRoll::layoutMatchesAPlainWalk()
{
    // Random rolls against a walk down the receipts kept; a mismatch names its seed and rows.
    for (quint32 seed = 1; seed <= 200; ++seed) {
        QRandomGenerator random(seed);
        PaperRoll roll(cost(1) * random.bounded(1, 400));
        // The upper bound is exclusive: 0 to 29 receipts, so empty rolls are covered too.
        const int count = random.bounded(0, 30);
        for (int i = 0; i < count; ++i)
            roll.add(paper(random.bounded(1, 60)));
        // Where each begins, walking from the top.
        QList<int> tops;
        int y = roll.noticeHeight();
        for (int i = 0; i < roll.size(); ++i) {
            tops << y;
            y += roll.receipt(i).height() + PaperRoll::CutGap;
        }
        QCOMPARE(roll.currentTop(), y);
        for (int i = 0; i < roll.size(); ++i)
            QCOMPARE(roll.top(i), tops[i]);
        for (int n = 0; n < 50; ++n) {
            const int from = random.bounded(-10, y + 20);
            // From 2 rows before the start to 119 after it, so empty and reversed ranges occur.
            const int to = from + random.bounded(-2, 120);
            // Starting values that leave first >= last when no receipt matches, also for an empty
            // roll.
            int first = roll.size();
            int last = 0;
            for (int i = 0; i < roll.size(); ++i) {
                // The gap below a receipt counts as part of it, so a range lying wholly in a gap
                // still crosses the receipt above.
                const int end = tops[i] + roll.receipt(i).height() + PaperRoll::CutGap;
                // The last test is needed for reversed ranges: with a receipt from 0 to 50, rows
                // 20 to 19 would pass the first two.
                if (tops[i] < to && end > from && from < to) {
                    first = std::min(first, i);
                    last = i + 1;
                }
            }
            const auto [a, b] = roll.crossing(from, to);
            // With nothing crossed, any pair of equal indexes will do; where it stands is left
            // open.
            if (first >= last) {
                QVERIFY2(a == b, qPrintable(QStringLiteral("seed %1, rows %2 to %3: %4 to %5 for none")
                                                .arg(seed)
                                                .arg(from)
                                                .arg(to)
                                                .arg(a)
                                                .arg(b)));
            } else {
                QVERIFY2(a == first && b == last,
                         qPrintable(QStringLiteral("seed %1, rows %2 to %3: %4 to %5, not %6 to %7")
                                        .arg(seed)
                                        .arg(from)
                                        .arg(to)
                                        .arg(a)
                                        .arg(b)
                                        .arg(first)
                                        .arg(last)));
            }
        }
    }
}

QTEST_GUILESS_MAIN(TestPaperRoll)
#include "tst_paperroll.moc"
