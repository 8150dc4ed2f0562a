// check
#include "check/timetext.h"

// Qt
#include <QtTest>

using qv::check::TimeText;

class TestTimeText : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
};

void TestTimeText::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("ms"); // -1: refused
    QTest::newRow("bare milliseconds") << "500" << qint64(500);
    QTest::newRow("ms") << "500ms" << qint64(500);
    QTest::newRow("seconds") << "2s" << qint64(2000);
    QTest::newRow("a fraction of a second") << "1.5s" << qint64(1500);
    QTest::newRow("zero") << "0" << qint64(0);
    QTest::newRow("a day") << "86400s" << qint64(86400000);
    // 86401 * 1000 = 86401000 exceeds the limit of 86400000, which the row above just reaches.
    QTest::newRow("longer than a day") << "86401s" << qint64(-1);
    QTest::newRow("a fraction of a millisecond") << "1.5ms" << qint64(-1);
    // Without a unit the number counts milliseconds, so its point alone gets it refused.
    QTest::newRow("bare fraction") << "0.5" << qint64(-1);
    QTest::newRow("negative") << "-5" << qint64(-1);
    // Neither suffix matches, so the m stays in the number and is refused as a foreign character.
    QTest::newRow("minutes are not a unit") << "2m" << qint64(-1);
    QTest::newRow("unit alone") << "ms" << qint64(-1);
    QTest::newRow("two points") << "1.2.3s" << qint64(-1);
    QTest::newRow("blank inside") << "5 ms" << qint64(-1);
    QTest::newRow("empty") << "" << qint64(-1);
    QTest::newRow("exponent") << "1e3" << qint64(-1);
    QTest::newRow("upper-case unit") << "2S" << qint64(-1);
}

void TestTimeText::parse()
{
    QFETCH(QString, text);
    QFETCH(qint64, ms);
    QString error;
    const auto got = TimeText::parse(text, &error);
    // Zero is a valid time, so >= 0 separates the accepted rows from those with -1.
    QCOMPARE(got.has_value(), ms >= 0);
    // A refusal must quote the text as typed. For an empty text the quotes themselves are looked
    // for, since contains() is true for any empty string.
    if (got)
        QCOMPARE(*got, ms);
    else
        QVERIFY2(error.contains(text.isEmpty() ? QStringLiteral("''") : text), qPrintable(error));
}

QTEST_GUILESS_MAIN(TestTimeText)
#include "tst_timetext.moc"
