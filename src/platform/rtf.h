#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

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

} // namespace qv::rtf
