#pragma once

// Qt
#include <QColor>
#include <QString>
#include <QtGlobal>

// std
#include <concepts>

namespace qv
{

// What the window relies on from a text pane, whatever holds its text (TextPane: a text document;
// DumpView: the dump's bytes). Principles of operation:
// - Positions count from 0 over every character, and a line end is two characters, CR and LF; the length
//   of text() is the position after the last character. A position between CR and LF means the CR;
//   positions past the end mean the end; a selection is cut at the end.
// - setSelStart selects nothing; setSelLength selects from the caret; setSelText replaces the selection
//   (or inserts at the caret), leaves the caret after the new text with nothing selected, and the new text
//   takes the current colour and underline. Written line ends of any kind become CR LF.
// - setSelColor and setSelUnderline change the selection, or with nothing selected the look of the text
//   inserted next, which the pane keeps until it is changed again.
// - loadFile and saveFile take kind 0 (Rich Text Format) or 1 (plain text) and return 0 or a code of
//   errorcodes.h; a failed load keeps the content.
// - moveToSet moves the caret up to but not onto the first character in the set (not in it when negate),
//   forward or backward, staying put when the character beside it already qualifies; selectRun selects the
//   run next to the caret that is in the set (not in it when negate).
template <class Pane>
concept PaneContract = requires(Pane& pane, const Pane& readOnly, const QString& text, qint64 position,
                                bool flag, const QColor& colour, int kind)
{
    {
        readOnly.text()
        } -> std::same_as<QString>;
    pane.setText(text);
    {
        readOnly.textLength()
        } -> std::same_as<qint64>;
    {
        readOnly.selStart()
        } -> std::same_as<qint64>;
    pane.setSelStart(position);
    {
        readOnly.selLength()
        } -> std::same_as<qint64>;
    pane.setSelLength(position);
    {
        readOnly.selText()
        } -> std::same_as<QString>;
    pane.setSelText(text);
    {
        readOnly.selColor()
        } -> std::same_as<QColor>;
    pane.setSelColor(colour);
    {
        readOnly.selUnderline()
        } -> std::same_as<bool>;
    pane.setSelUnderline(flag);
    pane.setBackColor(colour);
    pane.setLocked(flag);
    {
        pane.loadFile(text, kind)
        } -> std::same_as<int>;
    {
        readOnly.saveFile(text, kind)
        } -> std::same_as<int>;
    pane.moveToSet(text, flag, flag);
    pane.selectRun(text, flag, flag);
};

} // namespace qv
