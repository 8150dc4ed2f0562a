/*
 * Writes runs of text as rich text with CP949 as its code page. The StreamWriter constructor emits
 * the header with the font and colour tables, run() adds text and the control words for a changed
 * look, and finish() closes the document. All of it collects in one buffer that take() empties, so
 * a caller may take bytes between runs. write() does the same for a whole Document, collecting its
 * colours first because the table precedes the text.
 */
#include "platform/pane/rtf.h"

// platform
#include "platform/codepage.h"

// Qt
#include <QHash>

// std
#include <algorithm>
#include <cstdint>
#include <vector>

namespace qv::rtf
{
namespace
{

class Writer
{
public:
    explicit Writer(QByteArray& out) : out_(out) {}

    void word(const char* w)
    {
        out_.append('\\');
        out_.append(w);
        delimit_ = true;
    }

    void word(const char* w, int n)
    {
        word(w);
        // The space stays due after the digits: \cf1 followed by the text "5" must not become
        // \cf15.
        out_.append(QByteArray::number(n));
    }

    void hexByte(unsigned char b)
    {
        static constexpr char digits[] = "0123456789abcdef";
        out_.append("\\'");
        out_.append(digits[b >> 4]);
        out_.append(digits[b & 15]);
        delimit_ = false;
    }

    void paragraph()
    {
        out_.append("\\par\r\n");
        delimit_ = false;
    }

    void text(QStringView s)
    {
        const qsizetype n = s.size();
        for (qsizetype i = 0; i < n; ++i) {
            const QChar ch = s.at(i);
            const char16_t u = ch.unicode();
            if (u == '\r') {
                // CR LF makes one paragraph only when both are in the same call, so callers
                // writing in pieces should keep the pair together.
                if (i + 1 < n && s.at(i + 1) == QLatin1Char('\n'))
                    ++i;
                paragraph();
            } else if (u == '\n') {
                paragraph();
            } else if (u == '\t') {
                word("tab");
            } else if (u < 0x20 || u == 0x7F) {
                // Escaped, because a reader drops raw control characters as layout.
                hexByte(static_cast<unsigned char>(u));
            } else if (u < 0x80) {
                if (delimit_)
                    out_.append(' ');
                delimit_ = false;
                if (u == '\\' || u == '{' || u == '}')
                    out_.append('\\');
                out_.append(static_cast<char>(u));
            } else if (ch.isHighSurrogate() && i + 1 < n && s.at(i + 1).isLowSurrogate()) {
                // No character outside the BMP has a CP949 form.
                unicode(u);
                unicode(s.at(++i).unicode());
            } else {
                const QByteArray& bytes = ansiOf(ch);
                if (bytes.isEmpty()) {
                    unicode(u);
                } else {
                    for (const char b : bytes)
                        hexByte(static_cast<unsigned char>(b));
                }
            }
        }
    }

private:
    // \uN with N signed 16-bit, then the one fallback character \uc1 announces.
    void unicode(char16_t u)
    {
        // The cast wraps units above 0x7FFF to negative: 0xD83D is written as -10179.
        out_.append("\\u");
        out_.append(QByteArray::number(static_cast<int>(static_cast<std::int16_t>(u))));
        out_.append('?');
        delimit_ = false;
    }

    // The CP949 bytes of a character, empty when it has none; each character is converted once.
    const QByteArray& ansiOf(QChar ch)
    {
        auto it = ansi_.find(ch.unicode());
        if (it == ansi_.end()) {
            const QString s(ch);
            it = ansi_.insert(ch.unicode(), codepage::representable(s) ? codepage::toAnsi(s) : QByteArray());
        }
        return it.value();
    }

    QByteArray& out_;
    QHash<char16_t, QByteArray> ansi_;
    bool delimit_ = false;
};

} // namespace

// The colour and underline here are the look last written, starting at the defaults, so that run()
// emits only changes.
struct StreamWriter::State {
    explicit State(QByteArray& out) : writer(out) {}
    Writer writer;
    QHash<int, int> colourIndex;
    int colour = -1;
    bool underline = false;
};

StreamWriter::StreamWriter(const std::vector<int>& colours, const QString& fontName, int halfPoints)
    : d_(std::make_unique<State>(out_))
{
    out_.append(
        "{\\rtf1\\ansi\\ansicpg949\\deff0\\deflang1033\\deflangfe1042{\\fonttbl{\\f0\\fnil\\fcharset129 ");
    QString name = fontName;
    // The semicolon and line ends are removed, since the former would cut the name short and the
    // latter would become \par inside the font table.
    name.remove(QLatin1Char(';')); // the name ends at the first ';'
    name.remove(QLatin1Char('\r'));
    name.remove(QLatin1Char('\n'));
    d_->writer.text(name);
    out_.append(";}}\r\n{\\colortbl ;");
    for (const int c : colours) {
        // Colours are numbered from 1, as entry 0 is the empty default. The list 0xFF0000, -1,
        // 0xFF0000, 0x0000FF yields \cf1 for red and \cf2 for blue.
        if (c < 0 || d_->colourIndex.contains(c))
            continue;
        d_->colourIndex.insert(c, static_cast<int>(d_->colourIndex.size()) + 1);
        out_.append("\\red").append(QByteArray::number((c >> 16) & 0xFF));
        out_.append("\\green").append(QByteArray::number((c >> 8) & 0xFF));
        out_.append("\\blue").append(QByteArray::number(c & 0xFF)).append(';');
    }
    out_.append("}\r\n");
    d_->writer.word("viewkind4");
    d_->writer.word("uc1");
    d_->writer.word("pard");
    d_->writer.word("f0");
    if (halfPoints > 0)
        d_->writer.word("fs", halfPoints);
}

// Defined here because State is incomplete in the header, and unique_ptr needs the full type to
// delete it.
StreamWriter::~StreamWriter() = default;

void StreamWriter::run(QStringView text, int colour, bool underline)
{
    if (text.isEmpty())
        return;
    const int c = colour >= 0 ? colour : -1;
    if (c != d_->colour) {
        // A colour that the constructor was not given falls back to \cf0.
        d_->writer.word("cf", c >= 0 ? d_->colourIndex.value(c) : 0);
        d_->colour = c;
    }
    if (underline != d_->underline) {
        d_->writer.word(underline ? "ul" : "ulnone");
        d_->underline = underline;
    }
    d_->writer.text(text);
}

void StreamWriter::finish()
{
    // The last paragraph's mark, which a reader does not count as a line of its own.
    d_->writer.paragraph();
    out_.append("}\r\n");
}

QByteArray StreamWriter::take()
{
    QByteArray bytes;
    // Swaps the contents and leaves out_ itself in place, because the Writer keeps a reference to
    // it.
    bytes.swap(out_);
    return bytes;
}

QByteArray write(const Document& document, const QString& fontName, int halfPoints)
{
    std::vector<int> colours; // in order of first use; \cfN is the index + 1
    for (const Run& run : document.runs) {
        if (run.colour >= 0 && std::find(colours.begin(), colours.end(), run.colour) == colours.end())
            colours.push_back(run.colour);
    }
    StreamWriter writer(colours, fontName, halfPoints);
    for (const Run& run : document.runs)
        writer.run(run.text, run.colour, run.underline);
    writer.finish();
    return writer.take();
}

} // namespace qv::rtf
