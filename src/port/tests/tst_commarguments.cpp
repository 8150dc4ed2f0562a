// port
#include "port/commarguments.h"

// Qt
#include <QTest>

using qv::CommArguments;

// Checks, table by table, how CommArguments joins four separate entries into one comma-separated
// settings text and how it reads a number out of a port name. Each _data slot fills the rows, and
// Qt Test then runs the slot of the same name once for each of them. Both functions are called
// statically, so no port or window is needed.
class TestCommArguments : public QObject
{
    Q_OBJECT
private slots:
    void buildsTheSettingsText_data();
    void buildsTheSettingsText();
    void portNumberIsTheFourthCharacter_data();
    void portNumberIsTheFourthCharacter();
};

void TestCommArguments::buildsTheSettingsText_data()
{
    QTest::addColumn<QString>("baud");
    QTest::addColumn<QString>("parity");
    QTest::addColumn<QString>("dataBits");
    QTest::addColumn<QString>("stopBits");
    QTest::addColumn<QString>("expected");

    // The parity entry is a label padded with spaces, and just the letter at its end reaches the
    // result: the long entry ending in N gives "9600,N,8,1".
    QTest::newRow("start-up defaults") << "9600" << QStringLiteral("없음               N") << "8"
                                       << "1"
                                       << "9600,N,8,1";
    QTest::newRow("other entries") << "115200" << QStringLiteral("홀수               O") << "7"
                                   << "2"
                                   << "115200,O,7,2";
    QTest::newRow("even parity, slowest") << "300" << QStringLiteral("짝수               E") << "8"
                                          << "1"
                                          << "300,E,8,1";
    // Nothing selected: the component refuses this text.
    QTest::newRow("nothing selected") << ""
                                      << ""
                                      << ""
                                      << ""
                                      << ",,,";
}

void TestCommArguments::buildsTheSettingsText()
{
    QFETCH(QString, baud);
    QFETCH(QString, parity);
    QFETCH(QString, dataBits);
    QFETCH(QString, stopBits);
    QFETCH(QString, expected);
    QCOMPARE(CommArguments::build(baud, parity, dataBits, stopBits), expected);
}

void TestCommArguments::portNumberIsTheFourthCharacter_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("expected");
    QTest::newRow("COM1") << "COM1" << 1;
    QTest::newRow("COM2") << "COM2" << 2;
    // One character is read, not the whole number: "COM25" gives 2, not 25. A name without a digit
    // in that place gives 0.
    QTest::newRow("longer name") << "COM25" << 2;
    QTest::newRow("short") << "COM" << 0;
    QTest::newRow("empty") << "" << 0;
    QTest::newRow("letter") << "COMX" << 0;
}

void TestCommArguments::portNumberIsTheFourthCharacter()
{
    QFETCH(QString, name);
    QFETCH(int, expected);
    QCOMPARE(CommArguments::portNumber(name), expected);
}

QTEST_GUILESS_MAIN(TestCommArguments)
#include "tst_commarguments.moc"
