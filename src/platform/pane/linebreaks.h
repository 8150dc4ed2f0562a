#pragma once

// Qt
#include <QString>

namespace qv
{

// The line breaks a user can type, paste, drop or load, and what the panes make of them. The pane contract
// knows one line end, CR LF; everything else that shows as a line break would reach the send as a character
// of its own (U+2028 goes out as '?') and turn a saved file into UTF-8. So every one of them is a line end:
// CR LF, a lone CR, a lone LF, U+2028 (LINE SEPARATOR, what Shift+Enter types) and U+2029 (PARAGRAPH
// SEPARATOR, a paragraph of rich text).
//
// Text that comes from outside (the clipboard, a drop) is taken as plain characters only: the object
// replacement character U+FFFC, which stands for an image or a table of rich content, is dropped.
class LineBreaks
{
public:
    // True for the characters that begin a line break: CR, LF, U+2028, U+2029.
    [[nodiscard]] static bool isBreak(QChar c);
    // Each line break becomes one '\n': a block break once inserted into a text document.
    [[nodiscard]] static QString toDocument(const QString& text);
    // Each line break becomes CR LF, the pane contract's line end.
    [[nodiscard]] static QString toCrLf(const QString& text);
    // Pasted or dropped text as a pane takes it: plain characters, each line break one '\n'.
    [[nodiscard]] static QString fromOutside(const QString& text);
};

} // namespace qv
