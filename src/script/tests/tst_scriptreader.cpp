// platform
#include "platform/codepage.h"

// script
#include "script/scriptreader.h"
#include "script/tests/scriptoracle.h"

// Qt
#include <QRandomGenerator>
#include <QtTest>

using qv::ScriptReader;
using Outcome = ScriptReader::Outcome;
using Piece = ScriptReader::Piece;

// Makes Outcome known to Qt's meta-type system, through which addColumn<Outcome>() and QFETCH
// store and check a column. The macro specialises a Qt template, so it has to stand outside the
// anonymous namespace below.
Q_DECLARE_METATYPE(ScriptReader::Outcome)

namespace
{

// Writes as readable items: a byte as two hex digits, a text between double quotes.
QStringList describe(const std::vector<ScriptReader::Write>& writes)
{
    QStringList items;
    for (const auto& w : writes) {
        // The number is padded to two digits, so byte 10 reads as 0A. Only bytes are put in upper
        // case; a text keeps its own spelling.
        if (w.piece == Piece::Byte)
            items << QStringLiteral("%1").arg(w.byte, 2, 16, QLatin1Char('0')).toUpper();
        else
            items << QLatin1Char('"') + w.text + QLatin1Char('"');
    }
    return items;
}

// Each position is that of the character that completed the piece: the second digit of a byte or
// the closing quote of a text.
QList<qint64> positions(const std::vector<ScriptReader::Write>& writes)
{
    QList<qint64> list;
    for (const auto& w : writes)
        list << w.position;
    return list;
}

// Gives QCOMPARE two operands of one type, since range() builds a QList.
QList<qint64> toList(const std::vector<qint64>& v)
{
    return QList<qint64>(v.begin(), v.end());
}

// The bytes the writes put on a line: texts in CP949.
QByteArray wire(const std::vector<ScriptReader::Write>& writes)
{
    QByteArray bytes;
    // QByteArray(1, c) makes an array of exactly one byte, so a zero byte is appended like any
    // other and does not end a string.
    for (const auto& w : writes)
        bytes += w.piece == Piece::Byte ? QByteArray(1, char(w.byte)) : qv::codepage::toAnsi(w.text);
    return bytes;
}

// Both ends are included: range(10, 20) holds 11 values. The list is empty when to is less than
// from.
QList<qint64> range(qint64 from, qint64 to)
{
    QList<qint64> list;
    for (qint64 i = from; i <= to; ++i)
        list << i;
    return list;
}

// A random script of the characters a user types: digits, letters, blanks, commas, line ends as the pane
// gives them, quotes, Korean, and characters that look like digits but are not.
QString randomScript(QRandomGenerator& rng)
{
    static const QString hex = QStringLiteral("0123456789abcdefABCDEF");
    static const QString other = QStringLiteral("ghxzGHXZ/:@`,. \t");
    static const QStringList special = {
        QStringLiteral("\r\n"), QStringLiteral("\""), QStringLiteral("시리얼"),    QStringLiteral("똠"),
        QStringLiteral("１"),   QStringLiteral("Ａ"), QStringLiteral("\U0001F600")};
    // Every choice below is drawn from rng, so the same seed builds the same script again. Adding
    // or reordering a draw changes the script that a seed stands for.
    QString s;
    // The upper bound is exclusive, giving 0 to 79 tokens, so empty scripts occur too. Some tokens
    // hold several UTF-16 units, so a script can be longer than its token count.
    const int tokens = rng.bounded(0, 80);
    for (int i = 0; i < tokens; ++i) {
        // Out of ten kinds, four give a hex digit, two another typed character, one a Hangul
        // syllable (0xAC00 + 11171 is 0xD7A3, the last one) and three a special token. A quote is
        // one special in seven, about 4 tokens in 100, so a script of average length has one or
        // two quotes and both closed and unclosed texts turn up.
        const int kind = rng.bounded(10);
        if (kind < 4)
            s += hex.at(rng.bounded(hex.size()));
        else if (kind < 6)
            s += other.at(rng.bounded(other.size()));
        else if (kind < 7)
            s += QChar(char16_t(0xAC00 + rng.bounded(11172)));
        else
            s += special.at(rng.bounded(special.size()));
    }
    return s;
}

} // namespace

// Checks the reader in two ways: fixed scripts with their results spelled out, and random scripts
// against oracleRead(). QtTest runs the private slots as tests and calls rules() once for each row
// that rules_data() adds, pairing the two by name.
class TestScriptReader : public QObject
{
    Q_OBJECT
private slots:
    void rules_data();
    void rules();
    void workedExampleProgress();
    void everyByteValue();
    void passByPass();
    void matchesOracleOnRandomScripts();
};

void TestScriptReader::rules_data()
{
    // Names and types here must match the QFETCH lines in rules(). The writes column holds the
    // form describe() gives: bytes as upper case digits, texts within their quotes.
    QTest::addColumn<QString>("script");
    QTest::addColumn<QStringList>("writes");
    QTest::addColumn<Outcome>("outcome");
    QTest::addColumn<bool>("dropped");

    const auto row = [](const char* name, const QString& script, const QStringList& writes, Outcome outcome,
                        bool dropped) { QTest::newRow(name) << script << writes << outcome << dropped; };
    const Outcome end = Outcome::End;
    const Outcome unclosed = Outcome::UnclosedQuote;

    // The 4 and the 1 pair up across the blank to give 41, x is skipped, and the 7 finds no
    // partner, so dropped is true.
    row("worked example", QStringLiteral("1b,40 \"AB\" 0A 4 1 x7"), {"1B", "40", "\"AB\"", "0A", "41"}, end,
        true);
    row("empty script", QString(), {}, end, false);
    row("upper case digits", QStringLiteral("1B40"), {"1B", "40"}, end, false);
    row("lower case digits", QStringLiteral("1b40"), {"1B", "40"}, end, false);
    row("blanks and commas between any digits", QStringLiteral(" 1 ,B, 4 ,0, "), {"1B", "40"}, end, false);
    row("odd digit count drops the last", QStringLiteral("123"), {"12"}, end, true);
    row("lone digit", QStringLiteral("7"), {}, end, true);
    // The 4 is held while the text goes out, so the text comes first although the byte's first
    // digit stands before it in the script.
    row("waiting digit survives a text", QStringLiteral("4\"AB\"1"), {"\"AB\"", "41"}, end, false);
    row("waiting digit survives an empty text", QStringLiteral("4\"\"1"), {"\"\"", "41"}, end, false);
    row("two quotes send an empty text", QStringLiteral("\"\""), {"\"\""}, end, false);
    row("empty text between bytes", QStringLiteral("12\"\"34"), {"12", "\"\"", "34"}, end, false);
    row("texts back to back", QStringLiteral("\"A\"\"B\""), {"\"A\"", "\"B\""}, end, false);
    row("digits inside quotes are text", QStringLiteral("\"1b\""), {"\"1b\""}, end, false);
    row("line break inside quotes is text", QStringLiteral("\"A\r\nB\""), {"\"A\r\nB\""}, end, false);
    row("line break outside quotes is skipped", QStringLiteral("1\r\n2"), {"12"}, end, false);
    row("blanks inside quotes are kept", QStringLiteral("\" A B \""), {"\" A B \""}, end, false);
    row("korean inside quotes", QStringLiteral("\"시리얼 통신\""), {"\"시리얼 통신\""}, end, false);
    row("korean outside quotes is skipped", QStringLiteral("1한2"), {"12"}, end, false);
    row("letters g to z and G to Z leave a waiting digit", QStringLiteral("1gGxXzZ2"), {"12"}, end, false);
    // These characters sit one code outside the three ranges in hexValue(): / and : around 0 to 9,
    // @ and G around A to F, the back quote and g around a to f. A bound that is off by one would
    // show here.
    row("neighbours of the digit ranges", QStringLiteral("/:@G`g"), {}, end, false);
    // The x is skipped like any other character, so 0 pairs with 4 and the 1 is left over.
    row("no prefixes", QStringLiteral("0x41"), {"04"}, end, true);
    row("full-width digits are not digits", QStringLiteral("１２ＡＢ"), {}, end, false);
    // The search for a closing quote starts at index 3, the length of the script, and finds
    // nothing.
    row("quote as the last character", QStringLiteral("12\""), {"12"}, unclosed, false);
    row("unclosed text is dropped", QStringLiteral("\"AB"), {}, unclosed, false);
    // The 1 was read before the quote, so it still waits when the walk stops: an unclosed quote
    // and a dropped digit can be reported together.
    row("unclosed text drops a waiting digit", QStringLiteral("1\"AB"), {}, unclosed, true);
    // The second quote ends the text, the B after it waits as a digit, and the third quote opens a
    // new text that never closes.
    row("no escape inside a text", QStringLiteral("\"A\"B\"C"), {"\"A\""}, unclosed, true);
    row("texts and bytes keep their order", QStringLiteral("\"x\"01\"y\"02"), {"\"x\"", "01", "\"y\"", "02"},
        end, false);
    row("surrogate pair inside quotes", QStringLiteral("\"\U0001F600\""), {"\"\U0001F600\""}, end, false);
}

void TestScriptReader::rules()
{
    QFETCH(QString, script);
    QFETCH(QStringList, writes);
    QFETCH(Outcome, outcome);
    QFETCH(bool, dropped);

    const ScriptReader::Reading reading = ScriptReader::readAll(script);
    QCOMPARE(describe(reading.writes), writes);
    QCOMPARE(reading.outcome, outcome);
    QCOMPARE(reading.droppedDigit, dropped);
}

void TestScriptReader::workedExampleProgress()
{
    const QString script = QStringLiteral("1b,40 \"AB\" 0A 4 1 x7");
    QCOMPARE(script.size(), 20);
    const ScriptReader::Reading reading = ScriptReader::readAll(script);
    // The quoted text moves the bar from 6 to 10 at once.
    QCOMPARE(toList(reading.progress), range(1, 6) + range(10, 20));
    // The characters at these positions are b, 0, the closing quote, A and 1. The 7 at position 20
    // completes nothing, so it appears in progress but not here.
    QCOMPARE(positions(reading.writes), (QList<qint64>{2, 5, 10, 13, 17}));
    QCOMPARE(wire(reading.writes), QByteArray::fromHex("1b40"
                                                       "4142"
                                                       "0a41"));
}

void TestScriptReader::everyByteValue()
{
    for (int b = 0; b < 256; ++b) {
        const QString lower = QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
        // Byte 0xAB is tried as ab, AB and "a ,b". The last spelling puts skipped characters
        // between the digits.
        const QStringList spellings = {lower, lower.toUpper(),
                                       lower.left(1) + QStringLiteral(" ,") + lower.mid(1)};
        for (const QString& digits : spellings) {
            const ScriptReader::Reading reading = ScriptReader::readAll(digits);
            // This check comes first because front() on an empty vector is undefined; a failed
            // QVERIFY2 leaves the function before that.
            QVERIFY2(reading.writes.size() == 1, qPrintable(digits));
            QCOMPARE(reading.writes.front().piece, Piece::Byte);
            QCOMPARE(int(reading.writes.front().byte), b);
        }
    }
}

void TestScriptReader::passByPass()
{
    // The walk's view: one character per pass, a whole quoted text in one pass, End only after the last.
    ScriptReader reader(QStringLiteral("4\"A\r\nB\"1"));
    // The 4 is character 1, the quotes are 2 and 7, and the 1 is character 8. A line break counts
    // as two characters.
    ScriptReader::Pass pass = reader.next();
    QCOMPARE(pass.outcome, Outcome::Continue);
    QCOMPARE(pass.piece, Piece::None);
    QVERIFY(reader.digitWaiting());
    QCOMPARE(reader.position(), 2);

    pass = reader.next();
    QCOMPARE(pass.piece, Piece::Text);
    QCOMPARE(pass.text.toString(), QStringLiteral("A\r\nB"));
    QCOMPARE(reader.position() - 1, 7); // the closing quote
    QVERIFY(reader.digitWaiting());

    // The held 4 and this 1 make 16 * 4 + 1 = 0x41, and the pair is no longer waiting.
    pass = reader.next();
    QCOMPARE(pass.piece, Piece::Byte);
    QCOMPARE(int(pass.byte), 0x41);
    QVERIFY(!reader.digitWaiting());

    pass = reader.next();
    QCOMPARE(pass.outcome, Outcome::End);
    QCOMPARE(pass.piece, Piece::None);
    QCOMPARE(reader.next().outcome, Outcome::End); // stays at the end
}

void TestScriptReader::matchesOracleOnRandomScripts()
{
    // Without QV_SEED the seeds run from 1 to 3000. Setting it to the seed named in a failure
    // makes that script the first one tried.
    const quint32 first = qEnvironmentVariableIsSet("QV_SEED") ? qEnvironmentVariableIntValue("QV_SEED") : 1;
    const int runs = 3000;
    for (quint32 seed = first; seed < first + runs; ++seed) {
        // A fresh generator for each seed makes a script depend on its own seed alone, not on the
        // runs before it.
        QRandomGenerator rng(seed);
        const QString script = randomScript(rng);
        const ScriptReader::Reading got = ScriptReader::readAll(script);
        const qv::test::OracleReading want = qv::test::oracleRead(script);

        // Bytes are compared first because a mismatch there can be pinned to one offset.
        const QByteArray gotBytes = wire(got.writes);
        const QByteArray wantBytes = wire(want.writes);
        if (gotBytes != wantBytes) {
            // The scan stops at the end of the shorter array. If the reader gave 1b and the oracle
            // 1b 40, at is 1 and the message shows none for the reader and 40 for the oracle.
            qsizetype at = 0;
            while (at < gotBytes.size() && at < wantBytes.size() && gotBytes.at(at) == wantBytes.at(at))
                ++at;
            QFAIL(qPrintable(QStringLiteral("seed %1: first differing byte at %2 (reader %3, oracle %4)")
                                 .arg(seed)
                                 .arg(at)
                                 .arg(at < gotBytes.size() ? QString::number(quint8(gotBytes.at(at)), 16)
                                                           : QStringLiteral("none"))
                                 .arg(at < wantBytes.size() ? QString::number(quint8(wantBytes.at(at)), 16)
                                                            : QStringLiteral("none"))));
        }
        // The script is printed as the hex of its UTF-8 form, so quotes, line breaks and Korean
        // stay readable in any log and can be turned back into the script.
        const auto context = [&](const char* what) {
            return QStringLiteral("seed %1: %2 differ for script %3")
                .arg(seed)
                .arg(QLatin1String(what))
                .arg(QString::fromLatin1(script.toUtf8().toHex()))
                .toLocal8Bit();
        };
        // Equal bytes do not prove equal pieces: the text "A" and the byte 41 look the same once
        // joined, and an empty text adds no byte at all.
        QVERIFY2(describe(got.writes) == describe(want.writes), context("writes").constData());
        QVERIFY2(positions(got.writes) == positions(want.writes), context("write positions").constData());
        // With an unclosed quote both lists end at the character before the opening quote, since
        // neither side records the pass that fails.
        QVERIFY2(got.progress == want.progress, context("progress values").constData());
        QVERIFY2(got.outcome == want.outcome, context("outcomes").constData());
        QVERIFY2(got.droppedDigit == want.droppedDigit, context("dropped digits").constData());
    }
}

// Runs the tests under QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestScriptReader)
#include "tst_scriptreader.moc"
