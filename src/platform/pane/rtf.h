#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringView>

// std
#include <memory>
#include <vector>

// Our own Rich Text Format reader and writer, for the text pane's files of kind 0.
namespace qv::rtf
{

// A run of text in one format. Line ends inside text are '\n'.
struct Run {
    QString text;
    int colour = -1; // 0xRRGGBB, or -1 for the default colour (\cf0)
    bool underline = false;
    bool operator==(const Run&) const = default;
};

struct Document {
    QList<Run> runs;
    bool operator==(const Document&) const = default;
};

// Reads a file's bytes. Returns 0 (a file cut short or with unbalanced braces gives what it holds, as the
// rich edit control does), or err::RtfFormat for bytes that are not rich text or groups nested beyond any
// real document, with whatever could be read left in *document and a reason in *error. Bounded in time and
// memory for any input: linear in its size, no recursion.
[[nodiscard]] int read(const QByteArray& data, Document* document, QString* error);

// Writes a document in the manner of Windows' rich edit control (\ansicpg949, a font table with the given
// font and \fcharset129, a colour table whose first entry is empty).
[[nodiscard]] QByteArray write(const Document& document, const QString& fontName, int halfPoints);

// The same writing in pieces, for content too large to be held as one Document: every colour the runs use
// must be given first. take() hands out the bytes written so far.
class StreamWriter
{
public:
    StreamWriter(const std::vector<int>& colours, const QString& fontName, int halfPoints);
    ~StreamWriter();
    StreamWriter(const StreamWriter&) = delete;
    StreamWriter& operator=(const StreamWriter&) = delete;

    // Text in one look; line ends CR LF, CR or LF.
    void run(QStringView text, int colour, bool underline);
    // The last paragraph's mark and the closing brace.
    void finish();
    [[nodiscard]] QByteArray take();

private:
    struct State;
    QByteArray out_;
    std::unique_ptr<State> d_;
};

} // namespace qv::rtf
