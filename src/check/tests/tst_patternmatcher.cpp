// check
#include "check/pattern.h"
#include "check/patternmatcher.h"

// Qt
#include <QRandomGenerator>
#include <QtTest>

// std
#include <functional>

using qv::check::Pattern;
using qv::check::PatternMatcher;
using Kind = PatternMatcher::Result::Kind;

// Tests how byte patterns are parsed and how received bytes are matched against them, using tables
// and random cases. Pattern texts are either parsed and compared in printed form or refused with a
// reason; parsed patterns are then run against bytes. The random cases set three readings side by
// side: a match in one call, a matcher fed in pieces, and a slow search through star lengths. The
// last test counts examined bytes instead of measuring time. Declaring the verdict as a metatype
// lets it travel through Qt Test's data columns.
Q_DECLARE_METATYPE(Kind)

namespace
{

// Turns hex digits into raw bytes, so "00" becomes a real NUL; an empty text gives an empty array.
QByteArray hex(const char* text)
{
    return QByteArray::fromHex(QByteArray(text));
}

// For patterns that must parse: a refusal ends the whole test program through qFatal, so the
// dereference is reached only with a pattern in hand.
Pattern parsed(const QString& text)
{
    QString error;
    const auto pattern = Pattern::parse(text, &error);
    if (!pattern)
        qFatal("pattern %s: %s", qPrintable(text), qPrintable(error));
    return *pattern;
}

// A second reading, plainly correct and slow: every choice of star lengths in the order "first star
// shortest first", each tried against the bytes element by element.
qsizetype oracleMatch(const Pattern& pattern, const QByteArray& bytes)
{
    const auto& elements = pattern.elements();
    // Below, only the number of stars counts: lengths[k] holds how many bytes the k-th star takes
    // in the current try.
    std::vector<int> stars;
    for (size_t i = 0; i < elements.size(); ++i)
        if (elements[i].kind == Pattern::Element::Kind::Star)
            stars.push_back(int(i));
    std::vector<int> lengths(stars.size(), 0);
    const int n = int(bytes.size());
    // A std::function, because the lambda has to call itself by name. Each level fixes the length
    // of one star and leaves the later ones to the next level; the result is the end of the match,
    // or -1.
    std::function<qsizetype(size_t)> choose = [&](size_t star) -> qsizetype {
        if (star == stars.size()) {
            int pos = 0;
            size_t s = 0;
            for (const auto& e : elements) {
                if (e.kind == Pattern::Element::Kind::Star) {
                    pos += lengths[s++];
                    continue;
                }
                // Running out of bytes and meeting a wrong byte both give -1, so the oracle cannot
                // tell NeedMore from Mismatch.
                if (pos >= n || !e.accepts(quint8(bytes[pos])))
                    return -1;
                ++pos;
            }
            // Matching starts at byte 0, so pos is also the match length. A star may push pos past
            // the end with no element after it to notice, hence the bound.
            return pos <= n ? pos : -1;
        }
        // Shortest first, and the first hit wins. For "* 12 * 34" against 12 12 34 34 the first
        // star takes 0 bytes; the second fails with 0, then takes 1, and the match ends at 3.
        for (int len = 0; len <= n; ++len) {
            lengths[star] = len;
            if (const qsizetype end = choose(star + 1); end >= 0)
                return end;
        }
        return -1;
    };
    return choose(0);
}

} // namespace

// Qt Test runs the private slots as tests; a slot ending in _data fills the table for its
// namesake, which then runs once for each row.
class TestPatternMatcher : public QObject
{
    Q_OBJECT
private slots:
    void parse_data();
    void parse();
    void refused_data();
    void refused();
    void match_data();
    void match();
    void randomAgainstOracle();
    void eachByteIsReadOnce_data();
    void eachByteIsReadOnce();
};

// "shown" is the normal form that Pattern::text() must print, which may differ from what was
// typed.
void TestPatternMatcher::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("hex pairs") << "1B 40"
                               << "1B 40";
    // Commas separate like blanks, and two in a row add no element between them.
    QTest::newRow("commas and lower case") << "1b,40,,0a"
                                           << "1B 40 0A";
    QTest::newRow("any byte") << "??"
                              << "??";
    QTest::newRow("mask") << "12/12"
                          << "12/12";
    // The value is printed as typed: 1F stays 1F, although the mask 0C compares only bits 2 and 3.
    QTest::newRow("mask keeps only masked bits") << "1f/0C"
                                                 << "1F/0C";
    // With mask FF every bit is compared, so the element equals a plain byte and prints as one.
    QTest::newRow("full mask is a byte") << "12/FF"
                                         << "12";
    // A text becomes one element per encoded byte, not per character: the Korean syllable gives
    // the two bytes C7 D1.
    QTest::newRow("text in CP949") << "\"Hi 한\""
                                   << "48 69 20 C7 D1";
    QTest::newRow("text beside a byte, no blank") << "0A\"ok\"0D"
                                                  << "0A 6F 6B 0D";
    QTest::newRow("a hash inside a text is a byte") << "\"#\""
                                                    << "23";
    QTest::newRow("star") << "* 12"
                          << "* 12";
    QTest::newRow("two stars are one") << "12 * * 34"
                                       << "12 * 34";
    QTest::newRow("NUL") << "00 00"
                         << "00 00";
    QTest::newRow("tab separates") << "12\t34"
                                   << "12 34";
}

void TestPatternMatcher::parse()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(parsed(text).text(), shown);
}

// "reason" need only be a part of the error message, so the wording around it may change without
// breaking a row.
void TestPatternMatcher::refused_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("reason");
    QTest::newRow("one digit") << "1"
                               << "'1' is not a hex pair";
    QTest::newRow("three digits") << "123"
                                  << "'123' is not";
    QTest::newRow("not hex") << "1G"
                             << "'1G' is not";
    QTest::newRow("half a mask") << "12/"
                                 << "'12/' is not";
    QTest::newRow("single ?") << "?"
                              << "'?' is not";
    QTest::newRow("open quote") << "\"abc"
                                << "not closed";
    QTest::newRow("not CP949") << "\"\u00e9\u0301\U0001F600\""
                               << "no CP949 form";
    QTest::newRow("empty") << ""
                           << "empty";
    // Quotes with nothing between them add no element, so the refusal is the same as for a blank
    // pattern.
    QTest::newRow("empty text") << "\"\""
                                << "empty";
    QTest::newRow("a star alone") << "* *"
                                  << "* alone matches without a byte";
}

void TestPatternMatcher::refused()
{
    QFETCH(QString, text);
    QFETCH(QString, reason);
    QString error;
    QVERIFY(!Pattern::parse(text, &error));
    QVERIFY2(error.contains(reason), qPrintable(error));
}

// A NeedMore row carries 0 in "where" as a filler; match() does not compare it.
void TestPatternMatcher::match_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<QByteArray>("received");
    QTest::addColumn<Kind>("kind");
    QTest::addColumn<int>("where"); // Match: the length; Mismatch: the byte to blame

    QTest::newRow("one byte") << "12" << hex("12") << Kind::Match << 1;
    QTest::newRow("takes only its own bytes") << "12" << hex("1213") << Kind::Match << 1;
    QTest::newRow("nothing yet") << "12" << hex("") << Kind::NeedMore << 0;
    QTest::newRow("a prefix") << "12 34" << hex("12") << Kind::NeedMore << 0;
    QTest::newRow("wrong first byte") << "12" << hex("1E") << Kind::Mismatch << 0;
    QTest::newRow("wrong second byte") << "12 34" << hex("1235") << Kind::Mismatch << 1;
    QTest::newRow("NUL bytes") << "00 00 41" << hex("000041") << Kind::Match << 3;
    QTest::newRow("NUL is not any other byte") << "00" << hex("01") << Kind::Mismatch << 0;
    QTest::newRow("any byte takes NUL") << "?? 12" << hex("0012") << Kind::Match << 2;
    // 1E & 12 is 12, the wanted value; the extra bits 2 and 3 lie outside the mask.
    QTest::newRow("mask: bits 1 and 4 set") << "12/12" << hex("1E") << Kind::Match << 1;
    QTest::newRow("mask: bit 4 clear") << "12/12" << hex("02") << Kind::Mismatch << 0;
    // Bit 7 is in the mask 92 but not in the value 12, so it must be clear; in 92 it is set.
    QTest::newRow("mask: bit 7 clear wanted") << "12/92" << hex("92") << Kind::Mismatch << 0;
    QTest::newRow("mask: zero bits under it") << "00/08 ??" << hex("F7FF") << Kind::Match << 2;
    // Both sides are masked before comparing: FF & 01 and 01 & 01 are both 01.
    QTest::newRow("mask: value's unmasked bits do not count") << "FF/01" << hex("01") << Kind::Match << 1;
    QTest::newRow("star skips a stray byte") << "* 12" << hex("4112") << Kind::Match << 2;
    QTest::newRow("star takes nothing when it can") << "* 12" << hex("12") << Kind::Match << 1;
    QTest::newRow("star takes as few as it can") << "* 12" << hex("411212") << Kind::Match << 2;
    // A leading star can skip whatever has come, so bytes without a 12 leave the match open
    // instead of failing it.
    QTest::newRow("star waits") << "* 12" << hex("414243") << Kind::NeedMore << 0;
    QTest::newRow("star in the middle") << "1B * 0A" << hex("1B41420A") << Kind::Match << 4;
    QTest::newRow("star in the middle, bytes before it wrong")
        << "1B * 0A" << hex("1C0A") << Kind::Mismatch << 0;
    QTest::newRow("star at the end takes nothing") << "12 *" << hex("1234") << Kind::Match << 1;
    // With the star at 0 bytes the second 12 stands where 34 is wanted; with 1 byte skipped, 12 34
    // fits and the match ends at 3.
    QTest::newRow("star backs up") << "* 12 34" << hex("121234") << Kind::Match << 3;
    QTest::newRow("two stars: the first shortest") << "* 12 * 34" << hex("12123434") << Kind::Match << 3;
    // Under the mask F0 the bytes 01, 02 and 03 give 00 and are skipped; 1F gives 10 and is taken
    // as the fourth byte.
    QTest::newRow("star before a mask") << "* 10/F0" << hex("0102031F") << Kind::Match << 4;
    QTest::newRow("text") << "\"OK\"" << QByteArray("OK") << Kind::Match << 2;
    QTest::newRow("text is case-sensitive") << "\"OK\"" << QByteArray("Ok") << Kind::Mismatch << 1;
}

void TestPatternMatcher::match()
{
    QFETCH(QString, pattern);
    QFETCH(QByteArray, received);
    QFETCH(Kind, kind);
    QFETCH(int, where);
    const auto result = PatternMatcher::match(parsed(pattern), received);
    QCOMPARE(result.kind, kind);
    if (kind == Kind::Match)
        QCOMPARE(int(result.length), where);
    // Length is checked only for a match and the blamed byte only for a mismatch.
    if (kind == Kind::Mismatch)
        QCOMPARE(int(result.at), where);
}

// Random small patterns over a small alphabet against the oracle; a mismatch prints its seed and case.
void TestPatternMatcher::randomAgainstOracle()
{
    // Together with the byte values 0 to 3 drawn below, these cover each way an element can tell
    // bytes apart: 00, 01, another even byte (02) and another odd one (03, which 01/01 accepts).
    const char* const alphabet[] = {"00", "01", "??", "01/01", "*"};
    // Fixed seeds make each run draw the same cases, so a printed seed is enough to repeat a
    // failure.
    for (quint32 seed = 1; seed <= 20000; ++seed) {
        QRandomGenerator random(seed);
        QStringList words;
        const int count = 1 + int(random.bounded(6));
        for (int i = 0; i < count; ++i)
            words << QString::fromLatin1(alphabet[random.bounded(5)]);
        if (!words.contains(QStringLiteral("00")) && !words.contains(QStringLiteral("01")) &&
            !words.contains(QStringLiteral("??")) && !words.contains(QStringLiteral("01/01")))
            words << QStringLiteral("00"); // a star alone is refused
        QByteArray bytes;
        const int length = int(random.bounded(9));
        for (int i = 0; i < length; ++i)
            bytes.append(char(random.bounded(4)));
        const Pattern pattern = parsed(words.join(u' '));
        const auto got = PatternMatcher::match(pattern, bytes);
        // Fed in random pieces, letting go of every byte it no longer needs, it answers the same.
        PatternMatcher fed(pattern);
        PatternMatcher::Result piecewise;
        // Pieces are 1 to 3 new bytes long. The loop goes on after a verdict is reached, so
        // feeding more bytes must leave a Match or Mismatch as it was.
        for (qsizetype at = 0; at < bytes.size();) {
            const qsizetype end = std::min(bytes.size(), at + 1 + qsizetype(random.bounded(3)));
            // needed() is the offset of the earliest byte the matcher still wants. If it lies
            // before at, those old bytes are handed over again; the min keeps new bytes from being
            // skipped.
            const qsizetype from = std::min(fed.needed(), at);
            piecewise = fed.feed(QByteArrayView(bytes).sliced(from, end - from), from);
            at = end;
        }
        // With no bytes the loop does not run, so one empty feed is needed to get a verdict to
        // compare.
        if (bytes.isEmpty())
            piecewise = fed.feed({});
        QVERIFY2(piecewise.kind == got.kind && piecewise.length == got.length && piecewise.at == got.at,
                 qPrintable(QStringLiteral("seed %1: fed in pieces").arg(seed)));
        const qsizetype expected = oracleMatch(pattern, bytes);
        const QString where = QStringLiteral("seed %1: %2 against %3")
                                  .arg(seed)
                                  .arg(pattern.text(), QString::fromLatin1(bytes.toHex(' ')));
        if (expected >= 0) {
            QVERIFY2(got.kind == Kind::Match && got.length == expected, qPrintable(where));
            continue;
        }
        QVERIFY2(got.kind != Kind::Match, qPrintable(where));
        if (got.kind == Kind::Mismatch) {
            // Final: no byte that may still come makes it match.
            for (int extra = 0; extra < 16; ++extra) {
                // The two low bits of extra give the first added byte and the two high bits the
                // second, so 6 appends 02 01; the 16 rounds cover all pairs of values 0 to 3.
                QByteArray longer = bytes;
                longer.append(char(extra & 3)).append(char(extra >> 2));
                QVERIFY2(oracleMatch(pattern, longer) < 0,
                         qPrintable(where + QStringLiteral(" can still match")));
            }
        }
    }
}

void TestPatternMatcher::eachByteIsReadOnce_data()
{
    QTest::addColumn<QString>("pattern");
    QTest::addColumn<char>("fill"); // the byte the device sends, over and over
    QTest::addColumn<int>("kib");

    QStringList zeros;
    // Over a stream of zeros each start fits for 255 elements and fails at the closing 01, the
    // costly case for a matcher that starts over.
    for (int i = 0; i < 255; ++i)
        zeros << QStringLiteral("00");
    const QString longRun = QStringLiteral("* ") + zeros.join(u' ') + QStringLiteral(" 01");
    QStringList starred{QStringLiteral("00")};
    for (int i = 0; i < 20; ++i)
        starred << QStringLiteral("*") << QStringLiteral("00");
    starred << QStringLiteral("01");
    const QString manyStars = starred.join(u' ');
    // The sizes double from row to row, and the expected count of examined bytes doubles with
    // them.
    for (int kib : {256, 512, 1024})
        QTest::addRow("a star before 255 zeros and a 01, %d KiB of zeros", kib) << longRun << '\0' << kib;
    for (int kib : {1024, 2048, 4096})
        QTest::addRow("20 stars between zeros, %d KiB of zeros", kib) << manyStars << '\0' << kib;
}

// The patterns that took time quadratic in the bytes when each read ran the match again from the start:
// fed as a line delivers them, in reads of 4 KiB, each byte is read exactly once, so the work is linear in
// the bytes received whatever their number (counted, not timed).
void TestPatternMatcher::eachByteIsReadOnce()
{
    QFETCH(QString, pattern);
    QFETCH(char, fill);
    QFETCH(int, kib);
    PatternMatcher matcher(parsed(pattern));
    const QByteArray read(4096, fill);
    PatternMatcher::Result result;
    // at is the offset of the read within the whole stream, not within the buffer. The sizes are
    // multiples of 4 KiB, so the reads add up exactly: 256 KiB is 64 reads.
    for (qsizetype at = 0; at < qsizetype(kib) * 1024; at += read.size())
        result = matcher.feed(read, at);
    // Both patterns end in 01 and the stream holds only zeros, so the verdict must stay open to
    // the end.
    QCOMPARE(result.kind, Kind::NeedMore);
    QCOMPARE(matcher.examined(), qint64(kib) * 1024);
    // Nothing already received is wanted again, so a caller could drop its whole buffer although
    // the match is still open.
    QCOMPARE(matcher.needed(), qsizetype(kib) * 1024);
}

// Runs without a GUI application. The moc output is included after it because the Q_OBJECT class
// is defined in this source file.
QTEST_GUILESS_MAIN(TestPatternMatcher)
#include "tst_patternmatcher.moc"
