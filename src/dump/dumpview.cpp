/*
 * Shows the text held in text_ in a scrolling pane and turns keys, mouse and input method events
 * into selections and edits of it. A change goes to text_ first; changed() then copies the
 * resulting selection into anchor_ and active_ and schedules a frame. Frames are limited in rate,
 * and refresh() sets the scroll ranges, follows the caret if follow_ asks for it, and repaints.
 * Received bytes take a shorter way through takeByte() and takeBytes(), which set the caret
 * themselves. User edits pass through userType(), where locked_ stops them, while the setters work
 * on a locked pane too. Loading and saving go by pieces or runs of one look, so colours survive in
 * rich text.
 */
#include "dump/dumpview.h"

// platform
#include "platform/codepage.h"
#include "platform/errorcodes.h"
#include "platform/pane/panecontract.h"
#include "platform/pane/panefile.h"
#include "platform/pane/paneinput.h"
#include "platform/pane/rtf.h"
#include "platform/pane/utf8scan.h"

// Qt
#include <QApplication>
#include <QClipboard>
#include <QFocusEvent>
#include <QInputMethodEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStringEncoder>

// std
#include <cmath>

namespace qv
{

// Stops compilation here if DumpView no longer offers what the pane contract asks for.
static_assert(PaneContract<DumpView>);

namespace
{

// The shortest time between two scheduled frames, in milliseconds; scheduleFrame() subtracts what
// has already passed.
constexpr int kFrameMs = 16;
// Saved files are written in pieces of about this size.
constexpr qsizetype kWriteBytes = qsizetype(1) << 20;

// The content in runs of one look as rich text holds it: a line end takes the look of the text before it.
void forEachRichPiece(const DumpText& text, const std::function<void(QStringView, DumpText::Look)>& sink)
{
    // Lives outside the callback, so a line end at the start of one piece still takes the look of
    // the text that closed the piece before. Content that opens with a line end gives it the
    // default look.
    DumpText::Look last;
    const auto lineEnd = [](QChar c) { return c == QLatin1Char('\r') || c == QLatin1Char('\n'); };
    text.forEachPiece(
        [&](QStringView piece, DumpText::Look look, bool) {
            qsizetype i = 0;
            // Cuts the piece into alternating stretches of line-end characters and other text:
            // "ab\r\ncd" goes out as "ab", "\r\n", "cd", and the middle one carries the look of
            // "ab".
            while (i < piece.size()) {
                const bool ends = lineEnd(piece[i]);
                qsizetype j = i + 1;
                while (j < piece.size() && lineEnd(piece[j]) == ends)
                    ++j;
                sink(piece.mid(i, j - i), ends ? last : look);
                if (!ends)
                    last = look;
                i = j;
            }
        },
        true);
}

} // namespace

DumpView::DumpView(QWidget* parent) : QAbstractScrollArea(parent)
{
    setFocusPolicy(Qt::StrongFocus);
    setAcceptDrops(false);
    // Korean is typed through an input method, here as in the upper pane.
    setAttribute(Qt::WA_InputMethodEnabled, true);
    // Only the left button acts on the text; the others still raise MouseUp with their code.
    auto* input = new PaneInput(*this, PaneInput::Drops::None);
    // Joined signal to signal: the code of the button goes out as MouseUp without passing
    // mouseReleaseEvent(), which returns early for these buttons.
    connect(input, &PaneInput::otherButtonUp, this, &DumpView::MouseUp);
    viewport()->setCursor(Qt::IBeamCursor);
    // paintEvent() draws no background of its own; the viewport is filled with the Base colour,
    // the one setBackColor() changes.
    viewport()->setBackgroundRole(QPalette::Base);
    viewport()->setAutoFillBackground(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The right button belongs to the window (it reduces the clipboard), not to an edit menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    // One start gives one refresh(). Starting sinceFrame_ here gives scheduleFrame() a valid
    // elapsed time before the first frame.
    frame_.setSingleShot(true);
    connect(&frame_, &QTimer::timeout, this, &DumpView::refresh);
    sinceFrame_.start();
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
}

DumpView::~DumpView()
{
    // The widget's own teardown moves the focus; this part is gone by then.
    disconnect(focusWatch_);
}

QString DumpView::text() const
{
    return text_.text();
}

void DumpView::setText(const QString& text)
{
    text_.setText(text);
    changed(true);
}

void DumpView::setSelStart(qint64 position)
{
    text_.setSelStart(position);
    changed(true);
}

void DumpView::setSelLength(qint64 length)
{
    text_.setSelLength(length);
    changed(true);
}

void DumpView::setSelText(const QString& text)
{
    text_.setSelText(text);
    changed(true);
}

QColor DumpView::selColor() const
{
    // A negative colour means the pane's text colour, so it is looked up in the palette at each
    // call and follows palette changes.
    const DumpText::Look look = text_.selLook();
    return look.colour < 0 ? palette().color(QPalette::Text)
                           : QColor::fromRgb(static_cast<QRgb>(look.colour));
}

void DumpView::setSelColor(const QColor& colour)
{
    text_.setSelColor(colour.rgb());
    // A change of look moves no caret, so it asks for a repaint without scrolling to the caret.
    changed(false);
}

void DumpView::setSelUnderline(bool underline)
{
    text_.setSelUnderline(underline);
    changed(false);
}

void DumpView::setTextInset(int pixels)
{
    // The inset enters the scroll ranges as well as the painting, so a full refresh() runs at once
    // instead of a mere repaint.
    inset_ = pixels;
    refresh();
}

// Locking stops edits by the user only: selecting, copying, the setters and the receive path go on
// working.
void DumpView::setLocked(bool locked)
{
    locked_ = locked;
    setAttribute(Qt::WA_InputMethodEnabled, !locked);
    // Text still being composed would otherwise stay painted at the caret, since
    // inputMethodEvent() ignores events from now on and would not clear it.
    if (locked && !preedit_.isEmpty()) {
        preedit_.clear();
        viewport()->update();
    }
}

void DumpView::setBackColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

QColor DumpView::backColor() const
{
    return palette().color(QPalette::Base);
}

int DumpView::loadFile(const QString& path, int kind)
{
    // Checked before the file is touched, so an unknown kind leaves both the disk and the pane as
    // they were.
    if (kind != 0 && kind != 1)
        return err::UnsupportedKind;
    QByteArray data;
    if (const int code = panefile::read(path, &data))
        return code;
    if (kind == 1) {
        const QString content = panefile::decodePlain(std::move(data));
        // Plain text has no looks of its own: it becomes a single run with colour -1, the pane's
        // text colour, and no underline.
        text_.setRuns({rtf::Run{content, -1, false}});
    } else {
        rtf::Document doc;
        QString reason;
        if (const int code = rtf::read(data, &doc, &reason))
            return code; // the pane keeps its content
        text_.setRuns(doc.runs);
    }
    changed(true);
    return err::Ok;
}

int DumpView::saveFile(const QString& path, int kind) const
{
    if (kind != 0 && kind != 1)
        return err::UnsupportedKind;
    panefile::Writer file;
    if (const int code = file.open(path))
        return code;
    QByteArray pending;
    // Collects small pieces and passes them on once about a megabyte is waiting. What remains
    // below that size at the end is written just before commit(), so a new branch must leave its
    // rest in pending.
    const auto put = [&](QByteArrayView bytes) {
        pending.append(bytes);
        if (pending.size() >= kWriteBytes) {
            file.write(pending);
            pending.clear();
        }
    };
    if (kind == 1) {
        // The ANSI code page when every character has a form there (the dump is ASCII) and the bytes read
        // back as this text, otherwise UTF-8: the rule of panefile::encodePlain, over the pieces.
        bool ansi = true;
        // The content is walked twice, because the byte order mark must come before the first
        // character and the encoding is known only after the last. This first walk writes nothing;
        // it feeds the scan, in order, the bytes the ANSI form would have.
        Utf8Scan scan;
        text_.forEachPiece(
            [&](QStringView piece, DumpText::Look, bool ascii) {
                // One piece that fails settles the matter for UTF-8, so the pieces after it are
                // not converted.
                if (!ansi)
                    return;
                if (ascii) {
                    scan.feed(piece.toLatin1());
                    return;
                }
                const QString text = piece.toString();
                const std::optional<QByteArray> bytes = codepage::toAnsiExact(text);
                // Converting back and comparing catches a character that has a code page form but
                // returns as a different one.
                ansi = bytes && codepage::fromAnsi(*bytes) == text;
                if (ansi)
                    scan.feed(*bytes);
            },
            false);
        ansi = ansi && panefile::readsAsAnsi(scan);
        // One encoder serves all the pieces because it keeps state between calls: a surrogate pair
        // cut by a piece boundary still comes out as one character.
        QStringEncoder utf8(QStringEncoder::Utf8);
        if (!ansi)
            put("\xEF\xBB\xBF");
        text_.forEachPiece(
            [&](QStringView piece, DumpText::Look, bool ascii) {
                // ASCII has the same bytes in UTF-8, so these pieces need no encoder whichever
                // encoding was chosen.
                if (ascii)
                    put(piece.toLatin1());
                else if (ansi)
                    put(codepage::toAnsi(piece.toString()));
                else
                    put(QByteArray(utf8.encode(piece)));
            },
            false);
    } else {
        // A font sized in pixels reports a point size of -1, hence the fallback of 9. The size is
        // passed on in half points, rounded: 9 gives 18, and 9.75 gives 19.5 + 0.5 = 20.
        const double points = font().pointSizeF() > 0 ? font().pointSizeF() : 9.0;
        // The colours are gathered beforehand because the RTF colour table stands in the header,
        // ahead of the text that refers to it.
        rtf::StreamWriter rich(text_.colours(), font().family(), static_cast<int>(points * 2 + 0.5));
        forEachRichPiece(text_, [&](QStringView piece, DumpText::Look look) {
            rich.run(piece, look.colour, look.underline);
            // Taking the output after each run keeps the rich text from piling up whole in the
            // writer. finish() adds its closing part, which needs one more take().
            put(rich.take());
        });
        rich.finish();
        put(rich.take());
    }
    file.write(pending);
    // Must come after the last write; its code is the result of the whole save.
    return file.commit();
}

rtf::Document DumpView::richDocument() const
{
    rtf::Document doc;
    forEachRichPiece(text_, [&doc](QStringView piece, DumpText::Look look) {
        QString text = piece.toString();
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        // Neighbours of the same look are joined again, since forEachRichPiece() cuts at line
        // ends: "ab\r\ncd" in one look arrives as three pieces and ends as the single run
        // "ab\ncd".
        if (!doc.runs.isEmpty() && doc.runs.last().colour == look.colour &&
            doc.runs.last().underline == look.underline)
            doc.runs.last().text.append(text);
        else
            doc.runs.append(rtf::Run{text, look.colour, look.underline});
    });
    return doc;
}

void DumpView::moveToSet(const QString& set, bool forward, bool negate)
{
    text_.moveToSet(set, forward, negate);
    changed(true);
}

void DumpView::selectRun(const QString& set, bool forward, bool negate)
{
    text_.selectRun(set, forward, negate);
    changed(true);
}

qint64 DumpView::takeByte(std::uint8_t byte, std::int16_t& dumpColumn)
{
    const qint64 caret = text_.takeByte(byte, dumpColumn);
    // The receive path ends with nothing selected, so both ends collapse onto the returned caret
    // and changed() with its selection queries is not needed for each byte.
    anchor_ = active_ = caret;
    follow_ = true;
    scheduleFrame();
    return caret;
}

qint64 DumpView::takeBytes(QByteArrayView bytes, std::int16_t& dumpColumn)
{
    const qint64 caret = text_.takeBytes(bytes, dumpColumn);
    anchor_ = active_ = caret;
    follow_ = true;
    scheduleFrame();
    return caret;
}

// Must follow a change made to text_ by other means than the receive path, or anchor_ and active_
// keep positions of the old content. It puts the active end at the selection's end; userSelect()
// corrects the direction afterwards.
void DumpView::changed(bool follow)
{
    anchor_ = text_.selStart();
    active_ = text_.selStart() + text_.selLength();
    // Joined with "or", so a change of look cannot cancel a scroll that an earlier change in the
    // same frame asked for.
    follow_ = follow_ || follow;
    scheduleFrame();
}

void DumpView::scheduleFrame()
{
    // A running timer is left alone: restarting it on each received byte would put the repaint off
    // for as long as bytes keep coming. With 5 ms gone since the last frame the timer waits 11 ms;
    // with 40 ms gone it waits 0 and fires from the event loop.
    if (!frame_.isActive())
        frame_.start(static_cast<int>(std::max<qint64>(0, kFrameMs - sinceFrame_.elapsed())));
}

void DumpView::refresh()
{
    frame_.stop();
    sinceFrame_.restart();
    // The ranges come first, because a scroll bar clamps its value to its range: following the
    // caret to a line just added would otherwise stop short of it.
    updateScrollBars();
    if (follow_)
        ensureVisible(active_);
    follow_ = false;
    viewport()->update();
}

int DumpView::lineHeight() const
{
    // At least 1, since other methods divide by it.
    return std::max(1, fontMetrics().lineSpacing());
}

int DumpView::visibleLines() const
{
    // Whole lines only: a viewport 205 pixels high with an inset of 5 and lines of 16 gives 200 /
    // 16 = 12. The minimum of 1 keeps the page step and the scrolling sensible in a tiny pane.
    return std::max(1, (viewport()->height() - inset_) / lineHeight());
}

void DumpView::updateScrollBars()
{
    const int visible = visibleLines();
    const qint64 lines = text_.lineCount();
    // The vertical bar counts lines, and its value is the first line shown: 100 lines with 12
    // visible give the range 0 to 88.
    verticalScrollBar()->setRange(0, static_cast<int>(std::max<qint64>(0, lines - visible)));
    verticalScrollBar()->setPageStep(visible);
    verticalScrollBar()->setSingleStep(1);
    // A cell as wide as the font draws a digit or, where a line holds wide characters, half a syllable if
    // that is wider: a line of Hangul is scrolled to its end even where the font draws a syllable wider
    // than two digits, and a dump still fits the pane exactly.
    const QFontMetricsF metrics(font());
    const qreal digit = metrics.horizontalAdvance(QLatin1Char('0'));
    // With a digit 7 pixels wide and a syllable 16 wide, a cell counts as max(7, 8) = 8 pixels, so
    // a line of 40 cells gets 320.
    const qreal cell =
        text_.hasWide() ? std::max(digit, metrics.horizontalAdvance(QChar(0xD55C)) / 2) : digit;
    // Capped while still a floating-point value, so that a huge line cannot overflow the int.
    const int widest = static_cast<int>(std::min<qreal>(std::ceil(text_.widestCells() * cell), 1 << 24));
    horizontalScrollBar()->setRange(0, std::max(0, widest + 2 * inset_ - viewport()->width()));
    horizontalScrollBar()->setPageStep(viewport()->width());
    horizontalScrollBar()->setSingleStep(std::max(1, fontMetrics().horizontalAdvance(QLatin1Char('0'))));
}

// Measures the line's text up to the position. The result counts from the left edge of the text;
// callers add the inset and subtract the scroll offset.
qreal DumpView::xOf(qint64 position) const
{
    const qint64 line = text_.lineOf(position);
    QString prefix;
    text_.read(text_.lineStart(line), position, &prefix, nullptr);
    return QFontMetricsF(font()).horizontalAdvance(prefix);
}

void DumpView::ensureVisible(qint64 position)
{
    const qint64 line = text_.lineOf(position);
    QScrollBar* v = verticalScrollBar();
    if (line < v->value())
        v->setValue(static_cast<int>(line));
    else if (line >= v->value() + visibleLines())
        v->setValue(static_cast<int>(line - visibleLines() + 1));
    QScrollBar* h = horizontalScrollBar();
    // Here x includes the inset. In a viewport 300 wide with an inset of 4, unscrolled, x = 500
    // passes 296 and the bar goes to 500 - 300 + 4 = 204, which leaves the caret one inset from
    // the right edge.
    const int x = static_cast<int>(xOf(position)) + inset_;
    const int width = viewport()->width();
    if (x < h->value() + inset_)
        h->setValue(std::max(0, x - inset_));
    else if (x > h->value() + width - inset_)
        h->setValue(x - width + inset_);
}

// In viewport coordinates, and outside the viewport when the caret's line is scrolled away.
QRect DumpView::cursorRect(qint64 position) const
{
    const qint64 row = text_.lineOf(position) - verticalScrollBar()->value();
    const int x = inset_ - horizontalScrollBar()->value() + static_cast<int>(xOf(position));
    return QRect(x, inset_ + static_cast<int>(row) * lineHeight(), 1, lineHeight());
}

qint64 DumpView::positionAt(const QPoint& point) const
{
    const qint64 top = verticalScrollBar()->value();
    // Points above the text count as the top visible line, and points below the last line as the
    // last line, so a position always results.
    const qint64 line =
        std::clamp<qint64>(top + std::max(0, point.y() - inset_) / lineHeight(), 0, text_.lineCount() - 1);
    const qint64 start = text_.lineStart(line);
    QString chars;
    text_.read(start, text_.lineEnd(line), &chars, nullptr);
    const QFontMetricsF metrics(font());
    const qreal x = point.x() - inset_ + horizontalScrollBar()->value();
    qreal left = 0;
    for (qsizetype i = 0; i < chars.size();) {
        // A surrogate pair is one character: the caret never stands between its halves.
        const qsizetype n =
            i + 1 < chars.size() && chars.at(i).isHighSurrogate() && chars.at(i + 1).isLowSurrogate() ? 2 : 1;
        const qreal advance = metrics.horizontalAdvance(chars.mid(i, n));
        // The middle of a character decides on which side the caret lands: with characters 8
        // pixels wide, x = 3 goes before the first and x = 5 after it. Past the last character the
        // result is the line's end, before its CR LF.
        if (x < left + advance / 2)
            return start + i;
        left += advance;
        i += n;
    }
    return start + chars.size();
}

void DumpView::paintEvent(QPaintEvent*)
{
    QPainter painter(viewport());
    const QFontMetricsF metrics(font());
    const int height = lineHeight();
    const qint64 top = verticalScrollBar()->value();
    const qreal left = inset_ - horizontalScrollBar()->value();
    const qint64 selFrom = text_.selStart();
    const qint64 selTo = selFrom + text_.selLength();
    const QPalette::ColorGroup group = hasFocus() ? QPalette::Active : QPalette::Inactive;
    const QColor plain = palette().color(QPalette::Text);
    const QFont normal = font();
    QFont underlined = font();
    underlined.setUnderline(true);
    // One more than the whole lines, for the line cut off at the bottom edge.
    const int lines = visibleLines() + 1;
    QString chars;
    std::vector<DumpText::Look> looks;
    for (int row = 0; row < lines && top + row < text_.lineCount(); ++row) {
        const qint64 line = top + row;
        const qint64 start = text_.lineStart(line);
        const qint64 end = text_.lineEnd(line);
        chars.clear();
        looks.clear();
        text_.read(start, end, &chars, &looks);
        // What an input method is composing stands at the caret, underlined, and is no part of the text.
        const bool composing = !preedit_.isEmpty() && text_.lineOf(active_) == line;
        // Without a composition this lies beyond every index of the line, so isSelected() takes no
        // character for composed text and shifts none.
        const qsizetype composeAt = composing ? active_ - start : chars.size() + 1;
        if (composing) {
            // Characters and looks get the same insertion, because the loops below use one index
            // for both.
            chars.insert(composeAt, preedit_);
            looks.insert(looks.begin() + composeAt, static_cast<std::size_t>(preedit_.size()),
                         DumpText::Look{-1, true});
        }
        const auto isSelected = [&](qsizetype i) {
            if (i >= composeAt && i < composeAt + preedit_.size())
                return false;
            // Turns an index on screen back into a text position. With start 100, composeAt 5 and
            // two composed characters, index 8 stands for 100 + 8 - 2 = 106.
            const qint64 p = start + (i < composeAt ? i : i - preedit_.size());
            return p >= selFrom && p < selTo;
        };
        const qreal y = inset_ + row * height;
        const qreal baseline = y + metrics.ascent();
        qreal x = left;
        qsizetype i = 0;
        while (i < chars.size()) {
            const bool selected = isSelected(i);
            qsizetype j = i + 1;
            // Stretches of one look and one selection state are measured and drawn in one call; a
            // piece is never partly selected.
            while (j < chars.size() && looks[j] == looks[i] && isSelected(j) == selected)
                ++j;
            const QString piece = chars.mid(i, j - i);
            const qreal width = metrics.horizontalAdvance(piece);
            if (selected) {
                painter.fillRect(QRectF(x, y, width, height), palette().color(group, QPalette::Highlight));
                painter.setPen(palette().color(group, QPalette::HighlightedText));
            } else {
                painter.setPen(looks[i].colour < 0 ? plain
                                                   : QColor::fromRgb(static_cast<QRgb>(looks[i].colour)));
            }
            painter.setFont(looks[i].underline ? underlined : normal);
            painter.drawText(QPointF(x, baseline), piece);
            x += width;
            i = j;
        }
        // A selected line end shows as a little highlight after the line.
        if (selFrom <= end && selTo > end && end < text_.textLength())
            painter.fillRect(QRectF(x, y, metrics.horizontalAdvance(QLatin1Char(' ')), height),
                             palette().color(group, QPalette::Highlight));
        const qint64 caret = active_;
        if (hasFocus() && text_.lineOf(caret) == line) {
            // chars already holds the composed text here, so adding the input method's cursor
            // places the caret inside that text.
            const qsizetype before = caret - start + (composing ? preeditCursor_ : 0);
            const qreal cx = left + metrics.horizontalAdvance(chars.left(before));
            painter.fillRect(QRectF(cx, y, 1, height), palette().color(QPalette::Text));
        }
    }
}

void DumpView::resizeEvent(QResizeEvent* event)
{
    QAbstractScrollArea::resizeEvent(event);
    // The visible line count and the viewport width both enter the ranges. The scroll position is
    // kept; the caret is not followed.
    updateScrollBars();
}

void DumpView::scrollContentsBy(int, int)
{
    // Painting reads the scroll bar values afresh, so a repaint is enough and no pixels are
    // shifted.
    viewport()->update();
}

bool DumpView::event(QEvent* event)
{
    // QWidget uses Tab to move the focus before keyPressEvent() would see it, so the plain key is
    // taken out here and typed as a character. Tab with a modifier still goes the usual way.
    if (event->type() == QEvent::KeyPress && !tabChangesFocus_) {
        auto* key = static_cast<QKeyEvent*>(event);
        if (key->key() == Qt::Key_Tab && key->modifiers() == Qt::NoModifier) {
            keyPressEvent(key);
            return true;
        }
    }
    return QAbstractScrollArea::event(event);
}

void DumpView::userSelect(qint64 anchor, qint64 active)
{
    text_.select(anchor, active);
    // changed() sets the ends in ascending order, so the user's order is restored after it. With
    // anchor 20 and active 12 the selection is 12 to 20, and the next Shift+Left goes on from 12.
    changed(true);
    // The ends as the user moves them: the active end may stand before the anchor.
    anchor_ = std::clamp<qint64>(anchor, 0, text_.textLength());
    active_ = std::clamp<qint64>(active, 0, text_.textLength());
    // An empty selection takes the position text_ settled on, so a caret asked for between CR and
    // LF stands at the CR.
    if (anchor_ == active_)
        anchor_ = active_ = text_.selStart();
}

// Replaces the selection, so an empty text deletes it; Backspace, Delete and input method
// replacements rely on that.
void DumpView::userType(const QString& text)
{
    if (locked_)
        return;
    // What a user types or pastes comes from outside the pane and takes the default look, as in the upper
    // pane: never the dump's colours beside the caret; the insertion look is code's alone.
    text_.typeText(text, DumpText::Look{});
    changed(true);
}

void DumpView::copy() const
{
    // An empty selection leaves the clipboard as it is.
    if (text_.selLength() == 0)
        return;
    QString selected = text_.selText();
    // The platform's line end.
    selected.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    QGuiApplication::clipboard()->setText(selected);
}

void DumpView::keyPressEvent(QKeyEvent* event)
{
    const bool shift = event->modifiers() & Qt::ShiftModifier;
    const bool control = event->modifiers() & Qt::ControlModifier;
    const qint64 length = text_.textLength();
    const auto moveTo = [&](qint64 position) {
        // Over a line end in one step: never between CR and LF.
        position = std::clamp<qint64>(position, 0, length);
        userSelect(shift ? anchor_ : position, position);
    };
    const auto column = [&](qint64 position) { return position - text_.lineStart(text_.lineOf(position)); };
    // Keeps the column as far as the target line allows. From column 60 onto a line of 20
    // characters the caret lands at 20, and the next step goes on from 20, since the column is
    // taken from the caret each time. Line numbers outside the text are clamped first.
    const auto sameColumn = [&](qint64 line, qint64 col) {
        line = std::clamp<qint64>(line, 0, text_.lineCount() - 1);
        return text_.characterStart(std::min(text_.lineStart(line) + col, text_.lineEnd(line)));
    };
    const qint64 at = active_;
    if (event == QKeySequence::Copy || (control && event->key() == Qt::Key_Insert)) {
        copy();
    } else if (event == QKeySequence::SelectAll) {
        userSelect(0, length);
    } else if (event == QKeySequence::Cut) {
        copy();
        // setSelText() does not look at locked_, so the test stands here; on a locked pane Cut
        // only copies.
        if (!locked_)
            setSelText(QString());
    } else if (event == QKeySequence::Paste) {
        const QMimeData* mime = QGuiApplication::clipboard()->mimeData();
        if (PaneInput::hasPlainText(mime))
            userType(PaneInput::plainText(mime));
    } else {
        switch (event->key()) {
        case Qt::Key_Left:
            moveTo(text_.previousPosition(at));
            break;
        case Qt::Key_Right:
            moveTo(text_.nextPosition(at));
            break;
        case Qt::Key_Up:
            moveTo(sameColumn(text_.lineOf(at) - 1, column(at)));
            break;
        case Qt::Key_Down:
            moveTo(sameColumn(text_.lineOf(at) + 1, column(at)));
            break;
        case Qt::Key_PageUp:
            moveTo(sameColumn(text_.lineOf(at) - visibleLines(), column(at)));
            break;
        case Qt::Key_PageDown:
            moveTo(sameColumn(text_.lineOf(at) + visibleLines(), column(at)));
            break;
        case Qt::Key_Home:
            moveTo(control ? 0 : text_.lineStart(text_.lineOf(at)));
            break;
        case Qt::Key_End:
            moveTo(control ? length : text_.lineEnd(text_.lineOf(at)));
            break;
        case Qt::Key_Backspace:
            // With nothing selected, the character before the caret is selected first and
            // userType() then removes it, so a line end or a surrogate pair goes as a whole. The
            // lock is tested here as well, or a locked pane would be left with that character
            // selected.
            if (!locked_ && text_.selLength() == 0 && at > 0)
                userSelect(at, text_.previousPosition(at));
            userType(QString());
            break;
        case Qt::Key_Delete:
            if (!locked_ && text_.selLength() == 0 && at < length)
                userSelect(at, text_.nextPosition(at));
            userType(QString());
            break;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            userType(QStringLiteral("\r\n"));
            break;
        default: {
            const QString typed = event->text();
            // By code point: a character beyond the Basic Multilingual Plane arrives as a surrogate pair.
            const char32_t first = typed.isEmpty() ? 0 : typed.toUcs4().value(0);
            if (!typed.isEmpty() && !control && (QChar::isPrint(first) || first == U'\t')) {
                userType(typed);
                break;
            }
            // Keys that type nothing are passed on to the parent widget; the return skips the
            // accept() at the end.
            event->ignore();
            return;
        }
        }
    }
    event->accept();
}

void DumpView::inputMethodEvent(QInputMethodEvent* event)
{
    if (locked_) {
        event->ignore();
        return;
    }
    const qint64 at = active_;
    // Some input methods take back characters before (or after) the caret when they commit.
    if (event->replacementLength() > 0 && text_.selLength() == 0) {
        const qint64 from = text_.characterStart(at + event->replacementStart());
        const qint64 to = text_.characterStart(from + event->replacementLength());
        userSelect(from, to);
    }
    // An empty commit still has to run when characters are to be replaced, as it is what deletes
    // them. It comes before the new preedit is stored, so that is shown at the caret the commit
    // leaves.
    if (!event->commitString().isEmpty() || event->replacementLength() > 0)
        userType(event->commitString());
    preedit_ = event->preeditString();
    // At the end of the composed text unless a Cursor attribute below says otherwise.
    preeditCursor_ = preedit_.size();
    for (const QInputMethodEvent::Attribute& a : event->attributes()) {
        if (a.type == QInputMethodEvent::Cursor)
            preeditCursor_ = std::clamp<int>(a.start, 0, static_cast<int>(preedit_.size()));
    }
    viewport()->update();
    event->accept();
}

QVariant DumpView::inputMethodQuery(Qt::InputMethodQuery query) const
{
    // The caret's line around the caret stands for the surrounding text: a dump line is short, a line of
    // text may not be.
    constexpr qint64 kAround = 1024;
    const qint64 line = text_.lineOf(active_);
    // For a caret at column 3000 of a line of 10,000 characters the window runs from column 1976
    // to 4024; near a line's ends it stops there, so it holds no CR LF.
    const qint64 from = std::max(text_.lineStart(line), text_.characterStart(active_ - kAround));
    const qint64 to = std::min(text_.lineEnd(line), text_.characterStart(active_ + kAround));
    switch (query) {
    case Qt::ImEnabled:
        return !locked_;
    case Qt::ImCursorRectangle:
        // cursorRect() counts from the viewport, while the input method asks the widget, hence the
        // shift by the viewport's place.
        return QRect(cursorRect().translated(viewport()->geometry().topLeft()));
    case Qt::ImFont:
        return font();
    case Qt::ImCursorPosition:
        // Counted from the start of the surrounding text returned below, so both must use the same
        // from.
        return static_cast<int>(active_ - from);
    case Qt::ImAnchorPosition:
        // An anchor outside the window, on another line for instance, is reported at the nearer
        // end of it.
        return static_cast<int>(std::clamp(anchor_, from, to) - from);
    case Qt::ImSurroundingText: {
        QString around;
        text_.read(from, to, &around, nullptr);
        return around;
    }
    case Qt::ImCurrentSelection:
        // A longer selection is reported as empty rather than built as one large string.
        return text_.selLength() <= kAround ? text_.selText() : QString();
    default:
        return QAbstractScrollArea::inputMethodQuery(query);
    }
}

void DumpView::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    const qint64 position = positionAt(event->position().toPoint());
    selecting_ = true;
    userSelect(event->modifiers() & Qt::ShiftModifier ? anchor_ : position, position);
    // Drops the scroll userSelect() has just asked for: a click on the half-visible bottom line
    // would otherwise move the text under the pointer.
    follow_ = false;
}

void DumpView::mouseMoveEvent(QMouseEvent* event)
{
    // A drag counts only if it began with a press in this pane. Unlike the press it keeps follow_,
    // so dragging below the bottom edge scrolls.
    if (!selecting_ || !(event->buttons() & Qt::LeftButton))
        return;
    userSelect(anchor_, positionAt(event->position().toPoint()));
}

void DumpView::mouseReleaseEvent(QMouseEvent* event)
{
    // The other buttons' releases are PaneInput's (otherButtonUp).
    if (event->button() != Qt::LeftButton)
        return;
    selecting_ = false;
    emit MouseUp(1);
}

void DumpView::mouseDoubleClickEvent(QMouseEvent* event)
{
    // Qt delivers the second press of a quick pair as a double click; taken as an ordinary press,
    // it can start a drag as well.
    mousePressEvent(event);
}

void DumpView::focusInEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusInEvent(event);
    // The caret and the highlight colour depend on the focus, so the pane is repainted whether or
    // not focus_ lets the signal out.
    viewport()->update();
    if (focus_.focusIn())
        emit GotFocus();
}

void DumpView::focusOutEvent(QFocusEvent* event)
{
    QAbstractScrollArea::focusOutEvent(event);
    viewport()->update();
    if (focus_.focusOut(event->reason()))
        emit LostFocus();
}

void DumpView::focusMoved(QWidget* now)
{
    // Reports the loss when the focus settles on another widget of the same window. No widget at
    // all, this pane, its children and other windows do not count. release() stands last, so its
    // state is touched only when the other conditions hold.
    if (now && now != this && !isAncestorOf(now) && now->window() == window() && focus_.release())
        emit LostFocus();
}

} // namespace qv
