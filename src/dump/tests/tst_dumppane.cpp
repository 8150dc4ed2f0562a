// The receive path on the dump pane against the byte-by-byte algorithm on the document-backed pane, with
// the real marker clicking during yields; and the plain reference pane (which the fuzzer uses) against the
// document-backed pane under random edits.
// platform
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpline.h"
#include "dump/dumpmarker.h"
#include "dump/dumpview.h"
#include "dump/tests/dumpscenario.h"
#include "dump/tests/panesnapshot.h"
#include "dump/tests/plainpane.h"

// app
#include "app/formstate.h"

// Qt
#include <QRandomGenerator>
#include <QTest>

using namespace qv;
using namespace qv::test;

namespace
{

// One side of the comparison: a pane together with the form state its dump column and marks live
// in. It is a template so that ScenarioRun can drive either pane type through the same four calls,
// and each side owns its state, so the two runs cannot influence each other.
template <class Pane> struct MarkerSide {
    Pane text;
    FormState state;
    Pane& pane() { return text; }
    std::int16_t& dumpColumn() { return state.dumpColumn; }
    // Only the text goes; the dump column and the three mark positions keep their values, which
    // may then point past the end of the text.
    void clear() { text.setText(QString()); }
    void click(qint64 position)
    {
        // The caret has to move first, because the marker works from the pane's selection start.
        // It also rewrites the three mark fields, which the next click needs to undo this mark.
        text.setSelStart(position);
        DumpMarker::MarkDumpCaret(text, state.markLine, state.markHex, state.markText);
    }
};

QString firstDifference(const PlainPane& a, const PlainPane& b)
{
    return PlainPane::difference(a, b);
}

} // namespace

class TestDumpPane : public QObject
{
    Q_OBJECT
private slots:
    void plainPaneFollowsTextPane();
    void fastDrainMatchesLiteral_data();
    void fastDrainMatchesLiteral();
};

// Applies the same random edits to both panes and compares them after every step, so a failure is
// reported at the step that caused it. Each seed starts with fresh panes and can be replayed
// alone.
void TestDumpPane::plainPaneFollowsTextPane()
{
    for (quint32 seed = 1; seed <= 300; ++seed) {
        QRandomGenerator rng(seed);
        TextPane real;
        TextPane& adapter = real;
        PlainPane plain;
        QString log;
        for (int step = 0; step < 60; ++step) {
            const int op = rng.bounded(7);
            // Runs from -1 to two past the end, to cover positions that have to be clamped: with
            // 10 characters, bounded(14) gives 0 to 13, hence -1 to 12.
            const qint64 where = rng.bounded(int(plain.textLength()) + 4) - 1;
            switch (op) {
            case 0: {
                const QString t = Scenario::randomText(rng, 30);
                real.setText(t);
                plain.setText(t);
                log += QStringLiteral(" text");
                break;
            }
            case 1:
                adapter.setSelStart(where);
                plain.setSelStart(where);
                log += QStringLiteral(" start(%1)").arg(where);
                break;
            case 2: {
                // The upper bound is exclusive, so lengths run from -1 to 7 and include a negative
                // one.
                const qint64 n = rng.bounded(-1, 8);
                adapter.setSelLength(n);
                plain.setSelLength(n);
                log += QStringLiteral(" length(%1)").arg(n);
                break;
            }
            // Two of the seven operations write, so that the text grows between the calls to
            // setText.
            case 3:
            case 4: {
                const QString t = Scenario::randomText(rng, 6);
                adapter.setSelText(t);
                plain.setSelText(t);
                log += QStringLiteral(" write");
                break;
            }
            case 5: {
                const int c = QList<int>{0, 1, 2, 12}.at(rng.bounded(4));
                adapter.setSelColor(DumpLine::consoleRgb(c));
                plain.setSelColor(DumpLine::consoleRgb(c));
                log += QStringLiteral(" colour(%1)").arg(c);
                break;
            }
            default: {
                const bool u = rng.bounded(2) == 0;
                adapter.setSelUnderline(u);
                plain.setSelUnderline(u);
                log += QStringLiteral(" underline(%1)").arg(u);
                break;
            }
            }
            const PlainPane seen = snapshot(real);
            // Before any colour is set the real pane reports its palette's text colour: compare from then on.
            PlainPane expected = plain;
            // Here -1 means that no colour was set yet. Only the copy is adjusted; plain keeps its
            // -1 for the following steps.
            if (expected.insertion.colour == -1)
                expected.insertion.colour = seen.insertion.colour;
            // With a selection the real pane shows the selection's format, not the insertion format.
            if (seen.selLength() > 0)
                expected.insertion = seen.insertion;
            const QString diff = firstDifference(seen, expected);
            if (!diff.isEmpty())
                QFAIL(qPrintable(QStringLiteral("seed %1 after%2: %3").arg(seed).arg(log, diff)));
        }
    }
}

void TestDumpPane::fastDrainMatchesLiteral_data()
{
    QTest::addColumn<Lending>("lending");
    QTest::newRow("bytes one by one") << Lending::OneByOne;
    QTest::newRow("runs lent in place") << Lending::Runs;
}

// Plays one random scenario twice, byte by byte on the document-backed pane and through the fast
// path on the dump pane. Text and looks, the recorded marks, the form state, the bar and the abort
// code must all agree.
void TestDumpPane::fastDrainMatchesLiteral()
{
    QFETCH(Lending, lending);
    const SeedRange seeds = seedRange("QV_DUMP_SEEDS", "QV_DUMP_SEED", 120);
    // The end of the range is exclusive.
    for (quint32 seed = seeds.first; seed < seeds.end; ++seed) {
        const Scenario sc = Scenario::random(seed, 1200);
        MarkerSide<TextPane> literalSide;
        MarkerSide<DumpView> fastSide;
        ScenarioRun<MarkerSide<TextPane>> literal(sc, literalSide, false);
        ScenarioRun<MarkerSide<DumpView>> fast(sc, fastSide, true, lending);
        literal.run();
        fast.run();
        // Snapshots turn both pane types into a PlainPane, so one comparison serves for both.
        const QString diff = firstDifference(snapshot(literalSide.text), snapshot(fastSide.text));
        if (!diff.isEmpty())
            QFAIL(qPrintable(QStringLiteral("seed %1: %2").arg(seed).arg(diff)));
        // Checked apart from the panes, since two runs can end with the same text and still have
        // yielded at different points.
        if (literal.marks != fast.marks) {
            std::size_t i = 0;
            // Stops at the first mark that differs, or at the shorter length when one list is the
            // beginning of the other: with 5 and 7 marks and the first 5 equal, it reports mark 5.
            while (i < std::min(literal.marks.size(), fast.marks.size()) && literal.marks[i] == fast.marks[i])
                ++i;
            QFAIL(
                qPrintable(QStringLiteral("seed %1: yields or events differ from mark %2").arg(seed).arg(i)));
        }
        const FormState& a = literalSide.state;
        const FormState& b = fastSide.state;
        QVERIFY2(a.dumpColumn == b.dumpColumn && a.markLine == b.markLine && a.markHex == b.markHex &&
                     a.markText == b.markText,
                 qPrintable(QStringLiteral("seed %1").arg(seed)));
        QVERIFY2(literal.bar == fast.bar && literal.abortCode == fast.abortCode,
                 qPrintable(QStringLiteral("seed %1").arg(seed)));
    }
}

// The panes are widgets and need a QApplication, which the guiless main does not create.
QTEST_MAIN(TestDumpPane)
#include "tst_dumppane.moc"
