// receive
#include "receive/receivepace.h"

// Qt
#include <QTest>

using qv::ReceivePace;

class TestReceivePace : public QObject
{
    Q_OBJECT
private slots:
    void barCycle();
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

QTEST_GUILESS_MAIN(TestReceivePace)
#include "tst_receivepace.moc"
