#pragma once

// platform
#include "platform/pane/focustracker.h"
#include "platform/pane/paneinput.h"
#include "platform/pane/rtf.h"

// Qt
#include <QColor>
#include <QPlainTextEdit>
#include <QTextCharFormat>
#include <QTextCursor>

namespace qv
{

// The rich text pane the window's two text boxes are made of. Positions count from 0 over every
// character, and a line end counts as two positions (CR LF), both in text() and in every position
// argument; positions past the end mean the end. Undo/redo is off.
//
// Line ends: every line break written, loaded, typed, pasted or dropped into the pane (CR LF, a lone CR, a
// lone LF, U+2028, U+2029) becomes one line end (LineBreaks). The input rules of PaneInput hold: only the
// left button acts on the text, pasted and dropped text comes in as plain text; `drops` None refuses drops.
class TextPane : public QPlainTextEdit
{
    Q_OBJECT
public:
    explicit TextPane(QWidget* parent = nullptr, PaneInput::Drops drops = PaneInput::Drops::PlainText);
    ~TextPane() override;

    // Text: the whole content, lines ended by CR LF. setText replaces the whole content.
    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    // Length of text() without building it.
    [[nodiscard]] qint64 textLength() const;

    // Selection: start (the caret) and length. Setting selStart selects nothing.
    [[nodiscard]] qint64 selStart() const;
    void setSelStart(qint64 position);
    [[nodiscard]] qint64 selLength() const;
    void setSelLength(qint64 length);
    [[nodiscard]] QString selText() const;
    // Replaces the selection (or inserts at the caret); the caret ends after the new text, nothing selected;
    // the new text takes the current colour and underline.
    void setSelText(const QString& text);

    // Colour and underline of the selection, or of text inserted next when nothing is selected.
    [[nodiscard]] QColor selColor() const;
    void setSelColor(const QColor& colour);
    [[nodiscard]] bool selUnderline() const;
    void setSelUnderline(bool underline);

    // Pixels between the frame and the text on every side (a dump line starts this far inside the frame);
    // kept when the content is replaced.
    void setTextInset(int pixels);

    void setBackColor(const QColor& colour);
    [[nodiscard]] QColor backColor() const;
    // Locked: the user cannot edit; code still can; focus still allowed.
    void setLocked(bool locked);
    [[nodiscard]] bool locked() const;

    // kind 0: Rich Text Format, 1: plain text. Return 0 or an error code (errorcodes.h).
    [[nodiscard]] int loadFile(const QString& path, int kind);
    // The same for a path as the bytes the system knows it by (a name that is not UTF-8).
    [[nodiscard]] int loadNativeFile(const QByteArray& path, int kind);
    [[nodiscard]] int saveFile(const QString& path, int kind) const;
    // True when the content (text or look) changed since the last loadFile or saveFile that succeeded:
    // what the pane holds is in no file.
    [[nodiscard]] bool changedSinceFile() const { return changedSinceFile_; }

    // The content as runs of one colour and underline each (line ends '\n'), as rich text files hold it.
    [[nodiscard]] rtf::Document richDocument() const;
    // Replaces the content with the runs; a run's colour -1 means the default colour.
    void setRichDocument(const rtf::Document& document);

    // Moves the caret, selecting nothing, up to but not onto the first character in the set (not in it when
    // negate), searching forward or backward; stays put when the character beside it in that direction
    // already qualifies; to the end (the start) when none does. A line end is the two characters CR, LF.
    void moveToSet(const QString& set, bool forward, bool negate);
    // Selects the run of characters next to the caret that are in the set (not in it when negate),
    // forward or backward from the caret.
    void selectRun(const QString& set, bool forward, bool negate);

    // Position mapping between pane positions (CR LF = 2) and the document's positions (break = 1).
    [[nodiscard]] int toDocumentPosition(qint64 panePosition) const;
    [[nodiscard]] qint64 toPanePosition(int documentPosition) const;
    // A cursor of the underlying document at a pane position, for code that edits the pane in bulk. Each
    // edit outside an edit block lays its line out again at once; many edits inside one
    // QTextCursor::beginEditBlock()/endEditBlock() are laid out once, at the end (the pane's own operations
    // nest inside such a block). Keep one block's edits close together: the document lays out everything
    // between its first and last change.
    [[nodiscard]] QTextCursor cursorAt(qint64 panePosition) const;

    // The caret and selection set by code reach the widget (its cursor, the scroll to the caret) at the next
    // turn of the event loop, or before the widget takes input, paints or resizes: once, however many calls
    // came before, since moving the widget's cursor lays out and scrolls every time. selStart() and the rest
    // read the code's caret exactly in between. Code that uses QPlainTextEdit's own textCursor(),
    // setTextCursor() or cursorRect() must call settle() first.
    void settle();

signals:
    // Focus moves between controls (not window activation changes, which the classic toolkit ignores).
    void GotFocus();
    void LostFocus();
    // Button codes: 1 left, 2 right, 4 middle.
    void MouseUp(int button);

protected:
    bool event(QEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    [[nodiscard]] bool canInsertFromMimeData(const QMimeData* source) const override;
    void keyPressEvent(QKeyEvent* event) override;
    void insertFromMimeData(const QMimeData* source) override;

private:
    [[nodiscard]] int readFile(const QByteArray& path, int kind);
    [[nodiscard]] int writeRichText(const QString& path) const;
    // Text from outside (typed, pasted, dropped) goes in next with the default look, replacing the selection.
    void takeDefaultLook();
    [[nodiscard]] QTextCursor caret() const;
    void setCaret(const QTextCursor& cursor);
    void scheduleSettle();
    void focusMoved(QWidget* now);
    [[nodiscard]] QTextCharFormat selectionFormat() const;
    void applyFormat(const QTextCharFormat& change);
    [[nodiscard]] qint64 findQualifying(qint64 from, bool forward, const QString& set, bool negate,
                                        bool wantQualifying) const;

    // Format of text inserted next; kept apart from QTextCursor's, which follows the text at the caret.
    QTextCharFormat insertFormat_;
    // The code's caret while the widget's cursor has not caught up (caretPending_).
    QTextCursor caret_;
    bool caretPending_ = false;
    bool settleQueued_ = false;
    FocusTracker focus_;
    QMetaObject::Connection focusWatch_;
    bool locked_ = false;
    mutable bool changedSinceFile_ = false; // a save changes no content, only where it is kept
};

} // namespace qv
