/*
 * Turns the text of a check file into the ordered steps of a run, or into one error message. The
 * bytes come from a path or from standard input, are cut into lines, checked as UTF-8 and stripped
 * of comments, and each line left goes to a single line reader. The reader splits it into words,
 * chooses a branch by the first word and fills in the step, while the current port carries over
 * from line to line. The first bad line ends the reading, so a partly read file never comes out. A
 * file of one status step can also be built without any text.
 */
#include "check/checkfile.h"

// platform
#include "platform/codepage.h"
#include "platform/comm/lineframing.h"
#include "platform/echo.h"

// script
#include "script/scriptreader.h"

// check
#include "check/timetext.h"

// Qt
#include <QFile>
#include <QStringDecoder>

// std
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <unistd.h>

namespace qv::check
{
namespace
{

using Kind = CheckStep::Kind;
using status::PrinterState;

// A word of a step line and where it starts; a quoted text is one word with its quotes.
struct Word {
    QStringView text;
    qsizetype start = 0;
};

// A quote switches the quoted state wherever it stands in a word, and an unclosed one runs the
// word to the end of the line. The words are views into the line, which must outlive them; start
// lets a caller cut the original text between two words, blanks included.
std::vector<Word> wordsOf(QStringView line)
{
    std::vector<Word> words;
    qsizetype i = 0;
    while (i < line.size()) {
        if (line[i].isSpace()) {
            ++i;
            continue;
        }
        const qsizetype start = i;
        bool quoted = false;
        while (i < line.size() && (quoted || !line[i].isSpace())) {
            if (line[i] == u'"')
                quoted = !quoted;
            ++i;
        }
        words.push_back({line.mid(start, i - start), start});
    }
    return words;
}

// The line up to a '#' outside quotes.
QStringView withoutComment(QStringView line)
{
    // After an unclosed quote a '#' no longer starts a comment, so the rest of the line stays and
    // reaches the step's own parser.
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        if (line[i] == u'"')
            quoted = !quoted;
        else if (line[i] == u'#' && !quoted)
            return line.left(i);
    }
    return line;
}

// A check file's send is stricter than the pane's script, where whatever is not a hex pair or a quoted text
// is skipped: in a test, "0x10" or a letter O for a zero would send other bytes than the author meant. Here
// outside quotes there are hex pairs and separators (blanks, commas) only; a text goes out as Printing
// writes it, in the ANSI code page.
QByteArray sendBytes(QStringView script, QString* error)
{
    QByteArray bytes;
    qsizetype i = 0;
    while (i < script.size()) {
        if (Pattern::separator(script[i])) {
            ++i;
            continue;
        }
        if (script[i] == u'"') {
            const qsizetype close = script.indexOf(u'"', i + 1);
            if (close < 0) {
                *error = QStringLiteral("the quote is not closed (a byte 22 is a double quote)");
                return {};
            }
            // The quotes themselves are not sent, and there is no escape inside them: the next
            // double quote ends the text.
            bytes.append(codepage::toAnsi(script.mid(i + 1, close - i - 1).toString()));
            i = close + 1;
            continue;
        }
        // A quote ends a hex word just as a separator does, so 1B"A"0D is read as a pair, a text
        // and a pair without blanks between them.
        qsizetype end = i;
        while (end < script.size() && !Pattern::separator(script[end]) && script[end] != u'"')
            ++end;
        const QStringView word = script.mid(i, end - i);
        for (const QChar c : word)
            if (ScriptReader::hexValue(c.unicode()) < 0) {
                *error = QStringLiteral("'%1' in '%2' is neither a hex digit nor a separator (blank, comma): "
                                        "bytes are hex pairs, text goes in double quotes")
                             .arg(echo::piece(QStringView(&c, 1)), echo::piece(word));
                return {};
            }
        // Pairs are formed inside one word only: "1 B" is refused at the 1 rather than joined into
        // 1B.
        if (word.size() % 2 != 0) {
            *error = QStringLiteral("'%1' ends in a lone hex digit: a byte is two (0A, not A)")
                         .arg(echo::piece(word));
            return {};
        }
        // Each character has passed the digit check above, so no negative value gets into the sum.
        // 1B40 gives 1 * 16 + 11 = 27, then 4 * 16 + 0 = 64.
        for (qsizetype k = 0; k < word.size(); k += 2)
            bytes.append(static_cast<char>(ScriptReader::hexValue(word[k].unicode()) * 16 +
                                           ScriptReader::hexValue(word[k + 1].unicode())));
        i = end;
    }
    // An empty result is the caller's only sign of failure, so a script of nothing but separators
    // must set the error as well.
    if (bytes.isEmpty())
        *error = QStringLiteral("the script gives no byte to send (text goes in double quotes)");
    return bytes;
}

// One reader serves a whole file: port_ points to the caller's current port, which a port line
// changes and later lines copy into their steps. Both pointers are borrowed and must outlive the
// reader.
class LineReader
{
public:
    LineReader(QString* port, QString* error) : port_(port), error_(error) {}

    // False with error_ set. A port step gives no step of its own: it sets the port of what follows.
    bool read(QStringView source, CheckStep* step, bool* isStep)
    {
        *isStep = true;
        // The source must hold at least one word, since front() on an empty list is undefined; the
        // caller skips lines that are blank once the comment is gone.
        const std::vector<Word> words = wordsOf(source);
        const QStringView keyword = words.front().text;
        const QStringView rest = source.mid(words.front().start + keyword.size()).trimmed();
        // Set before any branch runs, because the settings, flow, expect and status readers look
        // at step->port to refuse LPT1.
        step->port = *port_;
        if (keyword == u"port") {
            *isStep = false;
            return readPort(words);
        }
        if (keyword == u"settings")
            return readSettings(words, step);
        if (keyword == u"flow")
            return readFlow(words, step);
        if (keyword == u"send") {
            step->kind = Kind::Send;
            step->bytes = sendBytes(rest, error_);
            return !step->bytes.isEmpty();
        }
        if (keyword == u"expect")
            return readExpect(source, words, step);
        if (keyword == u"wait") {
            step->kind = Kind::Wait;
            if (words.size() != 2)
                return fail(QStringLiteral("wait takes one time (wait 500ms)"));
            return readTime(words[1].text, &step->ms);
        }
        if (keyword == u"status")
            return readStatus(words, step);
        return fail(QStringLiteral("'%1' is not a step (port, settings, flow, send, expect, wait, status)")
                        .arg(echo::piece(keyword)));
    }

private:
    bool fail(const QString& why)
    {
        *error_ = why;
        return false;
    }

    bool readTime(QStringView text, qint64* ms)
    {
        const auto parsed = TimeText::parse(text, error_);
        if (!parsed)
            return false;
        *ms = *parsed;
        return true;
    }

    bool receiving(const CheckStep& step)
    {
        if (step.port == u"LPT1")
            return fail(QStringLiteral("LPT1 only takes bytes: nothing can be expected from it"));
        return true;
    }

    // "within T" at the end of the words from index first on; count: the words before it. The unit may
    // stand a blank apart ("within 500 ms"), as the simulator's options take it.
    bool readWithin(const std::vector<Word>& words, size_t first, size_t* count, qint64* ms)
    {
        *ms = CheckFile::kDefaultWithinMs;
        *count = words.size() - first;
        const QStringView last = words.back().text;
        // The size check keeps the word looked up at or after first. For "expect 06 within 500 ms"
        // there are five words and first is 1: count starts at 4, drops by 3 to the one pattern
        // word, and the time is put together again as 500ms.
        const bool unitApart = (last == u"ms" || last == u"s") && words.size() >= first + 3 &&
                               words[words.size() - 3].text == u"within";
        if (unitApart) {
            *count -= 3;
            return readTime(words[words.size() - 2].text.toString() + last.toString(), ms);
        }
        if (words.size() >= first + 2 && words[words.size() - 2].text == u"within") {
            *count -= 2;
            return readTime(words.back().text, ms);
        }
        // A within followed by one last word was handled above, even if that word is no time. Here
        // within itself ends the line.
        if (*count > 0 && last == u"within")
            return fail(QStringLiteral("within needs a time (within 500ms)"));
        return true;
    }

    // A time where a pattern or a word was due is a forgotten within, said as such rather than as a bad
    // hex pair or an unknown word.
    bool failOnBareTime(QStringView form, const Word& word)
    {
        // A true result means that the word is no bare time and the caller goes on to its own
        // checks. The trial parse writes its message to ignored, so error_ is untouched in that
        // case.
        QString ignored;
        // A two-character word such as 06 may be a hex pair, so it counts as a time only if it
        // ends in s, which no hex pair does. A longer word only has to start with a digit and
        // parse as a time.
        const bool time = !word.text.isEmpty() && word.text.front().isDigit() &&
                          (word.text.endsWith(u's') || word.text.size() > 2) &&
                          TimeText::parse(word.text, &ignored).has_value();
        if (!time)
            return true;
        return fail(QStringLiteral("'%1' is a time without within before it (%2 within %1)")
                        .arg(echo::piece(word.text), form));
    }

    bool readPort(const std::vector<Word>& words)
    {
        if (words.size() != 2)
            return fail(QStringLiteral("port takes one name: COM1, COM2 or LPT1"));
        // The port's name is taken in either case, unlike the keywords and the flow modes, which
        // must match as written. The error still quotes the word as the user typed it.
        const QString name = words[1].text.toString().toUpper();
        if (name != u"COM1" && name != u"COM2" && name != u"LPT1")
            return fail(
                QStringLiteral("'%1' is not a port: COM1, COM2 or LPT1").arg(echo::piece(words[1].text)));
        *port_ = name;
        return true;
    }

    bool readSettings(const std::vector<Word>& words, CheckStep* step)
    {
        step->kind = Kind::Settings;
        if (step->port == u"LPT1")
            return fail(QStringLiteral("LPT1 has no line settings"));
        // The parsed framing is dropped and the step carries the text. Parsing it here refuses a
        // bad line while the file is read, before any step has run.
        if (words.size() != 2 || !LineFraming::parse(words[1].text.toString()))
            return fail(QStringLiteral("settings takes baud,parity,databits,stopbits (19200,N,8,1)"));
        step->settings = words[1].text.toString();
        return true;
    }

    bool readFlow(const std::vector<Word>& words, CheckStep* step)
    {
        step->kind = Kind::Flow;
        if (step->port == u"LPT1")
            return fail(QStringLiteral("LPT1 has no flow control"));
        // With no word or too many the mode is an empty view, which matches none of the names and
        // so ends in the same error as an unknown one.
        const QStringView mode = words.size() == 2 ? words[1].text : QStringView();
        if (mode == u"none")
            step->handshaking = 0;
        else if (mode == u"xonxoff")
            step->handshaking = 1;
        else if (mode == u"rtscts")
            step->handshaking = 2;
        else
            return fail(QStringLiteral("flow takes none, rtscts or xonxoff"));
        return true;
    }

    bool readExpect(QStringView source, const std::vector<Word>& words, CheckStep* step)
    {
        step->kind = Kind::Expect;
        if (!receiving(*step))
            return false;
        size_t count = 0;
        if (!readWithin(words, 1, &count, &step->ms))
            return false;
        if (count == 0)
            return fail(QStringLiteral("expect needs a pattern, or nothing"));
        // Words keep their quotes, so only a bare nothing is taken here; "nothing" in quotes goes
        // on as a pattern.
        if (words[1].text == u"nothing") {
            step->kind = Kind::ExpectNothing;
            if (count == 1)
                return true;
            // count is at least 2 at this point, so words[2] exists. A forgotten within gets its
            // own message, anything else the general one below.
            if (!failOnBareTime(u"expect nothing", words[2]))
                return false;
            return fail(QStringLiteral("expect nothing takes only a time: expect nothing within 200ms"));
        }
        if (count > 1 && !failOnBareTime(u"expect PATTERN", words[count]))
            return false;
        // The pattern is cut from the source rather than joined from words, so blanks inside it
        // stay as written. In expect 06 "A B" within 1s, count is 2, from is 7 and to is 10 + 5 =
        // 15, which gives the eight characters 06 "A B".
        const qsizetype from = words[1].start;
        const qsizetype to = words[count].start + words[count].text.size();
        step->pattern = Pattern::parse(source.mid(from, to - from), error_);
        return step->pattern.has_value();
    }

    bool readStatus(const std::vector<Word>& words, CheckStep* step)
    {
        step->kind = Kind::Status;
        if (!receiving(*step))
            return false;
        size_t count = 0;
        if (!readWithin(words, 1, &count, &step->ms))
            return false;
        if (count == 0)
            return fail(QStringLiteral("status needs a word: %1").arg(PrinterState::wordNames().join(u' ')));
        // Words are kept in the order written, and a repeated one is kept again. A leading '!' is
        // cut off before the lookup and stored as false, so !ready becomes the word Ready with
        // false.
        for (size_t i = 1; i <= count; ++i) {
            QStringView text = words[i].text;
            const bool negated = text.startsWith(u'!');
            if (negated)
                text = text.mid(1);
            const auto word = PrinterState::wordFromName(text.toString());
            // The test for a bare time runs only after the lookup has failed, so a known status
            // word is never taken for a time.
            if (!word && !failOnBareTime(u"status WORD...", words[i]))
                return false;
            if (!word)
                return fail(QStringLiteral("'%1' is not a status word (%2)")
                                .arg(echo::piece(words[i].text), PrinterState::wordNames().join(u' ')));
            step->words.push_back({*word, !negated});
        }
        return true;
    }

    QString* port_;
    QString* error_;
};

} // namespace

std::optional<CheckFile> CheckFile::read(const QString& name, const QByteArray& contents, QString* error)
{
    CheckFile file;
    file.name_ = name;
    // Steps before the first port line go to COM1. The reader keeps the addresses of port and
    // reason, so both are declared ahead of it.
    QString port = QStringLiteral("COM1");
    QString reason;
    LineReader reader(&port, &reason);

    QByteArrayView rest(contents);
    // A byte order mark is no part of the first line's text and must not reach the decoder or the
    // first word.
    if (rest.startsWith("\xEF\xBB\xBF"))
        rest = rest.sliced(3);
    int lineNumber = 0;
    while (!rest.isEmpty()) {
        // Blank and comment lines count too, so the number in a message is the line's place in the
        // file.
        ++lineNumber;
        const qsizetype end = rest.indexOf('\n');
        QByteArrayView raw = end < 0 ? rest : rest.first(end);
        // The last line needs no newline, and a newline at the very end starts no further line:
        // "a\nb" and "a\nb\n" both give two lines.
        rest = end < 0 ? QByteArrayView() : rest.sliced(end + 1);
        if (raw.endsWith('\r'))
            raw.chop(1);
        const auto fail = [&](const QString& why) {
            *error = QStringLiteral("%1:%2: %3").arg(name).arg(lineNumber).arg(why);
            return std::nullopt;
        };
        // A new decoder for each line, so that no state left by one line reaches the next.
        QStringDecoder utf8(QStringDecoder::Utf8);
        const QString line = utf8(raw);
        // The decoder holds a sequence cut at the end of the line back as if more were to come: the line
        // is only UTF-8 if it reads back as its own bytes.
        if (utf8.hasError() || line.toUtf8() != raw)
            return fail(QStringLiteral("the line is not UTF-8"));
        const QString source = withoutComment(line).trimmed().toString();
        if (source.isEmpty())
            continue;
        CheckStep step;
        step.line = lineNumber;
        step.source = source;
        bool isStep = true;
        if (!reader.read(source, &step, &isStep))
            return fail(reason);
        if (isStep)
            file.steps_.push_back(std::move(step));
    }
    // A file with nothing but comments, blank lines and port lines is accepted and has no steps.
    return file;
}

QString CheckFile::nameOf(const QByteArray& path)
{
    if (path == "-")
        return QStringLiteral("stdin");
    const QString name = QString::fromUtf8(path);
    if (name.toUtf8() == path)
        return echo::escaped(name);
    QString shown;
    // Printable ASCII stays and any other byte is shown by its value, E9 as \xe9. Bytes from 80 up
    // fail the test whether char is signed (they are negative) or unsigned (they are above 7E).
    for (const char c : path)
        shown += c >= 0x20 && c < 0x7F ? QString(QLatin1Char(c))
                                       : QStringLiteral("\\x%1").arg(uchar(c), 2, 16, QLatin1Char('0'));
    return shown;
}

std::optional<CheckFile> CheckFile::load(const QByteArray& path, QString* error)
{
    const QString name = nameOf(path);
    // Opened by its bytes: a name in another encoding than the locale's is still found.
    const bool standardInput = path == "-";
    const int fd = standardInput ? STDIN_FILENO : ::open(path.constData(), O_RDONLY | O_CLOEXEC);
    QFile file;
    if (fd < 0 || !file.open(fd, QIODevice::ReadOnly,
                             standardInput ? QFileDevice::DontCloseHandle : QFileDevice::AutoCloseHandle)) {
        // errno is read first, since the string work and the close below may change it.
        QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (!reason.isEmpty())
            reason[0] = reason[0].toLower();
        *error = QStringLiteral("%1: %2").arg(name, reason);
        if (fd >= 0 && !standardInput)
            ::close(fd);
        return std::nullopt;
    }
    // A pipe is welcome (a generated file), but not an endless one.
    const QByteArray contents = file.read(kLargestFile + 1);
    // One byte more than the limit was asked for, so a longer result proves the source too large
    // without reading it to its end.
    if (contents.size() > kLargestFile) {
        *error = QStringLiteral("%1: larger than %2 MiB: not a check file").arg(name).arg(kLargestFile >> 20);
        return std::nullopt;
    }
    return read(name, contents, error);
}

// Builds by hand the kind of step that a "status ready" line gives, with the port as the file's
// name. The line reader's refusal of LPT1 does not run here, so the caller must pass a port that
// can be read. No line of a file sets star; it comes from this path alone.
CheckFile CheckFile::statusStep(const QString& port, qint64 withinMs, bool star)
{
    CheckFile file;
    file.name_ = port;
    CheckStep step;
    step.kind = Kind::Status;
    step.line = 1;
    step.source = QStringLiteral("status ready within %1").arg(withinMs);
    step.port = port;
    step.ms = withinMs;
    step.words.push_back({PrinterState::Word::Ready, true});
    step.star = star;
    file.steps_.push_back(std::move(step));
    return file;
}

QStringList CheckFile::ports() const
{
    // Ports appear once, in the order of their first use. Each step carries the port current at
    // its line, even a wait, so a port that is only configured or waited on is left out: COM2 with
    // just a settings line is not listed.
    QStringList used;
    for (const CheckStep& step : steps_)
        if (!used.contains(step.port) && step.kind != Kind::Settings && step.kind != Kind::Flow &&
            step.kind != Kind::Wait)
            used << step.port;
    return used;
}

int CheckFile::checkCount() const
{
    int count = 0;
    for (const CheckStep& step : steps_)
        count += step.checks() ? 1 : 0;
    return count;
}

} // namespace qv::check
