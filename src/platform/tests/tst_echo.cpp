// Values echoed in messages: one line, as given, with every control character written as an escape.

// platform
#include "platform/echo.h"

// Qt
#include <QTest>

class TestEcho : public QObject
{
    Q_OBJECT
private slots:
    void escaped_data();
    void escaped();
    void quotedAddsQuotesOnly();
};

// Column "text" goes into escaped(), column "shown" is the exact expected result; a doubled
// backslash in the latter stands for one visible backslash.
void TestEcho::escaped_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    QTest::newRow("plain path") << "/dev/ttyUSB0"
                                << "/dev/ttyUSB0";
    QTest::newRow("Korean and blanks") << "/tmp/프린터 1"
                                       << "/tmp/프린터 1";
    QTest::newRow("line feed, tab, carriage return") << "a\nb\tc\rd"
                                                     << "a\\nb\\tc\\rd";
    QTest::newRow("escape sequence") << "tty\x1b[2J"
                                     << "tty\\x1b[2J";
    // The explicit length of 4 keeps the bytes after the NUL; a plain literal would end at "a".
    QTest::newRow("NUL and DEL") << QString::fromLatin1("a\0b\x7f", 4) << "a\\x00b\\x7f";
    // Built from a code point, because a lone 0x9b byte in a narrow literal is not valid UTF-8.
    QTest::newRow("C1 control") << QString(QChar(0x9b)) << "\\x9b";
    // A right-to-left override would show the rest of the line reversed.
    QTest::newRow("bidirectional override") << QStringLiteral("a\u202Eb") << "a\\u{202e}b";
    // The backslash is not doubled, so escaped text cannot be turned back unambiguously.
    QTest::newRow("backslash stays") << "C:\\x"
                                     << "C:\\x";
}

void TestEcho::escaped()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    QCOMPARE(qv::echo::escaped(text), shown);
}

void TestEcho::quotedAddsQuotesOnly()
{
    // The line feed must come out as an escape inside the quotes.
    QCOMPARE(qv::echo::quoted(QStringLiteral("COM1\n")), QStringLiteral("\"COM1\\n\""));
    // A null string still gives a visible pair of quotes.
    QCOMPARE(qv::echo::quoted(QString()), QStringLiteral("\"\""));
}

QTEST_GUILESS_MAIN(TestEcho)
#include "tst_echo.moc"
