// dump
#include "dump/dumpline.h"

// Qt
#include <QTest>

using qv::DumpLine;

class TestDumpLine : public QObject
{
    Q_OBJECT
private slots:
    void cellsOfEveryByte_data();
    void cellsOfEveryByte();
    void lineNumber_data();
    void lineNumber();
};

void TestDumpLine::cellsOfEveryByte_data()
{
    QTest::addColumn<int>("byte");
    // The counter is an int because an 8-bit one would wrap from 255 to 0 and the loop would not
    // end.
    for (int b = 0; b < 256; ++b)
        QTest::addRow("%02X", b) << b;
}

void TestDumpLine::cellsOfEveryByte()
{
    QFETCH(int, byte);
    const auto b = static_cast<std::uint8_t>(byte);
    const QString hex = DumpLine::hexCell(b);
    // The expected cell is built without DumpLine: 10 becomes "0a", padded to two digits, then
    // "0A". The next check parses the same two characters back to the number.
    QCOMPARE(hex, QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper());
    QCOMPARE(DumpLine::parseHexCell(hex.at(0), hex.at(1)), byte);
    // 32...127 show as themselves, DEL included; everything else as a dot.
    const QChar expected = byte >= 32 && byte <= 127 ? QChar(byte) : QLatin1Char('.');
    QCOMPARE(DumpLine::textCell(b), expected);
}

void TestDumpLine::lineNumber_data()
{
    QTest::addColumn<qint64>("start");
    QTest::addColumn<QString>("expected");
    QTest::newRow("first line") << qint64(0) << QStringLiteral("00000001  ");
    QTest::newRow("second line") << qint64(77) << QStringLiteral("00000002  ");
    QTest::newRow("third line") << qint64(154) << QStringLiteral("00000003  ");
    QTest::newRow("line 426, beyond 16 bits") << qint64(425 * 77) << QStringLiteral("00000426  ");
    QTest::newRow("eight digits") << qint64(99999998) * 77 << QStringLiteral("99999999  ");
    // A ninth digit widens the number instead of being cut, and the two blanks still follow.
    QTest::newRow("more digits than the pattern") << qint64(99999999) * 77 << QStringLiteral("100000000  ");
}

void TestDumpLine::lineNumber()
{
    QFETCH(qint64, start);
    QFETCH(QString, expected);
    QCOMPARE(DumpLine::lineNumber(start), expected);
}

QTEST_GUILESS_MAIN(TestDumpLine)
#include "tst_dumpline.moc"
