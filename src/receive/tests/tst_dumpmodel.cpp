// The planning model and the fast drain against the byte-by-byte algorithm, both on the plain reference
// pane: random starting panes, bursts, actions during yields and failures; any difference fails and prints
// the seed and the first differing position.
#include "dumpdrain.h"
#include "dumpline.h"
#include "dumpmodel.h"
#include "dumpscenario.h"
#include "literaldump.h"
#include "plainpane.h"

#include <QTest>

using namespace qv;
using namespace qv::test;

namespace
{

// A simple host: bytes waiting, nothing happening in the yields.
class Bytes : public DumpHost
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
    // The callback is dropped, so nothing reenters a drain running on this host; only the count of
    // yields is kept.
    void yieldToEventLoop(const std::function<void()>&) override { ++yields; }
    bool unloaded() const override { return false; }
    void abortOnTransferError(int) override {}
    void armBarTimer() override {}
    int barValue() const override { return bar; }
    void setBarValue(int value) override { bar = value; }

private:
    QByteArray bytes_;
    qsizetype next_ = 0;
};

} // namespace

class TestDumpModel : public QObject
{
    Q_OBJECT
private slots:
    void workedExample();
    void continuesPartlyFilledLine();
    void leavesOddPanesToTheLiteralAlgorithm_data();
    void leavesOddPanesToTheLiteralAlgorithm();
    void yieldsOnMultiplesOf160();
    void fastDrainMatchesLiteral();
};

void TestDumpModel::workedExample()
{
    DumpModel m;
    m.start(0, 0, 0, QString());
    for (const std::uint8_t b : {0x41, 0x0D, 0x7F}) {
        QVERIFY(m.canTake());
        m.take(b);
    }
    // Text cells start at 59 in a line: 10 characters of offset and blanks, then 49 of hex area.
    // Three bytes put the caret at 59 + 3 = 62.
    QCOMPARE(m.caret(), 62);
    // The column is the distance from the caret back to the next hex cell. The fourth cell starts
    // at 10 + 3 * 3 = 19, and 62 - 19 = 43. Within a line a byte moves the caret by 1 and the cell
    // by 3, so the distance shrinks by 2.
    QCOMPARE(m.dumpColumn(), 43);
    // The pane was empty, so there are no existing characters to replace and the whole line is
    // appended text.
    QVERIFY(m.patches().empty());
    QCOMPARE(m.appended(), QStringLiteral("00000001  41 0D 7F") + QString(41, QLatin1Char(' ')) +
                               QStringLiteral("A.") + QChar(0x7F));
    QString colours;
    for (const auto c : m.appendedColours())
        colours += QString::number(c);
    // One digit for each appended character: 10 + 49 + 3 = 62, the same as the caret.
    QCOMPARE(colours, QString(10, QLatin1Char('1')) + QString(49, QLatin1Char('0')) + QStringLiteral("222"));
}

void TestDumpModel::continuesPartlyFilledLine()
{
    // Three bytes already in line 2; the fourth replaces two blanks of the line and appends its text cell.
    PlainPane pane;
    Bytes first(QByteArray(19, 'x'));
    std::int16_t column = 0;
    // The column left by this run goes into startPlan() below; it is counted from this pane's
    // caret and would point at a wrong cell in another pane.
    LiteralDump::receive(pane, column, first);
    // A full line is 59 + 16 text cells + 2 for the line end = 77 characters; the second line has
    // its 59 and three text cells.
    QCOMPARE(pane.textLength(), 77 + 59 + 3);
    DumpModel m;
    pane.startPlan(m, column);
    QVERIFY(m.canTake());
    m.take(0xAB);
    QCOMPARE(m.patches().size(), std::size_t(1));
    // Position 96, which the column also gives: caret 139 - 43 = 96.
    QCOMPARE(m.patches()[0].position, 77 + 10 + 3 * 3);
    QCOMPARE(m.patches()[0].text, QStringLiteral("AB"));
    QCOMPARE(m.appended(), QStringLiteral("."));
    QCOMPARE(m.caret(), 77 + 59 + 4);
}

// The hex cell starts at length - dumpColumn and is two characters wide. A plan is possible only
// if both characters lie inside the known text and replacing them splits no surrogate pair; 10 - 5
// = 5 covers 5 and 6 and passes.
void TestDumpModel::leavesOddPanesToTheLiteralAlgorithm_data()
{
    QTest::addColumn<QString>("tail");
    QTest::addColumn<int>("dumpColumn");
    QTest::addColumn<bool>("plannable");
    // The pane is "x" * 10 on one line (length 10) unless the tail says otherwise.
    QTest::newRow("hex cell within the line") << QString(10, QLatin1Char('x')) << 5 << true;
    QTest::newRow("stale column 0: cell would pass the end") << QString(10, QLatin1Char('x')) << 0 << false;
    // The cell would start at 10 + 4 = 14, beyond the end.
    QTest::newRow("negative column") << QString(10, QLatin1Char('x')) << -4 << false;
    // The cell would start at 10 - 11 = -1.
    QTest::newRow("cell before the known tail") << QString(10, QLatin1Char('x')) << 11 << false;
    // The pair sits at 7 and 8, and the cell at 10 - 4 = 6 covers 6 and 7, so writing it would
    // leave the low half alone.
    QTest::newRow("half a surrogate pair")
        << QString(7, QLatin1Char('x')) + QString::fromUtf8("\xF0\x9F\x98\x80") + QStringLiteral("x") << 4
        << false;
}

void TestDumpModel::leavesOddPanesToTheLiteralAlgorithm()
{
    QFETCH(QString, tail);
    QFETCH(int, dumpColumn);
    QFETCH(bool, plannable);
    DumpModel m;
    m.start(tail.size(), static_cast<std::int16_t>(dumpColumn), 0, tail);
    QCOMPARE(m.canTake(), plannable);
}

void TestDumpModel::yieldsOnMultiplesOf160()
{
    // 1000 bytes into an empty pane: the drain yields exactly where the caret stands on a multiple of 160.
    PlainPane literal;
    PlainPane fast;
    Bytes a(QByteArray(1000, 'q'));
    Bytes b(QByteArray(1000, 'q'));
    std::int16_t ca = 0;
    std::int16_t cb = 0;
    LiteralDump::receive(literal, ca, a);
    DumpDrain::receive(fast, cb, b);
    int expected = 0;
    for (qint64 n = 1; n <= 1000; ++n) {
        const qint64 line = (n - 1) / 16;
        const qint64 caret = line * 77 + 59 + (n - line * 16);
        expected += caret % 160 == 0;
    }
    // Keeps the test from passing on 0 == 0; with 1000 bytes there are six hits, at bytes 321,
    // 359, 397, 754, 792 and 830.
    QVERIFY(expected > 0);
    QCOMPARE(a.yields, expected);
    QCOMPARE(b.yields, expected);
    QCOMPARE(PlainPane::difference(literal, fast), QString());
    // The bar runs from 0 to 160 and wraps: 1000 - 6 * 161 = 34.
    QCOMPARE(a.bar, 1000 % 161);
    QCOMPARE(b.bar, a.bar);
}

void TestDumpModel::fastDrainMatchesLiteral()
{
    // An unset, zero or unreadable variable gives 0 and falls back to 3000. To replay one failure,
    // set QV_DUMP_SEED to the printed seed and QV_DUMP_SEEDS to 1.
    const int seeds = qEnvironmentVariableIntValue("QV_DUMP_SEEDS") > 0
                          ? qEnvironmentVariableIntValue("QV_DUMP_SEEDS")
                          : 3000;
    const quint32 first = static_cast<quint32>(qEnvironmentVariableIntValue("QV_DUMP_SEED"));
    for (quint32 seed = first; seed < first + static_cast<quint32>(seeds); ++seed) {
        // One scenario feeds both runs, so any difference comes from the drain and not from the
        // input.
        const Scenario sc = Scenario::random(seed, 2400);
        PlainSide literalSide;
        PlainSide fastSide;
        ScenarioRun<PlainSide> literal(sc, literalSide, false);
        ScenarioRun<PlainSide> fast(sc, fastSide, true);
        literal.run();
        fast.run();
        const QString diff = PlainPane::difference(literalSide.p, fastSide.p);
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(diff)));
        if (literal.marks != fast.marks) {
            std::size_t i = 0;
            // The size test comes first to keep the index in range. If one list is the start of
            // the other, i ends at the shorter length, the first mark that only one run has.
            while (i < std::min(literal.marks.size(), fast.marks.size()) && literal.marks[i] == fast.marks[i])
                ++i;
            QFAIL(
                qPrintable(QStringLiteral("seed %1: yields or events differ from mark %2").arg(seed).arg(i)));
        }
        // Equal text does not prove an equal column, and a wrong one would show only when the next
        // burst places its hex cell.
        QVERIFY2(literalSide.column == fastSide.column, qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(literal.bar == fast.bar && literal.abortCode == fast.abortCode &&
                     literal.closed == fast.closed,
                 qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

QTEST_GUILESS_MAIN(TestDumpModel)
#include "tst_dumpmodel.moc"
