// platform
#include "platform/codepage.h"

// Qt
#include <QTest>

// std
#include <atomic>
#include <thread>
#include <vector>

namespace cp = qv::codepage;

// Checks the code page 949 conversions in both directions: first by tables of single cases, then
// over every Hangul syllable, then from six threads at once. The plain functions must put a
// replacement for what they cannot convert, while the exact ones must return nothing.
class TestCodepage : public QObject
{
    Q_OBJECT

private slots:
    void toAnsi_data();
    void toAnsi();
    void fromAnsi_data();
    void fromAnsi();
    void roundTripOfEveryHangulSyllable();
    void threadsConvertAtOnceBetweenConversionsCutShort();
};

// The last column also decides what toAnsiExact() must return and whether the bytes are converted
// back.
void TestCodepage::toAnsi_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("representable");
    QTest::newRow("empty") << QString() << QByteArray() << true;
    QTest::newRow("ascii") << QStringLiteral("AB\r\n\x7f") << QByteArray("AB\r\n\x7f") << true;
    // Five syllables of two bytes each and a one-byte space make 11 bytes.
    QTest::newRow("korean") << QStringLiteral("시리얼 통신")
                            << QByteArray("\xBD\xC3\xB8\xAE\xBE\xF3\x20\xC5\xEB\xBD\xC5") << true;
    QTest::newRow("message") << QStringLiteral("시리얼 통신중입니다")
                             << QByteArray(
                                    "\xBD\xC3\xB8\xAE\xBE\xF3\x20\xC5\xEB\xBD\xC5\xC1\xDF\xC0\xD4\xB4\xCF"
                                    "\xB4\xD9")
                             << true;
    // A trail byte can lie in the ASCII range: 0x63 alone would be the letter c.
    QTest::newRow("extended syllable") << QStringLiteral("똠") << QByteArray("\x8C\x63") << true;
    QTest::newRow("hanja") << QStringLiteral("漢") << QByteArray("\xF9\xD3") << true;
    // The emoji is two UTF-16 units but one character, so it gives one question mark, not two.
    QTest::newRow("emoji") << QStringLiteral("😀") << QByteArray("?") << false;
    QTest::newRow("emoji between") << QStringLiteral("a😀b") << QByteArray("a?b") << false;
    QTest::newRow("two emoji") << QStringLiteral("😀😀") << QByteArray("??") << false;
    QTest::newRow("euro sign") << QStringLiteral("€") << QByteArray("\xA2\xE6") << true;
    QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?") << false;
    // A lone surrogate is one unit: what follows it is a character of its own.
    QTest::newRow("lone high surrogate, then text")
        << QString(QStringLiteral("a") + QChar(0xD800) + QStringLiteral("bc")) << QByteArray("a?bc") << false;
    QTest::newRow("lone high surrogate, then hangul")
        << QString(QChar(0xD83D) + QStringLiteral("통")) << QByteArray("?\xC5\xEB") << false;
    QTest::newRow("lone low surrogate, then text")
        << QString(QChar(0xDE00) + QStringLiteral("bc")) << QByteArray("?bc") << false;
    // The two lone surrogates give a question mark each and the emoji's pair gives the third.
    QTest::newRow("two high surrogates, then a pair")
        << QString(QChar(0xD83D) + QString(QChar(0xD83D)) + QStringLiteral("😀x")) << QByteArray("???x")
        << false;
    QTest::newRow("latin-1 letter") << QStringLiteral("é") << QByteArray("?") << false;
}

void TestCodepage::toAnsi()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QFETCH(bool, representable);
    QCOMPARE(cp::toAnsi(text), bytes);
    QCOMPARE(cp::representable(text), representable);
    QCOMPARE(cp::toAnsiExact(text), representable ? std::optional<QByteArray>(bytes) : std::nullopt);
    // Replaced text cannot come back, since its bytes hold only the question mark.
    if (representable)
        QCOMPARE(cp::fromAnsi(bytes), text);
}

void TestCodepage::fromAnsi_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("hello") << QStringLiteral("hello");
    QTest::newRow("korean") << QByteArray("\xC5\xEB\xBD\xC5") << QStringLiteral("통신");
    QTest::newRow("extended") << QByteArray("\x8C\x63") << QStringLiteral("똠");
    // A lead byte without its trail gives one U+FFFD, and the text before it stays.
    QTest::newRow("lead byte at the end") << QByteArray("a\xC5") << QStringLiteral("a\uFFFD");
    // Each byte of the bad pair gets a U+FFFD of its own, and the z after it is kept.
    QTest::newRow("invalid pair") << QByteArray("\xFF\xFFz") << QStringLiteral("\uFFFD\uFFFDz");
    // The length is passed because the literal would otherwise end at its NUL.
    QTest::newRow("nul kept") << QByteArray("a\0b", 3)
                              << QString(QStringLiteral("a") + QChar(0) + QStringLiteral("b"));
}

void TestCodepage::fromAnsi()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(cp::fromAnsi(bytes), text);
}

void TestCodepage::roundTripOfEveryHangulSyllable()
{
    // Code page 949 holds all 11,172 modern syllables (the extended ones beyond the 2,350 of KS X 1001).
    QString all;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c)
        all.append(QChar(c));
    QVERIFY(cp::representable(all));
    const QByteArray bytes = cp::toAnsi(all);
    // 11,172 syllables must give 22,344 bytes; one replaced by a single question mark would make
    // the total shorter.
    QCOMPARE(bytes.size(), all.size() * 2);
    QCOMPARE(cp::fromAnsi(bytes), all);
}

void TestCodepage::threadsConvertAtOnceBetweenConversionsCutShort()
{
    // Threads converting at the same time, each syllable between two conversions that stop at a fault
    // (a lead byte without its trail, a high surrogate without its low one): every answer is what one
    // conversion alone gives, and a thread that ends leaves no converter open (the leak check sees it).
    QString all;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c)
        all.append(QChar(c));
    const QByteArray bytes = cp::toAnsi(all);
    // The threads look for syllable i at byte 2 * i, so the sizes must agree before they start.
    QCOMPARE(bytes.size(), all.size() * 2);
    // The threads only note failures here; the check itself runs after the join, on the thread
    // that runs the test.
    std::atomic<int> wrong{0};
    std::atomic<int> firstWrong{-1};
    const auto work = [&] {
        for (qsizetype i = 0; i < all.size(); ++i) {
            const QString syllable(all.at(i));
            const QByteArray pair = bytes.mid(i * 2, 2);
            // The order matters, as && runs from left to right: a conversion that stops at a fault
            // comes right before a good one in the same direction, so any state left behind would
            // spoil the good answer. For 통 the faulty bytes are C5 EB C5, a whole pair and a lone
            // lead byte.
            const bool ok = !cp::fromAnsiExact(pair + pair.left(1)) && cp::toAnsi(syllable) == pair &&
                            !cp::toAnsiExact(syllable + QChar(0xD83D)) && cp::fromAnsi(pair) == syllable &&
                            cp::fromAnsiExact(pair) == syllable;
            // fetch_add() returns the count before the addition, so only one thread sees 0 and
            // stores its index. That is the first failure counted, not necessarily the lowest
            // syllable.
            if (!ok && wrong.fetch_add(1) == 0)
                firstWrong = static_cast<int>(i);
        }
    };
    std::vector<std::thread> threads;
    for (int t = 0; t < 6; ++t)
        threads.emplace_back(work);
    // Every thread must end before the counters are read, and before the locals that work holds by
    // reference go away.
    for (std::thread& thread : threads)
        thread.join();
    // The stored index counts from the first syllable, so index 1 is reported as U+ac01.
    QVERIFY2(wrong == 0, qPrintable(QStringLiteral("%1 wrong answers, the first for U+%2")
                                        .arg(wrong.load())
                                        .arg(0xAC00 + firstWrong.load(), 0, 16)));
}

// Runs with a QCoreApplication, so the test needs no display.
QTEST_GUILESS_MAIN(TestCodepage)
#include "tst_codepage.moc"
