/*
 * Turns the two real panes into PlainPane values, which can then be compared position by position.
 * The DumpView overload hands the pane's content to PlainPane::of, while the TextPane overload
 * walks the document's blocks and fragments and rebuilds the CR LF between them.
 */
#include "dump/tests/panesnapshot.h"

// platform
#include "platform/pane/textpane.h"

// dump
#include "dump/dumpview.h"

// Qt
#include <QTextBlock>

namespace qv::test
{

int consoleIndex(const QTextCharFormat& format)
{
    // Without this test an unset foreground would come back as the default brush and read as black
    // instead of -1.
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return -1;
    return PlainPane::consoleIndex(static_cast<int>(format.foreground().color().rgb() & 0xFFFFFF));
}

PlainPane snapshot(const DumpView& pane)
{
    PlainPane out = PlainPane::of(pane.content());
    // The insertion look as the pane reports it: with no colour set, the palette's text colour.
    if (pane.selLength() == 0) {
        QTextCharFormat insertion;
        insertion.setForeground(pane.selColor());
        out.insertion = PlainPane::Cell{consoleIndex(insertion), pane.selUnderline()};
    }
    return out;
}

PlainPane snapshot(const TextPane& pane)
{
    PlainPane out;
    for (QTextBlock block = pane.document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const PlainPane::Cell cell{consoleIndex(fragment.charFormat()),
                                       fragment.charFormat().fontUnderline()};
            out.text += fragment.text();
            out.cells.insert(out.cells.end(), static_cast<std::size_t>(fragment.length()), cell);
        }
        // The last block has no line end: blocks "a" and "b" give "a", CR, LF, "b", four cells.
        // Both cells of a line end take the look of the block that follows.
        const QTextBlock next = block.next();
        if (next.isValid()) {
            const PlainPane::Cell cell{consoleIndex(next.charFormat()), next.charFormat().fontUnderline()};
            out.text += QStringLiteral("\r\n");
            out.cells.insert(out.cells.end(), 2, cell);
        }
    }
    // The text must be complete by now, since positions are clamped to it, and the start goes
    // first because setting it collapses the selection.
    out.setSelStart(pane.selStart());
    out.setSelLength(pane.selLength());
    if (pane.selLength() == 0) {
        QTextCharFormat insertion;
        insertion.setForeground(pane.selColor());
        out.insertion = PlainPane::Cell{consoleIndex(insertion), pane.selUnderline()};
    }
    return out;
}

} // namespace qv::test
