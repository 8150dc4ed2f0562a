/*
 * Turns step results and raw bytes into the text that a check run prints. The functions are static
 * and keep no state, so they can be called in any order. format() builds the lines of one step and
 * summary() the closing count, while print() puts such text on a stream. hex() and text() render
 * bytes, and hexAndText() joins the two; shownOf() sets how many bytes appear, so that both
 * columns cover the same ones.
 */
#include "check/resultline.h"

// platform
#include "platform/echo.h"

// std
#include <algorithm>

namespace qv::check
{

QString ResultLine::format(const QString& fileName, const StepResult& result, bool colour)
{
    using Outcome = StepResult::Outcome;
    QString word;
    const char* ansi = "";
    switch (result.outcome) {
    case Outcome::Pass:
        word = QStringLiteral("PASS");
        ansi = "\x1b[32m";
        break;
    case Outcome::Fail:
        word = QStringLiteral("FAIL");
        ansi = "\x1b[31m";
        break;
    case Outcome::Skip:
        word = QStringLiteral("SKIP");
        ansi = "\x1b[33m";
        break;
    case Outcome::Error:
        word = QStringLiteral("ERROR");
        ansi = "\x1b[31;1m";
        break;
    }
    // The reset right after the word keeps the colour to the verdict; the rest of the line prints
    // plain.
    if (colour)
        word = QLatin1String(ansi) + word + QStringLiteral("\x1b[0m");
    // The step as written and the reason may hold control characters (a NUL in a text, a device's
    // reason): escaped, they neither cut the line nor drive the terminal.
    QString line = QStringLiteral("%1 %2:%3 %4%5")
                       .arg(word, echo::escaped(fileName))
                       .arg(result.line)
                       .arg(result.port.isEmpty() ? QString() : result.port + QLatin1Char(' '),
                            echo::escaped(result.source));
    // Without a message the line ends after the step's source, with neither brackets nor colon.
    if (result.outcome == Outcome::Pass && !result.message.isEmpty())
        line += QStringLiteral(" (") + echo::escaped(result.message) + QLatin1Char(')');
    else if (result.outcome != Outcome::Pass && !result.message.isEmpty())
        line += QStringLiteral(": ") + echo::escaped(result.message);
    line += QLatin1Char('\n');
    if (result.outcome == Outcome::Fail) {
        // expected and received go in unescaped: StepResult holds them as hex text already.
        line += QStringLiteral("     expected: ") + result.expected + QLatin1Char('\n');
        line += QStringLiteral("     received: ") +
                (result.received.isEmpty() ? QStringLiteral("(nothing)") : result.received) +
                QLatin1Char('\n');
    }
    return line;
}

QString ResultLine::summary(int passed, int failed, int errors, int skipped)
{
    return QStringLiteral("%1 passed, %2 failed, %3 errors, %4 skipped\n")
        .arg(passed)
        .arg(failed)
        .arg(errors)
        .arg(skipped);
}

void ResultLine::print(std::FILE* stream, const QString& text)
{
    // Every byte, a NUL too: a C string would end the text there, and its newline with it.
    const QByteArray bytes = text.toUtf8();
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stream);
    std::fflush(stream);
}

namespace
{

// The bytes hex() shows: the marked byte always, with a few after it.
qsizetype shownOf(QByteArrayView bytes, qsizetype mark, qsizetype limit)
{
    // With limit 64, a mark at 3 shows 64 bytes and a mark at 70 shows 79, the marked one and
    // eight more, or fewer when the bytes end sooner.
    return std::min(bytes.size(), mark < 0 ? limit : std::max(limit, mark + 9));
}

} // namespace

QString ResultLine::text(QByteArrayView bytes)
{
    QString out = QStringLiteral("|");
    // Bytes from 0x80 up become dots whether char is signed or not: negative, they fail the first
    // comparison, otherwise the second.
    for (const char c : bytes)
        out += c >= 0x20 && c < 0x7F ? QLatin1Char(c) : QLatin1Char('.');
    return out + QLatin1Char('|');
}

QString ResultLine::hexAndText(QByteArrayView bytes, qsizetype mark, qsizetype limit)
{
    // No bytes give an empty string, not a lone "||".
    if (bytes.isEmpty())
        return {};
    return hex(bytes, mark, limit) + QStringLiteral("  ") + text(bytes.first(shownOf(bytes, mark, limit)));
}

QString ResultLine::hex(QByteArrayView bytes, qsizetype mark, qsizetype limit)
{
    QString out;
    const qsizetype shown = shownOf(bytes, mark, limit);
    for (qsizetype i = 0; i < shown; ++i) {
        if (i > 0)
            out += QLatin1Char(' ');
        // The cast keeps a byte above 0x7F from turning negative; the width of 2 with a zero fill
        // makes 0x0A "0A".
        const QString pair =
            QStringLiteral("%1").arg(static_cast<quint8>(bytes[i]), 2, 16, QLatin1Char('0')).toUpper();
        out += i == mark ? QLatin1Char('[') + pair + QLatin1Char(']') : pair;
    }
    // The number is the full size, not what was left out: 100 unmarked bytes at limit 64 end in
    // "... (100 bytes)".
    if (shown < bytes.size())
        out += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    return out;
}

} // namespace qv::check
