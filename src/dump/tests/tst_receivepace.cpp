// dump
#include "dump/dumptext.h"
#include "dump/receivepace.h"
#include "dump/tests/frontedit.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

// std
#include <vector>

using qv::DumpText;
using qv::ReceivePace;

class TestReceivePace : public QObject
{
    Q_OBJECT
private slots:
    void barCycle();
    void bytesToYield_data();
    void bytesToYield();
};

void TestReceivePace::barCycle()
{
    // Stepping one byte at a time: 160 goes to 0, anything else up by one.
    for (int start = 0; start <= ReceivePace::kBarMaximum; ++start) {
        int value = start;
        for (int n = 0; n <= 400; ++n) {
            QCOMPARE(ReceivePace::barAfter(start, n), value);
            value = value == ReceivePace::kBarMaximum ? 0 : value + 1;
        }
    }
}

void TestReceivePace::bytesToYield_data()
{
    QTest::addColumn<QString>("before"); // typed into the empty pane first
    QTest::addColumn<int>("dumped");     // then bytes taken as a dump
    QTest::addColumn<int>("front");      // then characters typed (> 0) or removed (< 0) at position 0
    QTest::newRow("a dump from the empty pane") << QString() << 0 << 0;
    QTest::newRow("after text ending on the grid") << QString(75, QLatin1Char('x')) << 0 << 0;
    QTest::newRow("a line moved forward off the grid") << QString() << 5 << 1;
    QTest::newRow("a line moved forward to a character before the grid") << QString() << 5 << 10;
    QTest::newRow("a line moved forward past its room") << QString() << 40 << 70;
    QTest::newRow("a line moved back off the grid") << QString() << 20 << -1;
    QTest::newRow("a line moved back onto a yield") << QString() << 321 << -1;
}

void TestReceivePace::bytesToYield()
{
    QFETCH(QString, before);
    QFETCH(int, dumped);
    QFETCH(int, front);
    DumpText pane;
    std::int16_t column = 0;
    pane.setSelText(before);
    for (int i = 0; i < dumped; ++i)
        (void)pane.takeByte(0x41, column);
    qv::test::editFront(pane, front);
    // From here bytes go in one at a time for as long as the pane takes them (over one period of the
    // yields, 160 lines): the end and dumpColumn before each, the caret after each.
    std::vector<qint64> ends;
    std::vector<std::int16_t> columns;
    std::vector<qint64> carets;
    while (carets.size() < 3000 && pane.takesByte(column)) {
        ends.push_back(pane.textLength());
        columns.push_back(column);
        carets.push_back(pane.takeByte(0x42, column));
    }
    QVERIFY(!carets.empty());
    // From each start: the first yield within the bytes that follow it, then row lengths around it, at
    // its ends and at random.
    const auto n = static_cast<qint64>(carets.size());
    // The first byte from k on whose caret stands on a yield (-1: none).
    std::vector<qint64> nextYield(static_cast<std::size_t>(n) + 1, -1);
    for (qint64 k = n - 1; k >= 0; --k)
        nextYield[k] = carets[k] % ReceivePace::kYieldEvery == 0 ? k : nextYield[k + 1];
    QRandomGenerator rng(1);
    int yieldsSeen = 0;
    for (qint64 k = 0; k < n; ++k) {
        const qint64 y = nextYield[k] < 0 ? -1 : nextYield[k] - k + 1; // bytes up to it, from k
        std::vector<qint64> rows = {1, n - k, y - 1, y, y + 1};
        for (int r = 0; r < 4; ++r)
            rows.push_back(rng.bounded(qint64(1), n - k + 1));
        for (const qint64 row : rows) {
            if (row < 1 || row > n - k)
                continue;
            const qint64 expected = y > 0 && y <= row ? y : row;
            yieldsSeen += y > 0 && y <= row;
            const qint64 got = ReceivePace::bytesToYield(ends[k], columns[k], row);
            if (got != expected)
                QFAIL(qPrintable(QStringLiteral("from %1 (column %2), %3 bytes: %4, not %5")
                                     .arg(ends[k])
                                     .arg(columns[k])
                                     .arg(row)
                                     .arg(got)
                                     .arg(expected)));
        }
    }
    // A row that runs on past a whole period of the yields must have met them (a short row ends where a
    // line off the grid is full).
    QVERIFY(n < 3000 || yieldsSeen > 0);
}

QTEST_GUILESS_MAIN(TestReceivePace)
#include "tst_receivepace.moc"
