// platform
#include "platform/pane/linebreaks.h"

// Qt
#include <QTest>

using qv::LineBreaks;

class TestLineBreaks : public QObject
{
    Q_OBJECT
private slots:
    void everyBreakIsOneLineEnd_data();
    void everyBreakIsOneLineEnd();
    void outsideTextLosesObjectCharacters();
};

void TestLineBreaks::everyBreakIsOneLineEnd_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("crlf");

    QTest::newRow("none") << QStringLiteral("1b 40 \"AB\"") << QStringLiteral("1b 40 \"AB\"");
    QTest::newRow("crlf") << QStringLiteral("A\r\nB") << QStringLiteral("A\r\nB");
    QTest::newRow("lone cr") << QStringLiteral("A\rB") << QStringLiteral("A\r\nB");
    QTest::newRow("lone lf") << QStringLiteral("A\nB") << QStringLiteral("A\r\nB");
    QTest::newRow("line separator (Shift+Enter)") << QStringLiteral("A\u2028B") << QStringLiteral("A\r\nB");
    QTest::newRow("paragraph separator") << QStringLiteral("A\u2029B") << QStringLiteral("A\r\nB");
    // Only CR followed by LF is a single break; in the reverse order each character is a break of
    // its own.
    QTest::newRow("lf cr is two") << QStringLiteral("A\n\rB") << QStringLiteral("A\r\n\r\nB");
    QTest::newRow("cr before a separator is two")
        << QStringLiteral("A\r\u2028B") << QStringLiteral("A\r\n\r\nB");
    QTest::newRow("at both ends") << QStringLiteral("\u2029A\r") << QStringLiteral("\r\nA\r\n");
    // U+0085 and the vertical tab are not treated as breaks and pass through unchanged.
    QTest::newRow("next line and vertical tab stay")
        << QStringLiteral("A\u0085B\vC") << QStringLiteral("A\u0085B\vC");
}

void TestLineBreaks::everyBreakIsOneLineEnd()
{
    QFETCH(QString, input);
    QFETCH(QString, crlf);
    QCOMPARE(LineBreaks::toCrLf(input), crlf);
    QString document = crlf;
    // The expected column holds breaks only as CR LF, so this one replacement gives the complete
    // LF form.
    document.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    QCOMPARE(LineBreaks::toDocument(input), document);
    // No row contains U+FFFC, so both functions must agree here.
    QCOMPARE(LineBreaks::fromOutside(input), document);
    // The pane's own text reads back as it is.
    QCOMPARE(LineBreaks::toCrLf(crlf), crlf);
}

void TestLineBreaks::outsideTextLosesObjectCharacters()
{
    const QString pasted = QStringLiteral("\uFFFC1b\uFFFC40\u2029\uFFFC");
    // All three U+FFFC go, also the one after the break, and U+2029 becomes the '\n'.
    QCOMPARE(LineBreaks::fromOutside(pasted), QStringLiteral("1b40\n"));
    // Text the program writes itself keeps every character.
    QCOMPARE(LineBreaks::toDocument(pasted), QStringLiteral("\uFFFC1b\uFFFC40\n\uFFFC"));
}

QTEST_GUILESS_MAIN(TestLineBreaks)
#include "tst_linebreaks.moc"
