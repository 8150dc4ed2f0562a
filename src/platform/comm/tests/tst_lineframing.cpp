// The Settings text read without a device: what it gives the line, what it refuses, and the line time that
// bounds the component's waits.

// platform
#include "platform/comm/lineframing.h"

// Qt
#include <QtTest>

using qv::LineFraming;
using Parity = LineFraming::Parity;

// Qt Test calls the slot without the _data suffix once for every row its _data twin adds. The
// parser and the line time are plain calculations, so no device, pseudo-terminal or event loop is
// involved.
class TestLineFraming : public QObject
{
    Q_OBJECT
private slots:
    void readsTheFourFields_data();
    void readsTheFourFields();
    void refuses_data();
    void refuses();
    void lineTimeCountsEveryFramingBit_data();
    void lineTimeCountsEveryFramingBit();
};

void TestLineFraming::readsTheFourFields_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("baud");
    QTest::addColumn<int>("parity");
    QTest::addColumn<int>("dataBits");
    QTest::addColumn<bool>("twoStopBits");
    const auto row = [](const char* text, int baud, Parity parity, int bits, bool two) {
        // The text doubles as the row's tag, so a failure names the Settings string. Parity
        // crosses the table as an int, and the comparing slot has to cast the parsed value the
        // same way.
        QTest::newRow(text) << QString::fromLatin1(text) << baud << int(parity) << bits << two;
    };
    row("9600,N,8,1", 9600, Parity::None, 8, false);
    row("115200,O,7,2", 115200, Parity::Odd, 7, true);
    row("19200,e,8,1", 19200, Parity::Even, 8, false); // parity in either case
    row("9600,M,6,2", 9600, Parity::Mark, 6, true);
    row("9600,s,8,1", 9600, Parity::Space, 8, false);
    row("300,N,5,1.5", 300, Parity::None, 5, true); // one and a half: CSTOPB with five data bits
    row("12345678,N,8,1", 12345678, Parity::None, 8, false);
}

void TestLineFraming::readsTheFourFields()
{
    QFETCH(QString, text);
    const std::optional<LineFraming> line = LineFraming::parse(text);
    QVERIFY(line);
    QTEST(int(line->baud), "baud");
    QTEST(int(line->parity), "parity");
    QTEST(line->dataBits, "dataBits");
    QTEST(line->twoStopBits, "twoStopBits");
}

void TestLineFraming::refuses_data()
{
    QTest::addColumn<QString>("text");
    // Here 1.5 stop bits are refused with eight data bits and 2 with five: five takes 1 or 1.5,
    // the other sizes 1 or 2. Blanks, a sign, a leading zero in the data bits and a baud rate of
    // nine digits are refused too, rather than repaired.
    for (const char* text :
         {"", "9600,N,8", "9600,N,8,1,", "9600, N,8,1", " 9600,N,8,1", "+9600,N,8,1", "0,N,8,1",
          "123456789,N,8,1", "96O0,N,8,1", "9600,X,8,1", "9600,NO,8,1", "9600,N,4,1", "9600,N,9,1",
          "9600,N,08,1", "9600,N,8,1.5", "300,N,5,2", "9600,N,8,3", "9600,N,8,"})
        QTest::newRow(text) << QString::fromLatin1(text);
}

void TestLineFraming::refuses()
{
    QFETCH(QString, text);
    QVERIFY(!LineFraming::parse(text));
}

void TestLineFraming::lineTimeCountsEveryFramingBit_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("bytes");
    QTest::addColumn<qint64>("ms");
    QTest::newRow("8N1: ten bits a byte") << QStringLiteral("9600,N,8,1") << qint64(960) << qint64(1000);
    // One start bit, seven data bits, the parity bit and two stop bits make eleven: 960 * 11 /
    // 9600 is 1.1 seconds.
    QTest::newRow("7E2: eleven bits a byte") << QStringLiteral("9600,E,7,2") << qint64(960) << qint64(1100);
    // 1 + 5 + 2 = 8 bits a byte, so 30 bytes are 240 bits, 800 ms at 300 baud; counting one and a
    // half would give 750.
    QTest::newRow("5N1.5 counts two stop bits") << QStringLiteral("300,N,5,1.5") << qint64(30) << qint64(800);
    QTest::newRow("a part of a millisecond rounds up")
        << QStringLiteral("115200,N,8,1") << qint64(1) << qint64(1);
    QTest::newRow("nothing takes no time") << QStringLiteral("9600,N,8,1") << qint64(0) << qint64(0);
}

void TestLineFraming::lineTimeCountsEveryFramingBit()
{
    QFETCH(QString, text);
    QFETCH(qint64, bytes);
    const std::optional<LineFraming> line = LineFraming::parse(text);
    QVERIFY(line);
    QTEST(line->lineTimeMs(bytes), "ms");
}

QTEST_GUILESS_MAIN(TestLineFraming)
#include "tst_lineframing.moc"
