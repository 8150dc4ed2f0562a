#pragma once

// Where the window draws a dump, for tests of its layout: the x of a dump column in the window, and how far
// a header's text stands beside the columns it names.

// dump
#include "dump/dumpview.h"

// app
#include "app/frmserial.h"

// Qt
#include <QLabel>
#include <QString>

namespace qv::test
{

// The window's x of the left edge of column `column` of dump line `line` (0-based) of the input pane.
inline int dumpColumnX(FrmSerial& window, int line, int column)
{
    const DumpView* pane = window.InputTextBox;
    const QRect caret = pane->cursorRect(qint64(line) * 77 + column);
    return pane->viewport()->mapTo(&window, caret.topLeft()).x();
}

// A header's text against the columns first to last of a dump line: how far its middle, its left and its
// right edge stand beside theirs, and the width of a cell there.
struct HeaderOffsets {
    double middle = 0;
    double left = 0;
    double right = 0;
    double cell = 0;
};

inline HeaderOffsets headerOffsets(FrmSerial& window, const QLabel& header, int line, int first, int last)
{
    const int textWidth = header.fontMetrics().horizontalAdvance(header.text());
    const QRect room = header.contentsRect();
    const int textLeft = header.mapTo(&window, room.topLeft()).x() + (room.width() - textWidth) / 2;
    const int columnsLeft = dumpColumnX(window, line, first);
    const int columnsRight = dumpColumnX(window, line, last + 1);
    HeaderOffsets o;
    o.cell = (columnsRight - columnsLeft) / double(last + 1 - first);
    o.middle = (textLeft + textWidth / 2.0) - (columnsLeft + columnsRight) / 2.0;
    o.left = textLeft - columnsLeft;
    o.right = textLeft + textWidth - columnsRight;
    return o;
}

} // namespace qv::test
