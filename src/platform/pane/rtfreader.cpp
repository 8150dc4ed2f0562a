/*
 * Turns the bytes of a rich text file into runs of text with a colour and an underline flag.
 * read() clears the document and lets a Reader make one forward pass over the bytes. Braces push
 * and pop a stack of group states, control words change the top state or emit characters, and
 * plain bytes gather in a pending buffer. That buffer is decoded with the code page of the top
 * state's font, so it is flushed before a recognised word changes that state. A run's colour is
 * looked up when its text is appended, so a colour table counts only for text after it.
 */
#include "platform/pane/rtf.h"

// platform
#include "platform/codepage.h"
#include "platform/errorcodes.h"

// Qt
#include <QHash>

// std
#include <algorithm>
#include <array>
#include <cstdint>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv::rtf
{
namespace
{

// Real documents nest a few dozen groups; the limit only keeps hostile input from growing the stack.
constexpr std::size_t MaxDepth = 10000;
// Text is decoded in slices of this size, so a huge run never holds its bytes and its text at once.
constexpr qsizetype FlushBytes = 64 * 1024;
// A control word is at most 32 letters; longer ones are read to their end but compared by this prefix.
constexpr int MaxWordLength = 32;
// Parameters are clamped to this range: enough for any real value, small enough for int arithmetic.
constexpr std::int64_t ParamLimit = 2147483647;

// Where a group's content goes: Text is decoded into the document, the two tables feed the font
// and colour lookups, and Skip is parsed only so that its end is found. Nested groups inherit the
// value, so everything inside a skipped group is skipped too.
enum class Dest : std::uint8_t { Text, FontTable, ColourTable, Skip };

// The formatting in force inside one group. An opening brace copies the enclosing state and a
// closing brace drops the copy, which is how a change made inside a group ends with it.
struct GroupState {
    Dest dest = Dest::Text;
    int font = -1;  // -1: the document's default font (\deff)
    int colour = 0; // index into the colour table; 0 is the default colour
    int uc = 1;     // fallback characters after \uN
    bool underline = false;
};

// Windows-1252 bytes 0x80..0x9F; the undefined ones keep their own code, as Windows does.
constexpr std::array<char16_t, 32> Cp1252High = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

// Gives one UTF-16 unit per byte. Only 0x80 to 0x9F need the table, since the other bytes equal
// their Unicode code; byte 0x93 takes entry 0x13 and becomes 0x201C, a left double quote.
QString decode1252(const QByteArray& bytes)
{
    QString out;
    out.reserve(bytes.size());
    for (const char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        out.append(b >= 0x80 && b < 0xA0 ? QChar(Cp1252High[b - 0x80]) : QChar(b));
    }
    return out;
}

// Bytes below 0x80 mean the same in both code pages, so flush() can take them as Latin-1 and skip
// the conversion. The cast matters where char is signed: 0xB0 would be negative there and pass as
// ASCII.
bool isAscii(const QByteArray& bytes)
{
    return std::all_of(bytes.cbegin(), bytes.cend(),
                       [](char c) { return static_cast<unsigned char>(c) < 0x80; });
}

// The code page a font's \fcharset stands for; 0 means "the document's \ansicpg".
int codepageOfCharset(int charset)
{
    switch (charset) {
    case 1:
        return 0; // DEFAULT_CHARSET
    case 129:
        return 949; // HANGUL_CHARSET
    default:
        return 1252; // ANSI, symbol and every code page this reader does not know
    }
}

// Reduces a code page number to the two that flush() can decode; everything except 949 is read as
// 1252.
int knownCodepage(int cp)
{
    return cp == 949 ? 949 : 1252;
}

// Compares ranges directly so that the result depends on neither the locale nor the sign of char;
// only ASCII letters can form a control word.
bool isLetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool isDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Returns -1 for anything but a hex digit, which controlSequence() uses to reject a malformed
// \'hh.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// What a control word does in the document's text; everything not listed carries nothing we keep
// (paragraph layout, font sizes, languages, ...).
enum class Word : std::uint8_t {
    None,
    Paragraph,
    LineBreak,
    Char,
    U,
    Uc,
    Cf,
    Ul,
    UlNone,
    Plain,
    Font,
    AnsiCpg,
    Deff,
    FontTable,
    ColourTable,
    Skip
};

struct WordInfo {
    Word word = Word::None;
    char16_t ch = 0; // Word::Char
};

// Maps a control word to its effect. Matching is case sensitive, and an unlisted word gives
// Word::None, which textWord() ignores without even flushing.
WordInfo lookup(std::string_view name)
{
    // Built once, on the first call. The keys are views of string literals, which live as long as
    // the program; a view of a temporary string would dangle here.
    static const std::unordered_map<std::string_view, WordInfo> table = [] {
        std::unordered_map<std::string_view, WordInfo> t;
        for (std::string_view w : {"par", "sect", "row"})
            t[w] = {Word::Paragraph};
        t["line"] = {Word::LineBreak};
        t["tab"] = {Word::Char, u'\t'};
        t["cell"] = {Word::Char, u'\t'};
        t["emdash"] = {Word::Char, 0x2014};
        t["endash"] = {Word::Char, 0x2013};
        t["emspace"] = {Word::Char, 0x2003};
        t["enspace"] = {Word::Char, 0x2002};
        t["qmspace"] = {Word::Char, 0x2005};
        t["bullet"] = {Word::Char, 0x2022};
        t["lquote"] = {Word::Char, 0x2018};
        t["rquote"] = {Word::Char, 0x2019};
        t["ldblquote"] = {Word::Char, 0x201C};
        t["rdblquote"] = {Word::Char, 0x201D};
        t["u"] = {Word::U};
        t["uc"] = {Word::Uc};
        t["cf"] = {Word::Cf};
        // All underline styles fold into one flag, because a Run only knows whether it is
        // underlined.
        for (std::string_view w :
             {"ul", "uld", "uldash", "uldashd", "uldashdd", "uldb", "ulhwave", "ulldash", "ulth", "ulthd",
              "ulthdash", "ulthdashd", "ulthdashdd", "ulthldash", "ululdbwave", "ulw", "ulwave"})
            t[w] = {Word::Ul};
        t["ulnone"] = {Word::UlNone};
        t["plain"] = {Word::Plain};
        t["f"] = {Word::Font};
        t["ansicpg"] = {Word::AnsiCpg};
        t["deff"] = {Word::Deff};
        t["fonttbl"] = {Word::FontTable};
        t["colortbl"] = {Word::ColourTable};
        // Destinations whose content is never text of the document.
        for (std::string_view w : {"stylesheet",
                                   "info",
                                   "pict",
                                   "header",
                                   "headerl",
                                   "headerr",
                                   "headerf",
                                   "footer",
                                   "footerl",
                                   "footerr",
                                   "footerf",
                                   "footnote",
                                   "fldinst",
                                   "object",
                                   "objdata",
                                   "themedata",
                                   "colorschememapping",
                                   "datastore",
                                   "latentstyles",
                                   "listtable",
                                   "listoverridetable",
                                   "revtbl",
                                   "rsidtbl",
                                   "generator",
                                   "xmlnstbl",
                                   "filetbl",
                                   "pgdsctbl",
                                   "nonshppict",
                                   "shpinst",
                                   "shprslt",
                                   "bkmkstart",
                                   "bkmkend",
                                   "private",
                                   "annotation",
                                   "atnid",
                                   "atnauthor",
                                   "author",
                                   "operator",
                                   "title",
                                   "subject",
                                   "keywords",
                                   "doccomm",
                                   "comment",
                                   "company",
                                   "creatim",
                                   "revtim",
                                   "printim",
                                   "buptim",
                                   "mmathPr",
                                   "txe",
                                   "xe",
                                   "tc",
                                   "do",
                                   "userprops",
                                   "fchars",
                                   "lchars",
                                   "template",
                                   "docvar",
                                   "wgrffmtfilter",
                                   "xform"})
            t[w] = {Word::Skip};
        return t;
    }();
    const auto it = table.find(name);
    return it == table.end() ? WordInfo{} : it->second;
}

// A single-use parser: the cursor only moves forward and the state is not reset, so each input
// needs a new Reader. It keeps raw pointers into the caller's bytes, which must stay alive and
// unchanged until run() returns.
class Reader
{
public:
    explicit Reader(const QByteArray& data) : p_(data.constData()), end_(data.constData() + data.size()) {}

    int run(Document* document, QString* error)
    {
        doc_ = document;
        // Success leaves the cursor on the opening brace, so the first turn of the loop pushes the
        // root group. Everything that calls state() relies on the stack being non-empty from then
        // on.
        if (!readHeader()) {
            fail(error, QStringLiteral("not a rich text file (it does not begin with {\\rtf)"));
            return err::RtfFormat;
        }
        while (p_ < end_ && !finished_) {
            const char c = *p_;
            if (c == '{') {
                ++p_;
                skip_ = 0;
                // With 10000 groups open, the next opening brace stops the reading. Text gathered
                // so far is flushed and finished first, so the caller still gets it along with the
                // error.
                if (stack_.size() >= MaxDepth) {
                    flush(true);
                    finish();
                    fail(error, QStringLiteral("groups nested deeper than %1 levels").arg(MaxDepth));
                    return err::RtfFormat;
                }
                // No flush is needed here: the new state is a copy of the old one, so pending
                // bytes would decode the same under either.
                stack_.push_back(stack_.empty() ? GroupState{} : stack_.back());
            } else if (c == '}') {
                ++p_;
                skip_ = 0;
                closeGroup();
            } else if (c == '\\') {
                ++p_;
                controlSequence();
            } else {
                textRun();
            }
        }
        // A file cut short (groups still open) keeps what was read, as the rich edit control does.
        flush(true);
        // Has to follow the flush, since text still pending would mean that the last paragraph
        // mark is not at the end.
        finish();
        if (error)
            error->clear();
        return err::Ok;
    }

private:
    static void fail(QString* error, const QString& reason)
    {
        if (error)
            *error = reason;
    }

    bool readHeader()
    {
        // A UTF-8 byte order mark and leading white space are tolerated.
        if (end_ - p_ >= 3 && static_cast<unsigned char>(p_[0]) == 0xEF &&
            static_cast<unsigned char>(p_[1]) == 0xBB && static_cast<unsigned char>(p_[2]) == 0xBF)
            p_ += 3;
        // The cursor has to stand exactly on the brace for the comparison below.
        while (p_ < end_ && (*p_ == ' ' || *p_ == '\t' || *p_ == '\r' || *p_ == '\n'))
            ++p_;
        static constexpr char magic[] = "{\\rtf";
        constexpr std::ptrdiff_t n = sizeof(magic) - 1;
        // Only the prefix is compared, so the version digit after \rtf is free. The word itself is
        // parsed again by the main loop, where it is unknown and ignored.
        return end_ - p_ >= n && std::equal(magic, magic + n, p_);
    }

    GroupState& state() { return stack_.back(); }

    void closeGroup()
    {
        // Decodes while the closing group's font and colour are still on top. An unfinished CP949
        // lead byte stays pending and may find its trail byte in the enclosing group.
        flush(false);
        // Accepts a last colour that lacks its closing semicolon. Without an open entry nothing is
        // added, so a well-formed table gets no extra colour.
        if (state().dest == Dest::ColourTable && colourEntryOpen_)
            endColourEntry();
        // The root state stays on the stack even now, because the final flush in run() still reads
        // its top.
        if (stack_.size() <= 1) {
            // The root group is closed: whatever follows is not part of the document.
            finished_ = true;
            return;
        }
        const Dest closing = state().dest;
        stack_.pop_back();
        if (closing != Dest::Text && state().dest == Dest::Text)
            flush(true); // never join bytes across a destination boundary
    }

    // The bytes up to the next brace or backslash, taken in one piece where the destination allows.
    void textRun()
    {
        // Scans ahead to the next syntax character so that ordinary text can be appended in blocks
        // instead of byte by byte.
        const char* stop = p_;
        while (stop < end_ && *stop != '{' && *stop != '}' && *stop != '\\')
            ++stop;
        // Fallback characters must be counted and colour entries split at semicolons, so these go
        // one byte at a time. In text the loop stops as soon as the skip count reaches zero, and
        // the rest is taken in bulk.
        while (p_ < stop && (skip_ > 0 || state().dest == Dest::ColourTable))
            textByte(*p_++);
        if (p_ == stop)
            return;
        if (state().dest != Dest::Text) {
            p_ = stop; // font names, skipped destinations
            return;
        }
        // Source line ends and control characters other than the tab are not text.
        const char* piece = p_;
        // Copies the stretches between dropped characters. For "ab", CR, LF, "cd" it appends "ab",
        // then an empty piece, and "cd" after the loop.
        for (; p_ < stop; ++p_) {
            const auto b = static_cast<unsigned char>(*p_);
            if (b < 0x20 && b != '\t') {
                pending_.append(piece, p_ - piece);
                piece = p_ + 1;
            }
        }
        pending_.append(piece, p_ - piece);
        if (pending_.size() >= FlushBytes)
            flush(false);
    }

    // One byte of the current destination's text (neither brace nor backslash).
    void textByte(char c)
    {
        // Line ends in the source are layout, so they do not use up a fallback character either.
        if (c == '\r' || c == '\n')
            return;
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (state().dest) {
        case Dest::Text:
            if (static_cast<unsigned char>(c) < 0x20 && c != '\t')
                return;
            appendByte(c);
            break;
        case Dest::ColourTable:
            if (c == ';')
                endColourEntry();
            break;
        case Dest::FontTable:
        case Dest::Skip:
            break;
        }
    }

    void appendByte(char c)
    {
        pending_.append(c);
        if (pending_.size() >= FlushBytes)
            flush(false);
    }

    // Handles what follows a backslash, which run() has already consumed. A letter starts a
    // control word; anything else is a one-character symbol.
    void controlSequence()
    {
        if (p_ >= end_)
            return;
        const char c = *p_;
        if (isLetter(c)) {
            controlWord();
            return;
        }
        ++p_;
        if (c == '\'') {
            // \'hh: one byte of the current code page.
            int value = -1;
            // Both digits must be present and valid, otherwise only the quote is consumed and no
            // byte results. For \'b0 the value is 11 * 16 + 0 = 176.
            if (end_ - p_ >= 2) {
                const int hi = hexValue(p_[0]);
                const int lo = hexValue(p_[1]);
                if (hi >= 0 && lo >= 0) {
                    value = hi * 16 + lo;
                    p_ += 2;
                }
            }
            // The whole \'hh counts as one fallback character, so it is checked only after its
            // digits are consumed; otherwise they would be left behind as text.
            if (skip_ > 0) {
                --skip_;
                return;
            }
            // Goes into the same buffer as plain text, because a CP949 character may be written as
            // two escapes, or as an escape and a plain trail byte.
            if (value >= 0 && state().dest == Dest::Text)
                appendByte(static_cast<char>(value));
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (c) {
        case '\\':
        case '{':
        case '}':
            if (state().dest == Dest::Text)
                appendByte(c);
            break;
        case '*':
            // Marks the whole group as skipped before its destination word is read, so even a word
            // that lookup() knows has no effect there.
            state().dest = Dest::Skip;
            break;
        case '~':
            if (state().dest == Dest::Text)
                emitText(QString(QChar(0x00A0)));
            break;
        case '_':
            if (state().dest == Dest::Text)
                emitText(QString(QChar(0x2011)));
            break;
        case '\r':
        // An escaped line end means \par. For CR LF the CR makes the paragraph, and the LF is then
        // dropped as an ordinary source line end, so only one mark results.
        case '\n':
            if (state().dest == Dest::Text)
                paragraph();
            break;
        default:
            break; // \- \| \: and unknown symbols carry no text
        }
    }

    // Reads the letters, an optional signed number and one delimiting space, then passes the word
    // to the handler of the current destination. The syntax is always consumed in full, even if
    // the word is then skipped.
    void controlWord()
    {
        const char* start = p_;
        while (p_ < end_ && isLetter(*p_))
            ++p_;
        const std::string_view word(
            start, static_cast<std::size_t>(std::min<std::ptrdiff_t>(p_ - start, MaxWordLength)));
        bool hasParam = false;
        bool negative = false;
        std::int64_t value = 0;
        // A minus belongs to the word only when a digit follows; otherwise it stays in the input
        // as text.
        if (p_ < end_ && *p_ == '-' && p_ + 1 < end_ && isDigit(p_[1])) {
            negative = true;
            ++p_;
        }
        while (p_ < end_ && isDigit(*p_)) {
            hasParam = true;
            // Clamping at every digit keeps the product far inside 64 bits however long the number
            // is, and lets both signs fit an int.
            value = std::min<std::int64_t>(value * 10 + (*p_ - '0'), ParamLimit);
            ++p_;
        }
        if (p_ < end_ && *p_ == ' ')
            ++p_; // the delimiting space belongs to the control word
        const int param = static_cast<int>(negative ? -value : value);

        // Comes before the skip and destination checks, because the raw bytes may contain braces
        // and backslashes that would upset the group count, for instance inside a skipped picture.
        // The length is capped at the bytes left, and a missing or negative one counts as zero.
        if (word == "bin") {
            // Binary data: param bytes that are never text, whatever they hold.
            const std::int64_t n = hasParam && param > 0 ? param : 0;
            p_ += std::min<std::int64_t>(n, end_ - p_);
            if (skip_ > 0)
                --skip_;
            return;
        }
        if (skip_ > 0) {
            --skip_;
            return;
        }
        switch (state().dest) {
        case Dest::Skip:
            return;
        case Dest::FontTable:
            fontTableWord(word, hasParam, param);
            return;
        case Dest::ColourTable:
            colourTableWord(word, param);
            return;
        case Dest::Text:
            textWord(word, hasParam, param);
            return;
        }
    }

    // \fN selects the entry that later \fcharset and \cpg words describe. A later insert replaces
    // an earlier one, so the last of the two wins; before any \fN both are ignored.
    void fontTableWord(std::string_view word, bool hasParam, int param)
    {
        if (word == "f" && hasParam)
            fontDefined_ = param;
        else if (word == "fcharset" && fontDefined_ >= 0)
            fontCodepage_.insert(fontDefined_, codepageOfCharset(param));
        else if (word == "cpg" && fontDefined_ >= 0)
            fontCodepage_.insert(fontDefined_, knownCodepage(param));
        else if (lookup(word).word == Word::Skip)
            state().dest = Dest::Skip;
    }

    void colourTableWord(std::string_view word, int param)
    {
        // Keeps a component within its 8 bits, so it cannot spill into its neighbours.
        // \red255\green128\blue0 builds 0xFF8000, with each word replacing only its own byte.
        const int v = std::clamp(param, 0, 255);
        if (word == "red")
            colourEntry_ = (colourEntry_ & 0x00FFFF) | (v << 16);
        else if (word == "green")
            colourEntry_ = (colourEntry_ & 0xFF00FF) | (v << 8);
        else if (word == "blue")
            colourEntry_ = (colourEntry_ & 0xFFFF00) | v;
        else
            return;
        colourEntryOpen_ = true;
    }

    // Appends one entry per semicolon, so positions match the \cfN numbers. The table
    // ";\red255\green0\blue0;" gives -1 and 0xFF0000, and \cf1 picks the second.
    void endColourEntry()
    {
        // An entry without components is the default colour (the empty first entry of \colortbl).
        colours_.push_back(colourEntryOpen_ ? colourEntry_ : -1);
        colourEntry_ = 0;
        colourEntryOpen_ = false;
    }

    void textWord(std::string_view name, bool hasParam, int param)
    {
        const WordInfo info = lookup(name);
        // Unknown words return before the flush, so they neither split the buffer nor disturb a
        // pending lead byte.
        if (info.word == Word::None)
            return;
        // Every formatting change ends the bytes gathered under the former format.
        flush(false);
        // The reference stays valid through the switch, as nothing below pushes or pops a group.
        GroupState& s = state();
        switch (info.word) {
        case Word::None:
            break;
        case Word::Paragraph:
            paragraph();
            break;
        case Word::LineBreak:
            emitText(QStringLiteral("\n"));
            break;
        case Word::Char:
            emitText(QString(QChar(info.ch)));
            break;
        case Word::U: {
            // A signed 16-bit UTF-16 unit, then s.uc fallback characters to skip.
            if (!hasParam)
                break;
            const int unit = param < 0 ? param + 65536 : param;
            emitText(QString(QChar(unit >= 0 && unit <= 0xFFFF ? unit : 0xFFFD)));
            // Set after emitting, so the character itself is kept and only what follows is
            // skipped.
            skip_ = s.uc;
            break;
        }
        case Word::Uc:
            s.uc = std::clamp(param, 0, 1 << 20);
            break;
        case Word::Cf:
            s.colour = hasParam ? param : 0;
            break;
        case Word::Ul:
            s.underline = !hasParam || param != 0;
            break;
        case Word::UlNone:
            s.underline = false;
            break;
        case Word::Plain:
            s.colour = 0;
            s.underline = false;
            s.font = -1;
            break;
        case Word::Font:
            s.font = hasParam ? param : -1;
            break;
        case Word::AnsiCpg:
            docCodepage_ = knownCodepage(param);
            break;
        case Word::Deff:
            defaultFont_ = param;
            break;
        case Word::FontTable:
            s.dest = Dest::FontTable;
            break;
        case Word::ColourTable:
            s.dest = Dest::ColourTable;
            // A later colour table replaces the earlier one instead of extending it; runs already
            // appended hold resolved colours and do not change.
            colours_.clear();
            colourEntryOpen_ = false;
            colourEntry_ = 0;
            break;
        case Word::Skip:
            s.dest = Dest::Skip;
            break;
        }
    }

    // Falls back in steps: the group's font, else the default font, then that font's code page,
    // else the document's. A font with charset 1 is stored as 0 and so takes the document's code
    // page.
    int currentCodepage() const
    {
        const int font = stack_.back().font >= 0 ? stack_.back().font : defaultFont_;
        const int cp = fontCodepage_.value(font, 0);
        return cp != 0 ? cp : docCodepage_;
    }

    // Decodes the gathered bytes into the document. Unless forced, a CP949 lead byte at the end waits for
    // its trail byte, which may come in the next \'hh after a control word.
    void flush(bool force)
    {
        if (pending_.isEmpty())
            return;
        const int cp = currentCodepage();
        qsizetype keep = 0;
        if (!force && cp == 949) {
            // Walks from the start because a trail byte can lie in the lead range, so the last
            // byte alone tells nothing. For B0 A1 B0 the first two pair up and the last is kept;
            // for B0 A1 nothing is.
            qsizetype i = 0;
            while (i < pending_.size()) {
                const auto b = static_cast<unsigned char>(pending_.at(i));
                if (b >= 0x81 && b <= 0xFE) {
                    if (i + 1 == pending_.size()) {
                        keep = 1;
                        break;
                    }
                    i += 2;
                } else {
                    ++i;
                }
            }
        }
        const QByteArray chunk = keep ? pending_.left(pending_.size() - keep) : pending_;
        pending_ = keep ? pending_.right(keep) : QByteArray();
        if (chunk.isEmpty())
            return;
        if (isAscii(chunk))
            append(QString::fromLatin1(chunk));
        else if (cp == 949)
            append(codepage::fromAnsi(chunk));
        else
            append(decode1252(chunk));
    }

    // For characters that do not come from the byte stream. The forced flush puts earlier bytes
    // before them and gives up waiting for a trail byte.
    void emitText(const QString& text)
    {
        flush(true);
        append(text);
    }

    void paragraph()
    {
        emitText(QStringLiteral("\n"));
        // Set after emitText(), because append() clears the flag. Any later text clears it again,
        // so it holds only while the mark is the very last thing. \line leaves it unset, so a
        // final line break is kept.
        lastWasParagraph_ = true;
    }

    // Adds text in the current look, extending the last run when colour and underline are equal,
    // so equal neighbours are not split by control words or flushes. A colour index outside the
    // table gives the default, -1.
    void append(const QString& text)
    {
        if (text.isEmpty())
            return;
        lastWasParagraph_ = false;
        const GroupState& s = stack_.back();
        const int colour = s.colour >= 0 && static_cast<std::size_t>(s.colour) < colours_.size()
                               ? colours_[static_cast<std::size_t>(s.colour)]
                               : -1;
        if (!doc_->runs.isEmpty() && doc_->runs.last().colour == colour &&
            doc_->runs.last().underline == s.underline)
            doc_->runs.last().text.append(text);
        else
            doc_->runs.append(Run{text, colour, s.underline});
    }

    // The last paragraph mark ends the last paragraph; it is not an empty line after it.
    void finish()
    {
        if (!lastWasParagraph_ || doc_->runs.isEmpty())
            return;
        QString& last = doc_->runs.last().text;
        // The flag guarantees that the last run ends with the mark's '\n'. A run that held nothing
        // else is removed rather than left empty.
        last.chop(1);
        if (last.isEmpty())
            doc_->runs.removeLast();
        lastWasParagraph_ = false;
    }

    const char* p_;
    const char* end_;
    Document* doc_ = nullptr;
    std::vector<GroupState> stack_;
    QByteArray pending_;
    std::vector<int> colours_;
    QHash<int, int> fontCodepage_;
    int colourEntry_ = 0;
    bool colourEntryOpen_ = false;
    int fontDefined_ = -1;
    int defaultFont_ = 0;
    int docCodepage_ = 1252;
    int skip_ = 0;
    bool lastWasParagraph_ = false;
    bool finished_ = false;
};

} // namespace

// The document must not be null and loses its former runs even if reading fails; error may be
// null.
int read(const QByteArray& data, Document* document, QString* error)
{
    document->runs.clear();
    Reader reader(data);
    return reader.run(document, error);
}

} // namespace qv::rtf
