// platform
#include "platform/codepage.h"

// script
#include "script/scriptreader.h"
#include "script/testscript.h"

// Qt
#include <QtTest>

using qv::ScriptReader;
using qv::TestScript;

// Checks the self-test page on two levels: as script text, and as the bytes that text turns into.
// portWord() and script() compare TestScript's strings literally, while bytesOfThePage() feeds
// build() through ScriptReader::readAll and the code page conversion, with no window or port
// involved. The tests share no state; each gets its rows from the _data slot of the same name,
// which QtTest runs first.
class TestTestScript : public QObject
{
    Q_OBJECT
private slots:
    void portWord_data();
    void portWord();
    void script_data();
    void script();
    void bytesOfThePage_data();
    void bytesOfThePage();
};

void TestTestScript::portWord_data()
{
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("word");
    QTest::newRow("COM1") << "COM1"
                          << "시리얼 통신";
    QTest::newRow("COM2") << "COM2"
                          << "시리얼 통신";
    QTest::newRow("LPT1") << "LPT1"
                          << "패러렐 통신";
    // The comparison is exact: a change of case or a trailing blank already falls back to the
    // serial word, and so does an empty name.
    QTest::newRow("lower case lpt1 is not LPT1") << "lpt1"
                                                 << "시리얼 통신";
    QTest::newRow("LPT1 with a blank") << "LPT1 "
                                       << "시리얼 통신";
    QTest::newRow("no port") << ""
                             << "시리얼 통신";
}

void TestTestScript::portWord()
{
    QFETCH(QString, port);
    QFETCH(QString, word);
    QCOMPARE(TestScript::portWord(port), word);
}

void TestTestScript::script_data()
{
    QTest::addColumn<QString>("word");
    QTest::newRow("serial") << "시리얼 통신";
    QTest::newRow("parallel") << "패러렐 통신";
}

void TestTestScript::script()
{
    QFETCH(QString, word);
    // The page spelled out as plain literals, independent of how build() glues its quotes
    // together. The join puts CR LF between the six lines and none after the last, so an extra
    // line end in build() fails here.
    const QStringList lines = {
        QStringLiteral("\"%1중입니다\",0a").arg(word),
        QStringLiteral("\"12\",1b,21,01,\"34\",1b,21,10,\"56\",1b,21,20,\"78\",1b,21,80,\"90\",0a"),
        QStringLiteral("1b,\"@\",\"12345\",1d,42,01,\"ABCD\",1d,42,00,\"67890\",0a"),
        QStringLiteral("1b,\"@\",\"CODE 39 Test\",0a,0a"),
        QStringLiteral("1d,48,02,1d,6b,04,\"123456789\",00,00,00"),
        QStringLiteral("\"%1 테스트 OK\",0a,0a").arg(word),
    };
    QCOMPARE(TestScript::build(word), lines.join(QStringLiteral("\r\n")));
}

void TestTestScript::bytesOfThePage_data()
{
    QTest::addColumn<QString>("word");
    QTest::addColumn<QByteArray>("line1");
    QTest::addColumn<QByteArray>("line6");
    // CP949 takes two bytes for a Korean syllable and one for a blank: line1 is nine syllables and
    // a blank, 19 bytes, without the 0A that follows it.
    QTest::newRow("serial") << "시리얼 통신" << QByteArray::fromHex("BDC3B8AEBEF320C5EBBDC5C1DFC0D4B4CFB4D9")
                            << QByteArray::fromHex("BDC3B8AEBEF320C5EBBDC520C5D7BDBAC6AE204F4B");
    QTest::newRow("parallel") << "패러렐 통신"
                              << QByteArray::fromHex("C6D0B7AFB7BC20C5EBBDC5C1DFC0D4B4CFB4D9")
                              << QByteArray::fromHex("C6D0B7AFB7BC20C5EBBDC520C5D7BDBAC6AE204F4B");
}

void TestTestScript::bytesOfThePage()
{
    QFETCH(QString, word);
    QFETCH(QByteArray, line1);
    QFETCH(QByteArray, line6);

    const ScriptReader::Reading reading = ScriptReader::readAll(TestScript::build(word));
    QCOMPARE(reading.outcome, ScriptReader::Outcome::End);
    QVERIFY(!reading.droppedDigit);

    QByteArray bytes;
    int texts = 0;
    for (const auto& w : reading.writes) {
        if (w.piece == ScriptReader::Piece::Text) {
            ++texts;
            bytes += qv::codepage::toAnsi(w.text);
        } else {
            bytes += char(w.byte);
        }
    }
    const QByteArray want = line1 + QByteArray::fromHex("0A") + "12" + QByteArray::fromHex("1B2101") + "34" +
                            QByteArray::fromHex("1B2110") + "56" + QByteArray::fromHex("1B2120") + "78" +
                            QByteArray::fromHex("1B2180") + "90" + QByteArray::fromHex("0A") +
                            QByteArray::fromHex("1B") + "@" + "12345" + QByteArray::fromHex("1D4201") +
                            "ABCD" + QByteArray::fromHex("1D4200") + "67890" + QByteArray::fromHex("0A") +
                            QByteArray::fromHex("1B") + "@" + "CODE 39 Test" + QByteArray::fromHex("0A0A") +
                            QByteArray::fromHex("1D48021D6B04") + "123456789" +
                            QByteArray::fromHex("000000") + line6 + QByteArray::fromHex("0A0A");
    QCOMPARE(bytes.toHex(' '), want.toHex(' '));
    // One write per text and per byte: 14 texts and 36 single bytes (line 2 alone: 5 texts, 13 bytes).
    QCOMPARE(texts, 14);
    // The other script lines give 1, 8, 3, 9 and 2 bytes, and 1 + 13 + 8 + 3 + 9 + 2 = 36. The
    // counts catch what the joined bytes cannot: a text split into several writes.
    QCOMPARE(int(reading.writes.size()), 14 + 36);
}

QTEST_GUILESS_MAIN(TestTestScript)
#include "tst_testscript.moc"
