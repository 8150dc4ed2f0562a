// The receive path on the dump pane's content against the byte-by-byte algorithm on the plain reference
// pane: random starting panes, bursts, actions during yields and failures; any difference fails and prints
// the seed and the first differing position.
// dump
#include "dump/dumpdrain.h"
#include "dump/dumpline.h"
#include "dump/dumptext.h"
#include "dump/literaldump.h"
#include "dump/tests/dumpscenario.h"
#include "dump/tests/frontedit.h"
#include "dump/tests/plainpane.h"

// Qt
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace
{

// Bytes waiting, nothing happening in the yields.
class Bytes : public ReceiveBuffer, public DumpHost
{
public:
    explicit Bytes(QByteArray bytes) : bytes_(std::move(bytes)) {}
    int yields = 0;
    int bar = 0;
    int inBufferCount(int* count) override
    {
        *count = static_cast<int>(bytes_.size() - next_);
        return 0;
    }
    int input(std::uint8_t* b) override
    {
        *b = static_cast<std::uint8_t>(bytes_.at(next_++));
        return 0;
    }
    void yieldToEventLoop() override { ++yields; }
    bool unloaded() const override { return false; }
    void abortOnTransferError(int) override {}
    void armBarTimer() override {}
    int barValue() const override { return bar; }
    void setBarValue(int value) override { bar = value; }

private:
    QByteArray bytes_;
    qsizetype next_ = 0;
};

using TextSide = PaneSide<DumpText>;

} // namespace

class TestDumpDrain : public QObject
{
    Q_OBJECT
private slots:
    void workedExample();
    void takesBytesOnlyAtAPlainDumpEnd_data();
    void takesBytesOnlyAtAPlainDumpEnd();
    void takeBytesIsTakeByteInARow_data();
    void takeBytesIsTakeByteInARow();
    void yieldsOnMultiplesOf160();
    void drainMatchesLiteral_data();
    void drainMatchesLiteral();
};

void TestDumpDrain::workedExample()
{
    DumpText pane;
    std::int16_t column = 0;
    Bytes bytes(QByteArray("\x41\x0D\x7F"));
    DumpDrain::receive(pane, column, bytes, bytes);
    QCOMPARE(pane.text(), QStringLiteral("00000001  41 0D 7F") + QString(41, QLatin1Char(' ')) +
                              QStringLiteral("A.") + QChar(0x7F));
    QCOMPARE(pane.selStart(), 62);
    QCOMPARE(column, 43);
    QCOMPARE(bytes.bar, 3);
    QString colours;
    for (const PlainPane::Cell& cell : PlainPane::of(pane).cells)
        colours += QString::number(cell.colour);
    QCOMPARE(colours, QString(10, QLatin1Char('1')) + QString(49, QLatin1Char('0')) + QStringLiteral("222"));
    // All of it is held as the dump: three bytes stored.
    QCOMPARE(pane.bytesStored(), 3);
}

void TestDumpDrain::takesBytesOnlyAtAPlainDumpEnd_data()
{
    QTest::addColumn<QByteArray>("dump"); // received first, byte by byte through the receive path
    QTest::addColumn<QString>("typed");   // then typed at the end
    QTest::addColumn<int>("dumpColumn");  // then dumpColumn set (-1: as the dump left it)
    QTest::addColumn<int>("caret");       // then the caret set (-1: the end)
    QTest::addColumn<bool>("underline");  // then underline set at the caret
    QTest::addColumn<bool>("takes");
    QTest::newRow("empty pane") << QByteArray() << QString() << 0 << -1 << false << true;
    QTest::newRow("line in progress") << QByteArray(5, 'a') << QString() << -1 << -1 << false << true;
    QTest::newRow("full line on the grid") << QByteArray(16, 'a') << QString() << 7 << -1 << false << true;
    QTest::newRow("stale column") << QByteArray(5, 'a') << QString() << 49 << -1 << false << false;
    QTest::newRow("caret before the end") << QByteArray(5, 'a') << QString() << -1 << 3 << false << false;
    QTest::newRow("underline on at the caret")
        << QByteArray(5, 'a') << QString() << -1 << -1 << true << false;
    QTest::newRow("text ending mid-line")
        << QByteArray() << QStringLiteral("abc") << 45 << -1 << false << false;
    QTest::newRow("text ending on the grid")
        << QByteArray() << QString(75, QLatin1Char('x')) << 3 << -1 << false << true;
    QTest::newRow("typed after a dump line")
        << QByteArray(3, 'a') << QStringLiteral("z") << -1 << -1 << false << false;
}

void TestDumpDrain::takesBytesOnlyAtAPlainDumpEnd()
{
    QFETCH(QByteArray, dump);
    QFETCH(QString, typed);
    QFETCH(int, dumpColumn);
    QFETCH(int, caret);
    QFETCH(bool, underline);
    QFETCH(bool, takes);
    DumpText pane;
    PlainPane plain;
    std::int16_t column = 0;
    std::int16_t plainColumn = 0;
    Bytes a(dump);
    Bytes b(dump);
    DumpDrain::receive(pane, column, a, a);
    LiteralDump::receive(plain, plainColumn, b, b);
    pane.setSelText(typed);
    plain.setSelText(typed);
    if (dumpColumn >= 0)
        column = plainColumn = static_cast<std::int16_t>(dumpColumn);
    if (caret >= 0) {
        pane.setSelStart(caret);
        plain.setSelStart(caret);
    }
    if (underline) {
        pane.setSelUnderline(true);
        plain.setSelUnderline(true);
    }
    QCOMPARE(pane.takesByte(column), takes);
    // Taken directly or written edit by edit, the byte lands as the byte-by-byte algorithm puts it.
    DumpDrain::write(pane, column, 0x5A);
    LiteralDump::byte(plain, plainColumn, 0x5A);
    QCOMPARE(PlainPane::difference(PlainPane::of(pane), plain), QString());
    QCOMPARE(column, plainColumn);
}

void TestDumpDrain::takeBytesIsTakeByteInARow_data()
{
    QTest::addColumn<QByteArray>("dump"); // received first, byte by byte through the receive path
    QTest::addColumn<int>("front");       // then characters typed (> 0) or removed (< 0) at position 0
    QTest::addColumn<QString>("typed");   // then typed at the end
    QTest::addColumn<int>("dumpColumn");  // then dumpColumn set (-1: as the dump left it)
    QTest::addColumn<bool>("underline");  // then underline set at the caret
    QTest::addColumn<qint64>("takeable");
    // Whole lines up to the last number a line shows (99,999,999), sixteen bytes each, after what is left
    // of the line at the end.
    const auto upTo = [](qint64 nextLine, qint64 room) { return room + (99'999'999 - nextLine + 1) * 16; };
    QTest::newRow("empty pane") << QByteArray() << 0 << QString() << 0 << false << upTo(1, 0);
    QTest::newRow("line in progress") << QByteArray(5, 'a') << 0 << QString() << -1 << false << upTo(2, 11);
    QTest::newRow("full line on the grid")
        << QByteArray(16, 'a') << 0 << QString() << 7 << false << upTo(2, 0);
    QTest::newRow("text ending on the grid")
        << QByteArray() << 0 << QString(75, QLatin1Char('x')) << 3 << false << upTo(2, 0);
    // Moved forward, the line reaches the grid before it is full: the next byte begins a line there.
    QTest::newRow("line moved forward") << QByteArray(5, 'a') << 1 << QString() << -1 << false << upTo(2, 10);
    QTest::newRow("line moved forward by three")
        << QByteArray(21, 'a') << 3 << QString() << -1 << false << upTo(3, 8);
    // Moved back, or forward past its room, the line fills off the grid and nothing begins after it.
    QTest::newRow("line moved back") << QByteArray(20, 'a') << -1 << QString() << -1 << false << qint64(12);
    QTest::newRow("line moved forward past its room")
        << QByteArray(40, 'a') << 70 << QString() << -1 << false << qint64(8);
    QTest::newRow("full line moved back")
        << QByteArray(32, 'a') << -1 << QString() << -1 << false << qint64(0);
    QTest::newRow("stale column") << QByteArray(5, 'a') << 0 << QString() << 49 << false << qint64(0);
    QTest::newRow("underline on at the caret")
        << QByteArray(5, 'a') << 0 << QString() << -1 << true << qint64(0);
    QTest::newRow("typed after a dump line")
        << QByteArray(3, 'a') << 0 << QStringLiteral("z") << -1 << false << qint64(0);
}

void TestDumpDrain::takeBytesIsTakeByteInARow()
{
    QFETCH(QByteArray, dump);
    QFETCH(int, front);
    QFETCH(QString, typed);
    QFETCH(int, dumpColumn);
    QFETCH(bool, underline);
    QFETCH(qint64, takeable);
    // Three panes made alike: one takes a row at once, one byte by byte, the reference edit by edit.
    DumpText bulk;
    DumpText single;
    PlainPane plain;
    std::int16_t columns[3] = {};
    const auto prepare = [&](auto& pane, std::int16_t& column) {
        Bytes bytes(dump);
        DumpDrain::receive(pane, column, bytes, bytes);
        qv::test::editFront(pane, front);
        pane.setSelText(typed);
        if (dumpColumn >= 0)
            column = static_cast<std::int16_t>(dumpColumn);
        pane.setSelUnderline(underline);
    };
    prepare(bulk, columns[0]);
    prepare(single, columns[1]);
    prepare(plain, columns[2]);
    QCOMPARE(bulk.takeableBytes(columns[0]), takeable);

    // A row of all byte values, over several lines, or as much as the pane takes.
    QByteArray row(std::min<qint64>(takeable, 600), Qt::Uninitialized);
    for (qsizetype i = 0; i < row.size(); ++i)
        row[i] = static_cast<char>((i * 7 + 3) % 256);
    const qint64 caret = bulk.takeBytes(row, columns[0]);
    qint64 singleCaret = single.textLength();
    for (const char b : row) {
        QVERIFY(single.takesByte(columns[1]));
        singleCaret = single.takeByte(static_cast<std::uint8_t>(b), columns[1]);
        (void)LiteralDump::byte(plain, columns[2], static_cast<std::uint8_t>(b));
    }
    QCOMPARE(PlainPane::difference(PlainPane::of(bulk), plain), QString());
    QCOMPARE(PlainPane::difference(PlainPane::of(bulk), PlainPane::of(single)), QString());
    QCOMPARE(caret, singleCaret);
    QCOMPARE(bulk.selStart(), plain.selStart());
    QCOMPARE(columns[0], columns[2]);
    QCOMPARE(columns[1], columns[2]);
    QCOMPARE(bulk.bytesStored(), single.bytesStored());
    // Where the row ends, the pane takes no further byte directly.
    if (row.size() == takeable) {
        QVERIFY(!single.takesByte(columns[1]));
        QCOMPARE(bulk.takeableBytes(columns[0]), qint64(0));
    } else {
        QCOMPARE(bulk.takeableBytes(columns[0]), takeable - row.size());
    }
}

void TestDumpDrain::yieldsOnMultiplesOf160()
{
    // 1000 bytes into an empty pane: the drain yields exactly where the caret stands on a multiple of 160.
    PlainPane literal;
    DumpText fast;
    Bytes a(QByteArray(1000, 'q'));
    Bytes b(QByteArray(1000, 'q'));
    std::int16_t ca = 0;
    std::int16_t cb = 0;
    LiteralDump::receive(literal, ca, a, a);
    DumpDrain::receive(fast, cb, b, b);
    int expected = 0;
    for (qint64 n = 1; n <= 1000; ++n) {
        const qint64 line = (n - 1) / 16;
        const qint64 caret = line * 77 + 59 + (n - line * 16);
        expected += caret % 160 == 0;
    }
    QVERIFY(expected > 0);
    QCOMPARE(a.yields, expected);
    QCOMPARE(b.yields, expected);
    QCOMPARE(PlainPane::difference(literal, PlainPane::of(fast)), QString());
    QCOMPARE(a.bar, 1000 % 161);
    QCOMPARE(b.bar, a.bar);
}

void TestDumpDrain::drainMatchesLiteral_data()
{
    QTest::addColumn<Lending>("lending");
    QTest::newRow("bytes one by one") << Lending::OneByOne;
    QTest::newRow("runs lent in place") << Lending::Runs;
}

void TestDumpDrain::drainMatchesLiteral()
{
    QFETCH(Lending, lending);
    const SeedRange seeds = seedRange("QV_DUMP_SEEDS", "QV_DUMP_SEED", 3000);
    for (quint32 seed = seeds.first; seed < seeds.end; ++seed) {
        const Scenario sc = Scenario::random(seed, 2400);
        PlainSide literalSide;
        TextSide fastSide;
        ScenarioRun<PlainSide> literal(sc, literalSide, false);
        ScenarioRun<TextSide> fast(sc, fastSide, true, lending);
        literal.run();
        fast.run();
        const QString diff = PlainPane::difference(literalSide.p, PlainPane::of(fastSide.p));
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(diff)));
        if (literal.marks != fast.marks) {
            std::size_t i = 0;
            while (i < std::min(literal.marks.size(), fast.marks.size()) && literal.marks[i] == fast.marks[i])
                ++i;
            QFAIL(
                qPrintable(QStringLiteral("seed %1: yields or events differ from mark %2").arg(seed).arg(i)));
        }
        QVERIFY2(literalSide.column == fastSide.column, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(literal.bar == fast.bar && literal.abortCode == fast.abortCode &&
                     literal.closed == fast.closed,
                 qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

QTEST_GUILESS_MAIN(TestDumpDrain)
#include "tst_dumpdrain.moc"
