/*
 * Carries out on a text pane the edits that a DumpModel has planned for a run of bytes. startPlan
 * gives the model the pane's length and the end of its last line, the model plans without touching
 * the pane, and apply writes the result as one edit. The pane's text must stay unchanged between
 * the two calls, because the plan holds absolute positions. The selection methods pass straight
 * through to the pane.
 */
#include "dumppane.h"

#include "dumpline.h"
#include "dumpmodel.h"
#include "textpane.h"

#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace qv
{
namespace
{

// How much of the last line a plan may touch: a hex cell lies at most 49 positions before the end.
constexpr qsizetype kTailLimit = 128;

QTextCharFormat writtenFormat(int colour)
{
    // As the byte-by-byte edits leave the insertion format: underline off first, then the colour.
    QTextCharFormat format;
    format.setFontUnderline(false);
    format.setForeground(DumpPane::consoleColour(colour));
    return format;
}

} // namespace

QColor DumpPane::consoleColour(int index)
{
    switch (index) {
    case DumpLine::kHexColour:
        return QColor(0, 0, 0);
    case DumpLine::kNumberColour:
        return QColor(0, 0, 128);
    case DumpLine::kTextColour:
        return QColor(0, 128, 0);
    case DumpLine::kMarkColour:
        return QColor(255, 0, 0);
    default:
        return QColor(0, 0, 0);
    }
}

qint64 DumpPane::selStart() const
{
    return pane_.selStart();
}

qint64 DumpPane::selLength() const
{
    return pane_.selLength();
}

qint64 DumpPane::textLength() const
{
    return pane_.textLength();
}

void DumpPane::setSelStart(qint64 position)
{
    pane_.setSelStart(position);
}

void DumpPane::setSelLength(qint64 length)
{
    pane_.setSelLength(length);
}

void DumpPane::setSelText(const QString& text)
{
    pane_.setSelText(text);
}

void DumpPane::setSelUnderline(bool underline)
{
    pane_.setSelUnderline(underline);
}

void DumpPane::setSelConsoleColour(int index)
{
    pane_.setSelColor(consoleColour(index));
}

void DumpPane::startPlan(DumpModel& model, std::int16_t dumpColumn) const
{
    const qint64 length = pane_.textLength();
    const QString last = pane_.document()->lastBlock().text();
    // The tail stays within one block, so it holds no line break and its characters match pane
    // positions one to one. A byte whose hex cell starts before it is refused by canTake.
    const QString tail = last.right(std::min(last.size(), kTailLimit));
    model.start(length, dumpColumn, length - tail.size(), tail);
}

void DumpPane::apply(const DumpModel& model)
{
    QTextDocument* doc = pane_.document();
    QTextCursor cursor(doc);
    cursor.beginEditBlock();
    if (!model.patches().empty()) {
        // Patches lie on the last line: map them through its start.
        const QTextBlock last = doc->lastBlock();
        // Pane positions count a line break as two, document positions as one, so only the offset
        // within the line carries over. With one 75-character line before a last line of 60, base
        // is 137 and lastStart 77, while the block starts at 76: a patch at 90 goes to 89.
        const qint64 lastStart = model.base() - (last.length() - 1);
        const QTextCharFormat hex = writtenFormat(DumpLine::kHexColour);
        for (const DumpModel::Patch& patch : model.patches()) {
            const int at = last.position() + static_cast<int>(patch.position - lastStart);
            cursor.setPosition(at);
            cursor.setPosition(at + static_cast<int>(patch.text.size()), QTextCursor::KeepAnchor);
            // Replaces the selection with equally many characters, so the positions of later
            // patches still hold.
            cursor.insertText(patch.text, hex);
        }
    }
    const QString& text = model.appended();
    const auto& colours = model.appendedColours();
    if (!text.isEmpty()) {
        // Indexed by console colour; the model appends only number, hex and text colours, which
        // must stay below 3.
        const QTextCharFormat formats[3] = {writtenFormat(0), writtenFormat(1), writtenFormat(2)};
        cursor.movePosition(QTextCursor::End);
        QString run;
        qsizetype i = 0;
        while (i < text.size()) {
            const std::uint8_t colour = colours[static_cast<std::size_t>(i)];
            run.clear();
            for (; i < text.size() && colours[static_cast<std::size_t>(i)] == colour; ++i) {
                const QChar c = text.at(i);
                // CR LF is one block break of the document.
                if (c == QLatin1Char('\r'))
                    continue;
                run.append(c == QLatin1Char('\n') ? QChar::ParagraphSeparator : c);
            }
            cursor.insertText(run, formats[colour]);
        }
    }
    cursor.endEditBlock();
    // The model's caret already counts CR LF as two, as the pane does.
    pane_.setSelStart(model.caret());
    setSelConsoleColour(DumpLine::kHexColour);
}

} // namespace qv
