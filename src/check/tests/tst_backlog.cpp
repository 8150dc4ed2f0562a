// check
#include "check/backlog.h"
#include "check/keptlines.h"

// Qt
#include <QtTest>

using qv::check::Backlog;
using qv::check::KeptLines;

// Checks the bounds of two stores: Backlog, which keeps received bytes with their arrival times,
// and KeptLines, which keeps the start and the end of a text.
class TestBacklog : public QObject
{
    Q_OBJECT
private slots:
    void keepsBytesWithTheirTimes();
    void aFloodFillsItThenIsCounted();
    void manyReadsShareTheLastTime();
    void keptLines_data();
    void keptLines();
};

void TestBacklog::keepsBytesWithTheirTimes()
{
    Backlog backlog;
    backlog.append("ab", 10);
    backlog.append("cde", 20);
    QCOMPARE(backlog.bytes(), QByteArray("abcde"));
    // Index 1 is the "b" of the first read, index 2 the "c" that opens the second.
    QCOMPARE(backlog.arrivedNs(1), qint64(10));
    QCOMPARE(backlog.arrivedNs(2), qint64(20));
    // Cuts into the second read: "de" is left and must keep the time 20.
    backlog.consume(3);
    QCOMPARE(backlog.bytes(), QByteArray("de"));
    // Indexes follow what is left.
    QCOMPARE(backlog.arrivedNs(0), qint64(20));
    backlog.append("f", 30);
    QCOMPARE(backlog.arrivedNs(2), qint64(30));
    QCOMPARE(backlog.lost(), qint64(0));
}

// What comes past the bound is counted, not kept; nothing after a lost byte is kept either, until the hole
// is cleared, so the kept bytes are always ones that followed one another.
void TestBacklog::aFloodFillsItThenIsCounted()
{
    Backlog backlog;
    // Four of these make 1,228,800 bytes, which has to exceed kUnreadLimit for the test to mean
    // anything.
    const QByteArray read(300 * 1024, 'x');
    for (int i = 0; i < 4; ++i)
        backlog.append(read, i);
    QCOMPARE(backlog.size(), Backlog::kUnreadLimit);
    QCOMPARE(backlog.lost(), qint64(4 * read.size()) - Backlog::kUnreadLimit);
    // Makes room again, yet "y" must still be refused and raise the lost count by one.
    backlog.consume(read.size());
    backlog.append("y", 9);
    QVERIFY(!backlog.bytes().contains('y'));
    QCOMPARE(backlog.lost(), qint64(4 * read.size() + 1) - Backlog::kUnreadLimit);
    backlog.clear();
    QCOMPARE(backlog.lost(), qint64(0));
    backlog.append("z", 10);
    QCOMPARE(backlog.bytes(), QByteArray("z"));
}

void TestBacklog::manyReadsShareTheLastTime()
{
    Backlog backlog;
    // One byte per read with its index as the time: the last ten reads get no time of their own
    // and report that of read kArrivalLimit - 1.
    for (qint64 i = 0; i < qint64(Backlog::kArrivalLimit) + 10; ++i)
        backlog.append("b", i);
    QCOMPARE(backlog.arrivedNs(0), qint64(0));
    const qint64 lastKept = qint64(Backlog::kArrivalLimit) - 1;
    QCOMPARE(backlog.arrivedNs(backlog.size() - 1), lastKept);
    // The shared time must also survive the consumption of every byte before the last.
    backlog.consume(backlog.size() - 1);
    QCOMPARE(backlog.arrivedNs(0), lastKept);
}

void TestBacklog::keptLines_data()
{
    QTest::addColumn<int>("lines"); // of "line N\n", 7 or 8 characters
    QTest::addColumn<QString>("text");
    QTest::newRow("all kept") << 3 << "line 0\nline 1\nline 2\n";
    QTest::newRow("the first and the last")
        << 12 << "line 0\nline 1\n... 8 lines (56 characters) left out ...\nline 10\nline 11\n";
}

void TestBacklog::keptLines()
{
    QFETCH(int, lines);
    QFETCH(QString, text);
    KeptLines kept(14, 16);
    for (int i = 0; i < lines; ++i)
        kept.append(QStringLiteral("line %1\n").arg(i));
    QCOMPARE(kept.text(), text);
    // Clearing must also drop the count of lines left out.
    kept.clear();
    kept.append(QStringLiteral("again\n"));
    QCOMPARE(kept.text(), QStringLiteral("again\n"));
}

QTEST_GUILESS_MAIN(TestBacklog)
#include "tst_backlog.moc"
