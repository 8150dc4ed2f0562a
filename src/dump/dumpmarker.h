#pragma once

// dump
#include "dump/dumpline.h"
#include "dump/dumptarget.h"

// Qt
#include <QString>

namespace qv
{

// The operations the marker uses: the receive algorithm's, and the two character-set operations.
template <class Pane>
concept MarkablePane = DumpTarget<Pane> && requires(Pane& pane, const QString& set, bool flag)
{
    pane.moveToSet(set, flag, flag);
    pane.selectRun(set, flag, flag);
};

// The caret marker of the hex dump: returns the previous mark to the dump's normal look, then marks the
// byte under the caret in light red (line number, hex cell, text cell) with its line underlined, by the
// column of the caret. It works on pane positions alone, through the 77-position line of the dump; the
// saved caret and the three mark fields (the line, the hex cell and the text cell of the mark, kept by the
// caller between calls) hold any position of the pane.
class DumpMarker
{
public:
    template <MarkablePane Pane>
    static void MarkDumpCaret(Pane& pane, qint64& markLine, qint64& markHex, qint64& markText)
    {
        constexpr int kStride = DumpLine::kStride;
        constexpr int kWidth = DumpLine::kWidth;
        constexpr int kDigits = DumpLine::kNumberWidth;
        const QString blank = QStringLiteral(" ");

        const qint64 saved = pane.selStart();

        // The previous mark back to the normal look.
        select(pane, markLine, kWidth);
        pane.setSelUnderline(false);
        select(pane, markText, 1);
        colour(pane, DumpLine::kTextColour);
        select(pane, markHex, 2);
        colour(pane, DumpLine::kHexColour);
        select(pane, markLine, kDigits);
        colour(pane, DumpLine::kNumberColour);
        pane.setSelLength(0);
        pane.setSelStart(saved);

        const qint64 caret = pane.selStart();
        const qint64 col = caret % kStride;
        if (col <= 8) {
            // The line number: select the line's text, mark nothing.
            pane.setSelStart(caret - col);
            pane.selectRun(QStringLiteral("\r\n"), true, true);
            pane.setSelUnderline(false);
        } else if (col <= 57) {
            // A hex cell: the blank after it identifies the cell, from either digit or just after them.
            if (col == 9)
                pane.setSelStart(caret + 1);
            pane.moveToSet(blank, true, false);
            const qint64 c = pane.selStart();
            markLine = c - c % kStride;
            markHex = c - 2;
            const qint64 t = (c - markLine - 12) / 3; // truncated toward zero, also below column 12
            markText = (c + 47) - 2 * t;
            select(pane, markLine, kWidth);
            pane.setSelUnderline(true);
            select(pane, markLine, kDigits);
            colour(pane, DumpLine::kMarkColour);
            select(pane, markText, 1);
            colour(pane, DumpLine::kMarkColour);
            select(pane, markHex, 2);
            colour(pane, DumpLine::kMarkColour);
            pane.setSelStart(markHex + 2);
            pane.selectRun(blank, false, true);
            pane.setSelUnderline(false);
        } else if (col == 58) {
            // The blank before the text area: hex cell 0, text cell 0 left selected in its own colour.
            markLine = caret - 58;
            markHex = markLine + 10;
            markText = caret;
            markLineNumberAndHexCell(pane, markLine, markHex);
            select(pane, markText + 1, 1);
            pane.setSelUnderline(false);
        } else if (col <= 74) {
            // A text cell.
            markLine = caret - col;
            markHex = markLine + 10 + 3 * (col - DumpLine::kTextColumn);
            markText = caret;
            markLineNumberAndHexCell(pane, markLine, markHex);
            select(pane, markText, 1);
            colour(pane, DumpLine::kMarkColour);
            pane.setSelUnderline(false);
        } else {
            // The line end: only the previous mark goes.
            pane.setSelUnderline(false);
        }
    }

private:
    template <class Pane> static void select(Pane& pane, qint64 start, qint64 length)
    {
        pane.setSelStart(start);
        pane.setSelLength(length);
    }

    template <class Pane> static void colour(Pane& pane, int index)
    {
        pane.setSelColor(DumpLine::consoleRgb(index));
    }

    // The mark's common part for a click in the text area or just before it: the line underlined, its
    // number and the hex cell of the byte in the mark's colour, nothing selected.
    template <class Pane> static void markLineNumberAndHexCell(Pane& pane, qint64 markLine, qint64 markHex)
    {
        select(pane, markLine, DumpLine::kWidth);
        pane.setSelUnderline(true);
        select(pane, markLine, DumpLine::kNumberWidth);
        colour(pane, DumpLine::kMarkColour);
        select(pane, markHex, 2);
        colour(pane, DumpLine::kMarkColour);
        pane.setSelLength(0);
    }
};

} // namespace qv
