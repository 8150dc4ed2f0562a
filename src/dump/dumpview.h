#pragma once

// platform
#include "platform/pane/focustracker.h"
#include "platform/pane/rtf.h"

// dump
#include "dump/dumptext.h"

// Qt
#include <QAbstractScrollArea>
#include <QColor>
#include <QElapsedTimer>
#include <QTimer>

// std
#include <cstdint>

namespace qv
{

// The lower text pane, made for the hex dump: the text pane contract (see PaneContract) over DumpText,
// whose storage is the received bytes themselves. It draws only the lines in view, in the pane's font at
// fixed line height, and repaints at most once a frame however often the content changes: a fast device
// changes it thousands of times between two frames.
//
// Like TextPane: positions count a line end as the two characters CR LF; the caret and selection set by
// code scroll into view; only the left button moves the caret or selects; the right and middle buttons
// change neither text nor caret (PaneInput); copying gives the text with the platform's line ends; pasted
// text comes in as plain text; it takes no drops; it takes input-method text (Korean is typed so), and
// the keys step over a surrogate pair as one character.
class DumpView : public QAbstractScrollArea
{
    Q_OBJECT
public:
    explicit DumpView(QWidget* parent = nullptr);
    ~DumpView() override;

    [[nodiscard]] QString text() const;
    void setText(const QString& text);
    [[nodiscard]] qint64 textLength() const { return text_.textLength(); }

    [[nodiscard]] qint64 selStart() const { return text_.selStart(); }
    void setSelStart(qint64 position);
    [[nodiscard]] qint64 selLength() const { return text_.selLength(); }
    void setSelLength(qint64 length);
    [[nodiscard]] QString selText() const { return text_.selText(); }
    void setSelText(const QString& text);

    [[nodiscard]] QColor selColor() const;
    void setSelColor(const QColor& colour);
    [[nodiscard]] bool selUnderline() const { return text_.selLook().underline; }
    void setSelUnderline(bool underline);

    void setBackColor(const QColor& colour);
    [[nodiscard]] QColor backColor() const;
    // Locked: the user cannot edit (no typing, no input method); code still can.
    void setLocked(bool locked);
    [[nodiscard]] bool locked() const { return locked_; }
    // The space between the pane's frame and its text.
    void setTextInset(int pixels);
    // Tab moves the focus on (true) or is typed (false).
    void setTabChangesFocus(bool changes) { tabChangesFocus_ = changes; }

    // kind 0: Rich Text Format, 1: plain text. Return 0 or an error code (errorcodes.h). Saving streams the
    // content: a dump is never built as one text.
    [[nodiscard]] int loadFile(const QString& path, int kind);
    [[nodiscard]] int saveFile(const QString& path, int kind) const;

    // The content as runs of one colour and underline each (line ends '\n'), as rich text files hold it.
    [[nodiscard]] rtf::Document richDocument() const;

    void moveToSet(const QString& set, bool forward, bool negate);
    void selectRun(const QString& set, bool forward, bool negate);

    // The receive path's door (see DumpText::takesByte).
    [[nodiscard]] bool takesByte(std::int16_t dumpColumn) const { return text_.takesByte(dumpColumn); }
    qint64 takeByte(std::uint8_t byte, std::int16_t& dumpColumn);
    [[nodiscard]] qint64 takeableBytes(std::int16_t dumpColumn) const
    {
        return text_.takeableBytes(dumpColumn);
    }
    qint64 takeBytes(QByteArrayView bytes, std::int16_t& dumpColumn);

    [[nodiscard]] const DumpText& content() const { return text_; }
    // Where the caret is drawn, and the position a point of the viewport stands for.
    [[nodiscard]] QRect cursorRect() const { return cursorRect(active_); }
    [[nodiscard]] QRect cursorRect(qint64 position) const;
    [[nodiscard]] qint64 positionAt(const QPoint& point) const;
    [[nodiscard]] QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // Brings scroll bars, the view of the caret and the picture up to date now instead of at the next frame.
    void refresh();

signals:
    // Focus moves between controls (not window activation changes, which the classic toolkit ignores).
    void GotFocus();
    void LostFocus();
    // Button codes: 1 left, 2 right, 4 middle.
    void MouseUp(int button);

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    // The content or the caret changed; follow: the caret is to be scrolled into view.
    void changed(bool follow);
    // The next frame repaints, at most one a frame.
    void scheduleFrame();
    void userSelect(qint64 anchor, qint64 active);
    void userType(const QString& text);
    void copy() const;
    void focusMoved(QWidget* now);
    void updateScrollBars();
    void ensureVisible(qint64 position);
    [[nodiscard]] qreal xOf(qint64 position) const;
    [[nodiscard]] int lineHeight() const;
    [[nodiscard]] int visibleLines() const;

    DumpText text_;
    // The ends of the selection as the user drags or extends it: the anchor stays, the active end moves.
    qint64 anchor_ = 0;
    qint64 active_ = 0;
    int inset_ = 4;
    bool locked_ = false;
    bool tabChangesFocus_ = false;
    bool follow_ = false;
    bool selecting_ = false;
    // What an input method is composing at the caret and where its own caret stands in it.
    QString preedit_;
    int preeditCursor_ = 0;
    QTimer frame_;
    QElapsedTimer sinceFrame_;
    FocusTracker focus_;
    QMetaObject::Connection focusWatch_;
};

} // namespace qv
