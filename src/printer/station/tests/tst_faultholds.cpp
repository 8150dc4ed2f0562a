// printer
#include "printer/station/faultholds.h"

// Qt
#include <QTest>

using qv::printer::FaultHolds;
using Fault = qv::printer::PrinterStatus::Fault;

// Replays each row's steps on a fresh FaultHolds and notes after every step whether the fault is
// on. Qt Test pairs the test with its rows by the _data suffix.
class TestFaultHolds : public QObject
{
    Q_OBJECT
private slots:
    void faultHoldsWhileAnythingHoldsIt_data();
    void faultHoldsWhileAnythingHoldsIt();
};

void TestFaultHolds::faultHoldsWhileAnythingHoldsIt_data()
{
    // Steps on paper-end: "set"/"clear" (own state), "+set"/"+clear" (a window opens), "-set"/"-clear" (it
    // ends); after each, whether the fault is on.
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<QString>("states");
    QTest::newRow("a window alone") << QStringList{"+set", "-set"} << "10";
    QTest::newRow("on from the start, a window ends") << QStringList{"set", "+set", "-set"} << "111";
    QTest::newRow("overlapping windows") << QStringList{"+set", "+set", "-set", "-set"} << "1110";
    // The clear changes only the printer's own state: the open window keeps the fault on until it
    // ends, hence 1, 1, 0.
    QTest::newRow("a window over a plain clear") << QStringList{"+set", "clear", "-set"} << "110";
    QTest::newRow("a plain set inside a window") << QStringList{"+set", "set", "-set", "clear"} << "1110";
    // The window hides the fault without forgetting it: 1, then 0 while it is open, then 1 again.
    QTest::newRow("a clearing window over the start") << QStringList{"set", "+clear", "-clear"} << "101";
    // While both are open the clearing window wins; once it ends, the setting one shows again: 1,
    // 0, 1, 0.
    QTest::newRow("a clearing window over a setting one")
        << QStringList{"+set", "+clear", "-clear", "-set"} << "1010";
}

void TestFaultHolds::faultHoldsWhileAnythingHoldsIt()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, states);
    FaultHolds holds;
    QString got;
    for (const QString& step : steps) {
        // "clear" does not end in "set", so the ending alone tells the two apart, with or without
        // a sign.
        const bool on = step.endsWith(QLatin1String("set"));
        if (step.startsWith(QLatin1Char('+')))
            holds.open(Fault::PaperEnd, on);
        else if (step.startsWith(QLatin1Char('-')))
            holds.close(Fault::PaperEnd, on);
        else
            holds.set(Fault::PaperEnd, on);
        got += holds.isOn(Fault::PaperEnd) ? QLatin1Char('1') : QLatin1Char('0');
        // The other faults are held apart.
        QVERIFY(!holds.isOn(Fault::CoverOpen));
    }
    QCOMPARE(got, states);
}

QTEST_GUILESS_MAIN(TestFaultHolds)
#include "tst_faultholds.moc"
