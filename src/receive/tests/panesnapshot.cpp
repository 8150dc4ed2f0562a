/*
 * Reduces a real text pane to a PlainPane, so that tests can check characters, colours and
 * underlines by position. Blocks are walked in order, fragment by fragment, with CR LF put between
 * them to match the pane's positions.
 */
#include "panesnapshot.h"

#include "dumppane.h"
#include "textpane.h"

#include <QTextBlock>

namespace qv::test
{

int consoleIndex(const QTextCharFormat& format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return -1;
    const QRgb rgb = format.foreground().color().rgb() & 0xFFFFFF;
    for (const int index : {0, 1, 2, 12}) {
        if ((DumpPane::consoleColour(index).rgb() & 0xFFFFFF) == rgb)
            return index;
    }
    // Other colours start at 1000, clear of the console indices: 0x0000FF gives 1255.
    return 1000 + static_cast<int>(rgb);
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
        const QTextBlock next = block.next();
        if (next.isValid()) {
            // Both line end cells take the character format of the block that follows.
            const PlainPane::Cell cell{consoleIndex(next.charFormat()), next.charFormat().fontUnderline()};
            out.text += QStringLiteral("\r\n");
            out.cells.insert(out.cells.end(), 2, cell);
        }
    }
    // The selection is set after the text is filled, since PlainPane takes positions past its end
    // as the end.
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
