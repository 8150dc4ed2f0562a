// printer
#include "printer/commands/printerstatus.h"

// status
#include "status/printerstate.h"
#include "status/statusdecoder.h"
#include "status/statuswords.h"

// Qt
#include <QtTest>

using qv::printer::PrinterStatus;
using qv::status::PrinterState;
using qv::status::StatusDecoder;
using Answer = StatusDecoder::Answer;
using Fault = PrinterStatus::Fault;
using Word = PrinterState::Word;

// The simulator builds its answers on its own; every fault it can be put into must read back as the words a
// check file would ask for, through every form of answer it sends.
class TestStatusAgreement : public QObject
{
    Q_OBJECT
private slots:
    void everyFaultCombination_data();
    void everyFaultCombination();
    void eachFaultIsTheWordThatReadsIt();
};

// Makes one row for each subset of the faults: bit f of the number stands for fault f, and 0 is
// the printer with none.
void TestStatusAgreement::everyFaultCombination_data()
{
    QTest::addColumn<int>("faults");
    for (int faults = 0; faults < (1 << PrinterStatus::FaultCount); ++faults) {
        QStringList names;
        for (int f = 0; f < PrinterStatus::FaultCount; ++f)
            if (faults & (1 << f))
                names << PrinterStatus::name(static_cast<Fault>(f));
        // The joined names become the row's tag, so a failing run says which faults were set
        // together.
        QTest::addRow("%s", names.isEmpty() ? "none" : qPrintable(names.join(','))) << faults;
    }
}

void TestStatusAgreement::everyFaultCombination()
{
    QFETCH(int, faults);
    PrinterStatus printer;
    // Sets or clears each fault from its bit, so the printer's state comes from the row alone.
    for (int f = 0; f < PrinterStatus::FaultCount; ++f)
        printer.set(static_cast<Fault>(f), faults & (1 << f));
    const auto has = [&](Fault f) { return printer.has(f); };

    // No single DLE EOT answer tells the line, the cover, the paper and the errors, so the four
    // are merged before ready can be asked.
    PrinterState realTime;
    for (int n = 1; n <= 4; ++n) {
        const auto one = StatusDecoder::decode(static_cast<Answer>(int(Answer::Printer) + n - 1),
                                               QByteArray(1, printer.realTimeStatus(n)));
        // QVERIFY2 leaves the test on failure, so the merge below never dereferences an empty
        // optional.
        QVERIFY2(one, qPrintable(QString("DLE EOT %1").arg(n)));
        realTime.merge(*one);
    }
    const auto automatic = StatusDecoder::decode(Answer::Automatic, printer.automaticStatus());
    QVERIFY(automatic);
    // A Star printer's block says the same, whatever its job counter.
    const auto star = StatusDecoder::decode(Answer::Star, printer.starStatus(17));
    QVERIFY(star);
    // The two GS r answers tell only the paper or only the drawer, so they stay out of the loop
    // below and are checked at the end.
    const auto sensor =
        StatusDecoder::decode(Answer::PaperSensor, QByteArray(1, printer.paperSensorStatus()));
    QVERIFY(sensor);
    const auto drawer = StatusDecoder::decode(Answer::Drawer, QByteArray(1, PrinterStatus::drawerStatus()));
    QVERIFY(drawer);

    // These are the two faults that must read back as errors; RecoverableError is expected under
    // the word for a mechanical error.
    const bool anyError = has(Fault::CutterError) || has(Fault::RecoverableError);
    // The pointers refer into optionals verified above, which outlive the loop.
    for (const PrinterState* state :
         std::initializer_list<const PrinterState*>{&realTime, &*automatic, &*star}) {
        // The expected value is wrapped in an optional so that an unknown word fails: nullopt is
        // not equal to a known false.
        QCOMPARE(state->holds(Word::Ready), std::optional<bool>(printer.printing()));
        // Offline is held to the same printing() as ready, so in each combination exactly one of
        // the two words must hold.
        QCOMPARE(state->holds(Word::Offline), std::optional<bool>(!printer.printing()));
        QCOMPARE(state->holds(Word::CoverOpen), std::optional<bool>(has(Fault::CoverOpen)));
        QCOMPARE(state->holds(Word::PaperEnd), std::optional<bool>(has(Fault::PaperEnd)));
        QCOMPARE(state->holds(Word::PaperNearEnd), std::optional<bool>(has(Fault::PaperNearEnd)));
        QCOMPARE(state->holds(Word::Error), std::optional<bool>(anyError));
        QCOMPARE(state->holds(Word::CutterError), std::optional<bool>(has(Fault::CutterError)));
        QCOMPARE(state->holds(Word::MechanicalError), std::optional<bool>(has(Fault::RecoverableError)));
        if (state == &*star)
            continue; // Star's block has no feed button, nor these two errors apart
        // No fault of the simulator leads to these words, yet the answers carry their bits, so
        // they must be known to be false and not unknown.
        QCOMPARE(state->holds(Word::UnrecoverableError), std::optional<bool>(false));
        QCOMPARE(state->holds(Word::AutoRecoverableError), std::optional<bool>(false));
        QCOMPARE(state->holds(Word::FeedButton), std::optional<bool>(false));
        QCOMPARE(state->holds(Word::DrawerOpen), std::optional<bool>(false));
    }
    // Asks for the fact itself, beside the word checked in the loop.
    QCOMPARE(realTime.fact(PrinterState::Fact::MechanicalError),
             std::optional<bool>(has(Fault::RecoverableError)));
    QCOMPARE(sensor->holds(Word::PaperEnd), std::optional<bool>(has(Fault::PaperEnd)));
    QCOMPARE(drawer->holds(Word::DrawerOpen), std::optional<bool>(false));
}

// One vocabulary: a fault the simulator is put into by its name is read back by a check asking for that
// same name, and said in the state's words as the same condition.
void TestStatusAgreement::eachFaultIsTheWordThatReadsIt()
{
    // Sets one fault at a time on a fresh printer, so a word that holds cannot owe it to a fault
    // left from the round before.
    for (int f = 0; f < PrinterStatus::FaultCount; ++f) {
        const auto fault = static_cast<Fault>(f);
        const QString name = PrinterStatus::name(fault);
        const auto word = PrinterState::wordFromName(name);
        QVERIFY2(word, qPrintable(name + QStringLiteral(" is no status word")));
        PrinterStatus printer;
        printer.set(fault, true);
        PrinterState state;
        for (int n = 1; n <= 4; ++n)
            state.merge(*StatusDecoder::decode(static_cast<Answer>(int(Answer::Printer) + n - 1),
                                               QByteArray(1, printer.realTimeStatus(n))));
        // Compares with a known true; testing the optional alone would also accept a known false.
        QVERIFY2(state.holds(*word) == std::optional<bool>(true), qPrintable(name));
        const auto condition = qv::status::StatusWords::fromWord(name);
        QVERIFY(condition);
        // Looks for the text inside the whole line, since text() also names the line, the cover
        // and the paper.
        QVERIFY2(state.text().contains(qv::status::StatusWords::text(*condition)),
                 qPrintable(name + QStringLiteral(": ") + state.text()));
    }
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestStatusAgreement)
#include "tst_statusagreement.moc"
