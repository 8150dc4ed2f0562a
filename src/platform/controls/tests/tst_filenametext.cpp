// platform
#include "platform/controls/filenametext.h"

// Qt
#include <QTest>

// A table test of FileNameText::shown(): each row pairs the bytes of a file name with the text
// expected for them.
class TestFileNameText : public QObject
{
    Q_OBJECT
private slots:
    void shown_data();
    void shown();
};

void TestFileNameText::shown_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("text");

    QTest::newRow("ascii") << QByteArray("a.txt") << QStringLiteral("a.txt");
    QTest::newRow("utf-8 hangul") << QStringLiteral("김치.txt").toUtf8() << QStringLiteral("김치.txt");
    QTest::newRow("utf-8 of two-byte characters")
        << QByteArray("caf\xC3\xA9.txt") << QStringLiteral("café.txt");
    QTest::newRow("cp949 hangul") << QByteArray("\xB1\xE8\xC4\xA1.txt") << QStringLiteral("김치.txt");
    // A syllable only Microsoft's table has: IBM's "CP949" of Qt refuses it.
    QTest::newRow("cp949 beyond ks x 1001") << QByteArray("\x8C\x63.txt") << QStringLiteral("똠.txt");
    // C3 A2 alone would be a valid UTF-8 character, but B0 cannot begin one, so the name as a
    // whole is not UTF-8 and is read as CP949.
    QTest::newRow("cp949 with a syllable that looks like utf-8")
        << QByteArray("\xC3\xA2\xB0\xED.txt") << QStringLiteral("창고.txt");
    // The literal is split because a hex escape takes every hex digit that follows: "\xFEab" would
    // be one escape.
    QTest::newRow("neither, only bad bytes") << QByteArray("\xFF\xFE"
                                                           "ab.txt")
                                             << QStringLiteral("\\xff\\xfeab.txt");
    QTest::newRow("cp949 and a stray byte")
        << QByteArray("\xB1\xE8\xC4\xA1\xFF.txt") << QStringLiteral("김치\\xff.txt");
    // UTF-8 reads three of these four bytes, CP949 only the pair EA B9, so the UTF-8 reading wins.
    QTest::newRow("utf-8 and a stray byte")
        << QByteArray("\xEA\xB9\x80\xFF.txt") << QStringLiteral("김\\xff.txt");
    // The same bytes decode as far in either reading: the locale's reading.
    QTest::newRow("utf-8 hangul cut short")
        << QByteArray("\xEA\xB9\x80\xEC\xB9\x98\xEA\xB9") << QStringLiteral("김치\\xea\\xb9");
    // A cut UTF-8 character that happens to be a CP949 pair: CP949 decodes more.
    QTest::newRow("cp949 decodes more") << QByteArray("a\xEA\xB9\xFF") << QStringLiteral("a源\\xff");
    QTest::newRow("cp949 lead byte alone at the end")
        << QByteArray("\xB1\xE8.txt\xB1") << QStringLiteral("김.txt\\xb1");
    // ED A0 80 would stand for U+D800, which UTF-8 does not allow, so each byte is escaped by
    // itself.
    QTest::newRow("a utf-8 surrogate")
        << QByteArray("\xED\xA0\x80\xFF") << QStringLiteral("\\xed\\xa0\\x80\\xff");
    // A real backslash is not doubled, so the shown text cannot be turned back into the bytes with
    // certainty.
    QTest::newRow("a backslash of its own") << QByteArray("a\\xff.txt") << QStringLiteral("a\\xff.txt");
}

void TestFileNameText::shown()
{
    QFETCH(QByteArray, name);
    QFETCH(QString, text);
    QCOMPARE(qv::FileNameText::shown(name), text);
}

// Only bytes and strings are handled, so no GUI application is needed.
QTEST_GUILESS_MAIN(TestFileNameText)
#include "tst_filenametext.moc"
