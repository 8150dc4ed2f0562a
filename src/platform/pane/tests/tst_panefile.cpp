// platform
#include "platform/codepage.h"
#include "platform/pane/panefile.h"
#include "platform/pane/utf8scan.h"

// Qt
#include <QFile>
#include <QStringDecoder>
#include <QTemporaryDir>
#include <QTest>

using namespace qv;

namespace
{

const QByteArray kBom("\xEF\xBB\xBF");

// The 2,350 syllables of KS X 1001, the ones every CP949 tool writes as a pair B0..C8 A1..FE.
QList<QString> ksx1001Syllables()
{
    QList<QString> all;
    for (int lead = 0xB0; lead <= 0xC8; ++lead) {
        for (int trail = 0xA1; trail <= 0xFE; ++trail) {
            const char pair[] = {static_cast<char>(lead), static_cast<char>(trail)};
            all.append(codepage::fromAnsi(QByteArray(pair, 2)));
        }
    }
    return all;
}

// Whether the CP949 bytes of a text are also valid UTF-8: the texts an earlier reading took for UTF-8.
bool alsoUtf8(const QString& text)
{
    Utf8Scan scan;
    scan.feed(codepage::toAnsi(text));
    return scan.valid();
}

} // namespace

class TestPaneFile : public QObject
{
    Q_OBJECT

private slots:
    void scanTellsUtf8_data();
    void scanTellsUtf8();
    void scanInPiecesAgrees();
    void decodePlain_data();
    void decodePlain();
    void encodePlain_data();
    void encodePlain();
    void everySyllableReadsBackAlone();
    void everySyllableReadsBackInWords();
    void readHoldsWhatTheFileHolds_data();
    void readHoldsWhatTheFileHolds();
};

void TestPaneFile::scanTellsUtf8_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<bool>("threeBytes");
    QTest::addColumn<bool>("bom");
    QTest::newRow("empty") << QByteArray() << true << false << false;
    QTest::newRow("ascii") << QByteArray("\"A\" 0a\r\n") << true << false << false;
    QTest::newRow("two-byte") << QByteArray("\xC3\xA2") << true << false << false;
    QTest::newRow("hangul") << QByteArray("\xEC\xB0\xBD") << true << true << false;
    QTest::newRow("four-byte") << QByteArray("\xF0\x9F\x98\x80") << true << false << false;
    // Two CP949 pairs (靜가) that together are one four-byte character: no character of three bytes.
    QTest::newRow("cp949 pairs as four bytes") << QByteArray("\xF0\xA1\xB0\xA1") << true << false << false;
    QTest::newRow("hangul after a four-byte")
        << QByteArray("\xF0\xA1\xB0\xA1\xEA\xB0\x80") << true << true << false;
    QTest::newRow("bom alone") << kBom << true << true << true;
    QTest::newRow("cut at the end") << QByteArray("a\xEC\xB0") << false << true << false;
    QTest::newRow("stray continuation") << QByteArray("\xA2") << false << false << false;
    QTest::newRow("cp949 pair") << QByteArray("\xC5\xEB") << false << false << false;
    QTest::newRow("overlong two-byte") << QByteArray("\xC0\xAF") << false << false << false;
    QTest::newRow("overlong three-byte") << QByteArray("\xE0\x80\xAF") << false << true << false;
    QTest::newRow("surrogate") << QByteArray("\xED\xA0\x80") << false << true << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("\xF4\x90\x80\x80") << false << false << false;
    QTest::newRow("ascii inside a character") << QByteArray("\xEC"
                                                            "A\xBD")
                                              << false << true << false;
}

void TestPaneFile::scanTellsUtf8()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, valid);
    QFETCH(bool, threeBytes);
    QFETCH(bool, bom);
    Utf8Scan scan;
    scan.feed(bytes);
    QCOMPARE(scan.valid(), valid);
    QCOMPARE(scan.hasThreeByteCharacter(), threeBytes);
    QCOMPARE(scan.startsWithBom(), bom);
    // Qt's own decoder is the second opinion on validity.
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString ignored = utf8.decode(bytes);
    Q_UNUSED(ignored);
    QCOMPARE(!utf8.hasError(), valid);
}

void TestPaneFile::scanInPiecesAgrees()
{
    // A character and the BOM split over pieces, as the dump pane's save feeds them.
    const QByteArray bytes = kBom + QByteArray("a\xEC\xB0\xBD\xC3\xA2 \xF0\x9F\x98\x80");
    for (qsizetype cut = 0; cut <= bytes.size(); ++cut) {
        for (qsizetype cut2 = cut; cut2 <= bytes.size(); ++cut2) {
            Utf8Scan scan;
            scan.feed(QByteArrayView(bytes).first(cut));
            scan.feed(QByteArrayView(bytes).sliced(cut, cut2 - cut));
            scan.feed(QByteArrayView(bytes).sliced(cut2));
            QVERIFY2(scan.valid() && scan.hasThreeByteCharacter() && scan.startsWithBom(),
                     qPrintable(QStringLiteral("cuts %1 %2").arg(cut).arg(cut2)));
        }
    }
}

void TestPaneFile::decodePlain_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    QTest::newRow("ascii") << QByteArray("\"Hi\" 0a\r\n") << QStringLiteral("\"Hi\" 0a\r\n");
    QTest::newRow("backslash stays") << QByteArray("a\\b~") << QStringLiteral("a\\b~");
    // CP949 from an older tool, including the pairs that also read as UTF-8.
    QTest::newRow("cp949 창 (also â)") << QByteArray("\"\xC3\xA2\" 0a") << QStringLiteral("\"창\" 0a");
    QTest::newRow("cp949 짝 (also ¦)") << QByteArray("\xC2\xA6") << QStringLiteral("짝");
    QTest::newRow("cp949 치킨") << QByteArray("\xC4\xA1\xC5\xB2") << QStringLiteral("치킨");
    QTest::newRow("cp949 체크") << QByteArray("\xC3\xBC\xC5\xA9") << QStringLiteral("체크");
    QTest::newRow("cp949 통신") << QByteArray("\xC5\xEB\xBD\xC5") << QStringLiteral("통신");
    QTest::newRow("cp949 extended 똠") << QByteArray("\x8C\x63") << QStringLiteral("똠");
    // Hanja F0 A1 and the syllable B0 A1 are also one four-byte UTF-8 character (U+21C21).
    QTest::newRow("cp949 靜가 (also one four-byte character)")
        << QByteArray("\"\xF0\xA1\xB0\xA1\" 0a") << QStringLiteral("\"靜가\" 0a");
    // The bytes cannot tell a UTF-8 degree sign from the CP949 syllable: the Korean reading wins.
    QTest::newRow("utf-8 25°C reads as cp949 25째C") << QByteArray("25\xC2\xB0"
                                                                   "C")
                                                     << QStringLiteral("25째C");
    // UTF-8 from an ordinary editor, no BOM.
    QTest::newRow("utf-8 창") << QByteArray("\"\xEC\xB0\xBD\" 0a") << QStringLiteral("\"창\" 0a");
    QTest::newRow("utf-8 치킨 with é") << QStringLiteral("치킨 café").toUtf8() << QStringLiteral("치킨 café");
    QTest::newRow("utf-8 cyrillic") << QStringLiteral("привет").toUtf8() << QStringLiteral("привет");
    QTest::newRow("utf-8 emoji") << QStringLiteral("a😀").toUtf8() << QStringLiteral("a😀");
    // With the BOM UTF-8 where the rest is, even where it would read as CP949; only one BOM is dropped. A
    // rest that is not UTF-8 is CP949, without the BOM.
    QTest::newRow("bom â") << kBom + QByteArray("\xC3\xA2") << QStringLiteral("â");
    QTest::newRow("bom, then cp949 통신")
        << kBom + QByteArray("\"\xC5\xEB\xBD\xC5\" 0a") << QStringLiteral("\"통신\" 0a");
    QTest::newRow("bom, then cp949 가나다")
        << kBom + QByteArray("\xB0\xA1\xB3\xAA\xB4\xD9") << QStringLiteral("가나다");
    QTest::newRow("bom twice") << kBom + kBom + QByteArray("x")
                               << QString(QChar(0xFEFF) + QStringLiteral("x"));
    QTest::newRow("bom, broken utf-8") << kBom + QByteArray("a\xFF") << QStringLiteral("a\uFFFD");
    // Neither reads cleanly: the code page, with U+FFFD.
    QTest::newRow("neither") << QByteArray("a\xFF\xFF") << QStringLiteral("a\uFFFD\uFFFD");
    QTest::newRow("cp949 cut") << QByteArray("a\xC5") << QStringLiteral("a\uFFFD");
}

void TestPaneFile::decodePlain()
{
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(panefile::decodePlain(bytes), text);
}

void TestPaneFile::encodePlain_data()
{
    // Hanja EA A1 and the extended syllable B0 41: together the bytes EA A1 B0 41 are also valid UTF-8
    // (U+A870 'A'); Hanja EF BB and the syllable BF A1 begin with the bytes of the UTF-8 BOM.
    const QString hanjaRun = codepage::fromAnsi(QByteArray("\xEA\xA1\xB0\x41"));
    const QString bomLike = codepage::fromAnsi(QByteArray("\xEF\xBB\xBF\xA1"));
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QString() << QByteArray();
    QTest::newRow("ascii") << QStringLiteral("1b 40\r\n") << QByteArray("1b 40\r\n");
    QTest::newRow("창 stays cp949") << QStringLiteral("\"창\" 0a") << QByteArray("\"\xC3\xA2\" 0a");
    QTest::newRow("통신") << QStringLiteral("통신") << QByteArray("\xC5\xEB\xBD\xC5");
    QTest::newRow("extended 똠") << QStringLiteral("똠") << QByteArray("\x8C\x63");
    QTest::newRow("no cp949 form") << QStringLiteral("a😀") << kBom + QStringLiteral("a😀").toUtf8();
    QTest::newRow("latin é") << QStringLiteral("é") << kBom + QStringLiteral("é").toUtf8();
    QTest::newRow("hanja run that reads as utf-8") << hanjaRun << kBom + hanjaRun.toUtf8();
    QTest::newRow("hanja and syllable that read as four bytes stay cp949")
        << QStringLiteral("靜가") << QByteArray("\xF0\xA1\xB0\xA1");
    QTest::newRow("begins like the bom") << bomLike << kBom + bomLike.toUtf8();
    QTest::newRow("a bom of its own")
        << QString(QChar(0xFEFF) + QStringLiteral("x")) << kBom + kBom + QByteArray("x");
}

void TestPaneFile::encodePlain()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(panefile::encodePlain(text), bytes);
    QCOMPARE(panefile::decodePlain(bytes), text);
}

void TestPaneFile::everySyllableReadsBackAlone()
{
    // Each syllable alone and in a script line: the program's own save, a CP949 file and a UTF-8 file
    // (no BOM) all read back as the syllable.
    const QList<QString> all = ksx1001Syllables();
    QCOMPARE(all.size(), 2350);
    QCOMPARE(all.first(), QStringLiteral("가"));
    QCOMPARE(all.last(), QStringLiteral("힝"));
    int ambiguous = 0;
    for (const QString& syllable : all) {
        ambiguous += alsoUtf8(syllable) ? 1 : 0;
        for (const QString& text : {syllable, QStringLiteral("\"%1\" 0a").arg(syllable)}) {
            const QByteArray saved = panefile::encodePlain(text);
            QCOMPARE(saved, codepage::toAnsi(text)); // the save stays CP949
            QCOMPARE(panefile::decodePlain(saved), text);
            QCOMPARE(panefile::decodePlain(text.toUtf8()), text);
        }
    }
    // The pairs C2..C8 A1..BF: the syllables an earlier reading took for UTF-8.
    QCOMPARE(ambiguous, 7 * 31);
    // The same for all 11,172 modern syllables: the extended pairs C2..C5 81..A0 also read as UTF-8.
    ambiguous = 0;
    for (char16_t c = 0xAC00; c <= 0xD7A3; ++c) {
        const QString syllable(QChar{c});
        ambiguous += alsoUtf8(syllable) ? 1 : 0;
        QCOMPARE(panefile::decodePlain(panefile::encodePlain(syllable)), syllable);
        QCOMPARE(panefile::decodePlain(codepage::toAnsi(syllable)), syllable);
        QCOMPARE(panefile::decodePlain(syllable.toUtf8()), syllable);
    }
    QCOMPARE(ambiguous, 7 * 31 + 4 * 32);
}

void TestPaneFile::everySyllableReadsBackInWords()
{
    // Every two-syllable word of the syllables whose CP949 pair is also UTF-8 (the whole word is then valid
    // UTF-8), and every syllable in a longer run with its neighbours, both encodings.
    const QList<QString> all = ksx1001Syllables();
    QList<QString> ambiguous;
    for (const QString& s : all) {
        if (alsoUtf8(s))
            ambiguous.append(s);
    }
    QList<QString> words;
    for (const QString& a : std::as_const(ambiguous)) {
        QString line;
        for (const QString& b : std::as_const(ambiguous))
            line += a + b + QLatin1Char(' ');
        words.append(line);
    }
    for (qsizetype i = 0; i < all.size(); ++i)
        words.append(all[i] + all[(i * 7 + 1) % all.size()] + all[(i * 13 + 5) % all.size()]);
    QString everything;
    for (const QString& s : all)
        everything += s;
    words.append(everything);
    words.append(QStringLiteral("치킨 체크 창 짝\r\n\"치킨\" 0a"));
    for (const QString& word : std::as_const(words)) {
        const QByteArray saved = panefile::encodePlain(word);
        QCOMPARE(saved, codepage::toAnsi(word));
        QCOMPARE(panefile::decodePlain(saved), word);
        QCOMPARE(panefile::decodePlain(word.toUtf8()), word);
    }
}

void TestPaneFile::readHoldsWhatTheFileHolds_data()
{
    QTest::addColumn<qsizetype>("size");
    QTest::newRow("empty") << qsizetype(0);
    QTest::newRow("one byte") << qsizetype(1);
    QTest::newRow("a page less one") << qsizetype(4095);
    QTest::newRow("a page") << qsizetype(4096);
    QTest::newRow("a script") << qsizetype(70000);
    QTest::newRow("three MiB and one") << qsizetype(3 * 1024 * 1024 + 1);
}

void TestPaneFile::readHoldsWhatTheFileHolds()
{
    // Every byte of the file and no more memory than it needs: a read that reserved the largest file a
    // pane loads (half a gigabyte) for each file fails where memory is not overcommitted, and it made
    // every load of the sanitizer build poison that much shadow memory.
    QFETCH(qsizetype, size);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("file.txt"));
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i)
        bytes[i] = static_cast<char>((i * 31 + i / 251) & 0xFF);
    {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QCOMPARE(file.write(bytes), size);
    }
    QByteArray data;
    QCOMPARE(panefile::read(path, &data), 0);
    QCOMPARE(data, bytes);
    QVERIFY2(data.capacity() <= size + 65536,
             qPrintable(QStringLiteral("%1 bytes held").arg(data.capacity())));
}

QTEST_GUILESS_MAIN(TestPaneFile)
#include "tst_panefile.moc"
