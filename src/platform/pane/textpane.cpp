#include "platform/pane/textpane.h"

// platform
#include "platform/errorcodes.h"
#include "platform/pane/linebreaks.h"
#include "platform/pane/panefile.h"
#include "platform/pane/paneinput.h"
#include "platform/pane/rtf.h"

// Qt
#include <QApplication>
#include <QFile>
#include <QFocusEvent>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextBlock>
#include <QTextDocument>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qv
{
namespace
{

const QString kLineEnd = QStringLiteral("\r\n");
// Text this long, once replaced, is worth handing its memory back to the system.
constexpr int kLargeText = 1 << 20;

// One edit block per operation: its changes are laid out once, when the block ends, and a cursor placed
// inside one does not lay out its line first (placing it outside does, every time). A block held open
// across operations would make the document lay out everything between edits far apart (a mark near the
// top, bytes at the end) in one go.
class EditScope
{
public:
    explicit EditScope(const QTextDocument* document) : cursor_(const_cast<QTextDocument*>(document))
    {
        cursor_.beginEditBlock();
    }
    ~EditScope() { cursor_.endEditBlock(); }
    EditScope(const EditScope&) = delete;
    EditScope& operator=(const EditScope&) = delete;

private:
    QTextCursor cursor_;
};

int colourOf(const QTextCharFormat& format)
{
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return -1;
    return static_cast<int>(format.foreground().color().rgb() & 0xFFFFFFu);
}

} // namespace

TextPane::TextPane(QWidget* parent, PaneInput::Drops drops) : QPlainTextEdit(parent)
{
    setUndoRedoEnabled(false);
    setLineWrapMode(QPlainTextEdit::NoWrap);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // The right button belongs to the window (it reduces the clipboard), not to an edit menu.
    setContextMenuPolicy(Qt::NoContextMenu);
    auto* input = new PaneInput(*this, drops);
    connect(input, &PaneInput::otherButtonUp, this, &TextPane::MouseUp);
    focusWatch_ =
        connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) { focusMoved(now); });
    // Every change of text or look, by the user or by code; reported when the outermost edit block ends.
    connect(document(), &QTextDocument::contentsChange, this, [this] { changedSinceFile_ = true; });
}

TextPane::~TextPane()
{
    // The widget's own teardown moves the focus; this part is gone by then.
    disconnect(focusWatch_);
}

QString TextPane::text() const
{
    // The document's raw text separates blocks by U+2029, and a block's text never holds one.
    const QString raw = document()->toRawText();
    QString out(static_cast<qsizetype>(textLength()), Qt::Uninitialized);
    QChar* to = out.data();
    QChar* const limit = to + out.size();
    for (const QChar c : raw) {
        const bool lineEnd = c == QChar::ParagraphSeparator;
        if (limit - to < (lineEnd ? 2 : 1))
            break; // textLength() counts exactly these characters; never read past it
        if (lineEnd) {
            *to++ = QLatin1Char('\r');
            *to++ = QLatin1Char('\n');
        } else {
            *to++ = c;
        }
    }
    out.truncate(to - out.data());
    return out;
}

void TextPane::setText(const QString& text)
{
    // Clearing the document frees the old text: removing it through a selection would keep all of it in the
    // document's buffer (the buffer is never compacted), so a cleared dump would hold its memory for ever.
    const bool large = document()->characterCount() > kLargeText;
    document()->clear();
#ifdef __GLIBC__
    // The allocator keeps freed pages for itself; after a large dump give them back to the system.
    if (large)
        malloc_trim(0);
#else
    Q_UNUSED(large);
#endif
    const EditScope scope(document());
    QTextCursor cursor(document());
    cursor.beginEditBlock();
    cursor.setCharFormat(insertFormat_);
    cursor.insertText(LineBreaks::toDocument(text), insertFormat_);
    cursor.endEditBlock();
    setSelStart(0);
}

qint64 TextPane::textLength() const
{
    const QTextDocument* doc = document();
    return static_cast<qint64>(doc->characterCount() - 1) + (doc->blockCount() - 1);
}

qint64 TextPane::selStart() const
{
    return toPanePosition(caret().selectionStart());
}

void TextPane::setSelStart(qint64 position)
{
    const EditScope scope(document());
    setCaret(cursorAt(position));
}

qint64 TextPane::selLength() const
{
    const QTextCursor cursor = caret();
    return toPanePosition(cursor.selectionEnd()) - toPanePosition(cursor.selectionStart());
}

void TextPane::setSelLength(qint64 length)
{
    const EditScope scope(document());
    const qint64 start = selStart();
    QTextCursor cursor = cursorAt(start);
    if (length > 0) {
        const qint64 end = length >= textLength() - start ? textLength() : start + length; // cut at the end
        cursor.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    }
    setCaret(cursor);
}

QString TextPane::selText() const
{
    QString selected = caret().selectedText();
    selected.replace(QChar::ParagraphSeparator, kLineEnd);
    return selected;
}

void TextPane::setSelText(const QString& text)
{
    const EditScope scope(document());
    QTextCursor cursor = caret();
    cursor.insertText(LineBreaks::toDocument(text), insertFormat_);
    cursor.clearSelection();
    setCaret(cursor);
}

QTextCharFormat TextPane::selectionFormat() const
{
    const QTextCursor current = caret();
    if (!current.hasSelection())
        return insertFormat_;
    // QTextCursor::charFormat() of a selection is the format of the character before its position.
    QTextCursor first(document());
    first.setPosition(current.selectionStart());
    first.setPosition(current.selectionStart() + 1, QTextCursor::KeepAnchor);
    return first.charFormat();
}

QColor TextPane::selColor() const
{
    const QTextCharFormat format = selectionFormat();
    if (!format.hasProperty(QTextFormat::ForegroundBrush))
        return palette().color(QPalette::Text);
    return format.foreground().color();
}

void TextPane::setSelColor(const QColor& colour)
{
    QTextCharFormat change;
    change.setForeground(colour);
    applyFormat(change);
}

bool TextPane::selUnderline() const
{
    return selectionFormat().fontUnderline();
}

void TextPane::setSelUnderline(bool underline)
{
    QTextCharFormat change;
    change.setFontUnderline(underline);
    applyFormat(change);
}

void TextPane::applyFormat(const QTextCharFormat& change)
{
    const EditScope scope(document());
    QTextCursor cursor = caret();
    if (cursor.hasSelection())
        cursor.mergeCharFormat(change);
    else
        insertFormat_.merge(change);
}

void TextPane::setTextInset(int pixels)
{
    document()->setDocumentMargin(pixels);
}

void TextPane::setBackColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    setPalette(p);
}

QColor TextPane::backColor() const
{
    return palette().color(QPalette::Base);
}

void TextPane::setLocked(bool locked)
{
    locked_ = locked;
    setReadOnly(locked);
    // Read-only alone would also hide the caret from the keyboard; the user may still move and select.
    if (locked)
        setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
}

bool TextPane::locked() const
{
    return locked_;
}

int TextPane::loadFile(const QString& path, int kind)
{
    return loadNativeFile(QFile::encodeName(path), kind);
}

int TextPane::loadNativeFile(const QByteArray& path, int kind)
{
    // The content's change is reported when the load's edit block has ended, which is inside readFile.
    const int code = readFile(path, kind);
    if (code == err::Ok)
        changedSinceFile_ = false;
    return code;
}

int TextPane::readFile(const QByteArray& path, int kind)
{
    if (kind != 0 && kind != 1)
        return err::UnsupportedKind;
    QByteArray data;
    if (const int code = panefile::readNative(path, &data))
        return code;
    const EditScope scope(document());
    if (kind == 1) {
        const QString content = LineBreaks::toDocument(panefile::decodePlain(std::move(data)));
        data = QByteArray();
        QTextCursor cursor(document());
        cursor.beginEditBlock();
        cursor.select(QTextCursor::Document);
        cursor.removeSelectedText();
        cursor.setCharFormat(QTextCharFormat());
        cursor.insertText(content, QTextCharFormat());
        cursor.endEditBlock();
        setSelStart(0);
        return err::Ok;
    }
    rtf::Document doc;
    QString reason;
    if (const int code = rtf::read(data, &doc, &reason))
        return code; // the pane keeps its content
    setRichDocument(doc);
    return err::Ok;
}

void TextPane::setRichDocument(const rtf::Document& document)
{
    const EditScope scope(this->document());
    QTextCursor cursor(this->document());
    cursor.beginEditBlock();
    cursor.select(QTextCursor::Document);
    cursor.removeSelectedText();
    cursor.setCharFormat(QTextCharFormat());
    for (const rtf::Run& run : std::as_const(document.runs)) {
        QTextCharFormat format;
        if (run.colour >= 0)
            format.setForeground(QColor::fromRgb(static_cast<QRgb>(run.colour) | 0xFF000000u));
        if (run.underline)
            format.setFontUnderline(true);
        cursor.insertText(LineBreaks::toDocument(run.text), format);
    }
    cursor.endEditBlock();
    setSelStart(0);
}

rtf::Document TextPane::richDocument() const
{
    rtf::Document doc;
    auto append = [&doc](const QString& piece, int colour, bool underline) {
        if (piece.isEmpty())
            return;
        if (!doc.runs.isEmpty() && doc.runs.last().colour == colour && doc.runs.last().underline == underline)
            doc.runs.last().text.append(piece);
        else
            doc.runs.append(rtf::Run{piece, colour, underline});
    };
    // A line end takes the format of the text before it.
    int lastColour = -1;
    bool lastUnderline = false;
    for (QTextBlock block = document()->begin(); block.isValid(); block = block.next()) {
        if (block != document()->begin())
            append(QStringLiteral("\n"), lastColour, lastUnderline);
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.isValid())
                continue;
            const QTextCharFormat format = fragment.charFormat();
            lastColour = colourOf(format);
            lastUnderline = format.fontUnderline();
            append(fragment.text(), lastColour, lastUnderline);
        }
    }
    return doc;
}

int TextPane::saveFile(const QString& path, int kind) const
{
    if (kind != 0 && kind != 1)
        return err::UnsupportedKind;
    const int code = kind == 1 ? panefile::write(path, panefile::encodePlain(text())) : writeRichText(path);
    if (code == err::Ok)
        changedSinceFile_ = false;
    return code;
}

int TextPane::writeRichText(const QString& path) const
{
    const rtf::Document doc = richDocument();
    const double points = font().pointSizeF() > 0 ? font().pointSizeF() : 9.0;
    const QByteArray data = rtf::write(doc, font().family(), static_cast<int>(points * 2 + 0.5));
    if (data.isEmpty())
        return err::RtfFormat;
    return panefile::write(path, data);
}

namespace
{

// Walks the pane text (line ends as CR LF) one character at a time without building it.
class PaneWalker
{
public:
    explicit PaneWalker(const QTextBlock& block) : block_(block), text_(block.text()) {}
    [[nodiscard]] bool last() const { return !block_.next().isValid(); }
    bool next()
    {
        block_ = block_.next();
        if (!block_.isValid())
            return false;
        text_ = block_.text();
        return true;
    }
    bool previous()
    {
        block_ = block_.previous();
        if (!block_.isValid())
            return false;
        text_ = block_.text();
        return true;
    }
    // The pane length of the current block including its line end.
    [[nodiscard]] qint64 paneLength() const { return text_.size() + (last() ? 0 : 2); }
    // Character at offset in the block's pane text: its text, then CR LF unless it is the last block.
    [[nodiscard]] QChar at(qint64 offset) const
    {
        if (offset < text_.size())
            return text_.at(offset);
        return offset == text_.size() ? QLatin1Char('\r') : QLatin1Char('\n');
    }

private:
    QTextBlock block_;
    QString text_;
};

} // namespace

qint64 TextPane::findQualifying(qint64 from, bool forward, const QString& set, bool negate,
                                bool wantQualifying) const
{
    // Returns the first position (forward: at or after from; backward: the position after the character
    // found, at or before from) where the character in that direction qualifies == wantQualifying;
    // the end (or 0) when there is none.
    const qint64 length = textLength();
    from = std::clamp<qint64>(from, 0, length);
    auto qualifies = [&](QChar c) { return set.contains(c) != negate; };
    const QTextDocument* doc = document();
    const int docPos = toDocumentPosition(from);
    const QTextBlock startBlock = doc->findBlock(docPos);
    PaneWalker walker(startBlock);
    qint64 blockStart = static_cast<qint64>(startBlock.position()) + startBlock.blockNumber();
    qint64 offset = from - blockStart;
    if (forward) {
        for (;;) {
            const qint64 n = walker.paneLength();
            for (; offset < n; ++offset) {
                if (qualifies(walker.at(offset)) == wantQualifying)
                    return blockStart + offset;
            }
            blockStart += n;
            if (!walker.next())
                return length;
            offset = 0;
        }
    }
    for (;;) {
        for (; offset > 0; --offset) {
            if (qualifies(walker.at(offset - 1)) == wantQualifying)
                return blockStart + offset;
        }
        if (!walker.previous())
            return 0;
        offset = walker.paneLength();
        blockStart -= offset;
    }
}

void TextPane::moveToSet(const QString& set, bool forward, bool negate)
{
    const EditScope scope(document());
    setSelStart(findQualifying(selStart(), forward, set, negate, true));
}

void TextPane::selectRun(const QString& set, bool forward, bool negate)
{
    const EditScope scope(document());
    const qint64 caret = selStart();
    const qint64 other = findQualifying(caret, forward, set, negate, false);
    const qint64 start = std::min(caret, other);
    const qint64 end = std::max(caret, other);
    QTextCursor cursor = cursorAt(start);
    cursor.setPosition(toDocumentPosition(end), QTextCursor::KeepAnchor);
    setCaret(cursor);
}

int TextPane::toDocumentPosition(qint64 panePosition) const
{
    const QTextDocument* doc = document();
    if (panePosition <= 0)
        return 0;
    const int lastDoc = doc->characterCount() - 1;
    // Block b starts at pane position pos(b) + b; wanted is the last block a with pos(a) + a <= P. With
    // blockAt(d) the block holding document position d: lo = blockAt(P - hi) <= a for any hi >= a, and
    // hi = blockAt(P - lo) >= a for any lo <= a. Alternating the two closes in by the line length each
    // round; a binary search over block numbers finishes what is left (short lines).
    auto blockAt = [doc, lastDoc](qint64 d) {
        return doc->findBlock(static_cast<int>(std::clamp<qint64>(d, 0, lastDoc))).blockNumber();
    };
    int hi = blockAt(panePosition);
    int lo = 0;
    for (int round = 0; round < 4 && lo < hi; ++round) {
        const int newLo = std::min(blockAt(panePosition - hi), hi);
        if (newLo <= lo && round > 0)
            break;
        lo = std::max(lo, newLo);
        hi = std::min(hi, blockAt(panePosition - lo));
    }
    while (lo < hi) {
        const int mid = lo + (hi - lo + 1) / 2;
        const QTextBlock block = doc->findBlockByNumber(mid);
        if (static_cast<qint64>(block.position()) + mid <= panePosition)
            lo = mid;
        else
            hi = mid - 1;
    }
    const QTextBlock block = doc->findBlockByNumber(lo);
    const qint64 offset = panePosition - (static_cast<qint64>(block.position()) + lo);
    // Between CR and LF, or past the end: the end of that line.
    const int inBlock = static_cast<int>(std::min<qint64>(offset, block.length() - 1));
    return block.position() + inBlock;
}

qint64 TextPane::toPanePosition(int documentPosition) const
{
    const QTextDocument* doc = document();
    documentPosition = std::clamp(documentPosition, 0, doc->characterCount() - 1);
    return static_cast<qint64>(documentPosition) + doc->findBlock(documentPosition).blockNumber();
}

QTextCursor TextPane::cursorAt(qint64 panePosition) const
{
    const EditScope scope(document());
    QTextCursor cursor(document());
    cursor.setPosition(toDocumentPosition(panePosition));
    return cursor;
}

QTextCursor TextPane::caret() const
{
    return caretPending_ ? caret_ : textCursor();
}

void TextPane::setCaret(const QTextCursor& cursor)
{
    caret_ = cursor;
    caretPending_ = true;
    scheduleSettle();
}

void TextPane::scheduleSettle()
{
    if (settleQueued_)
        return;
    settleQueued_ = true;
    QMetaObject::invokeMethod(this, &TextPane::settle, Qt::QueuedConnection);
}

void TextPane::settle()
{
    settleQueued_ = false;
    if (caretPending_) {
        caretPending_ = false;
        setTextCursor(caret_);
        caret_ = QTextCursor();
    }
}

namespace
{

// Events after which the widget shows, scrolls or acts on its cursor: the code's caret must be there first.
// Queries (the input method asks where the caret is after every change) must not settle: that would move
// the widget's cursor, and lay out and scroll, at every call again.
bool needsSettledCaret(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::InputMethod:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Show:
        return true;
    default:
        return false;
    }
}

} // namespace

bool TextPane::event(QEvent* event)
{
    if (needsSettledCaret(event->type()))
        settle();
    return QPlainTextEdit::event(event);
}

bool TextPane::viewportEvent(QEvent* event)
{
    if (needsSettledCaret(event->type()))
        settle();
    return QPlainTextEdit::viewportEvent(event);
}

void TextPane::focusInEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusInEvent(event);
    if (focus_.focusIn())
        emit GotFocus();
}

void TextPane::focusOutEvent(QFocusEvent* event)
{
    QPlainTextEdit::focusOutEvent(event);
    if (focus_.focusOut(event->reason()))
        emit LostFocus();
}

void TextPane::focusMoved(QWidget* now)
{
    if (now && now != this && !isAncestorOf(now) && now->window() == window() && focus_.release())
        emit LostFocus();
}

void TextPane::mouseReleaseEvent(QMouseEvent* event)
{
    QPlainTextEdit::mouseReleaseEvent(event);
    // Only the left button gets here; PaneInput reports the others.
    if (event->button() == Qt::LeftButton)
        emit MouseUp(1);
}

bool TextPane::canInsertFromMimeData(const QMimeData* source) const
{
    return PaneInput::hasPlainText(source);
}

void TextPane::keyPressEvent(QKeyEvent* event)
{
    // What the user types comes from outside the pane and takes the default look, as a paste does, in both
    // panes: never the colour or underline of the text beside the caret (a dump's green, the mark's red).
    const QString typed = event->text();
    const bool types = !typed.isEmpty() && !(event->modifiers() & Qt::ControlModifier) &&
                       (typed.at(0).isPrint() || typed.at(0) == QLatin1Char('\t') ||
                        event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter);
    if (types && !isReadOnly())
        takeDefaultLook();
    QPlainTextEdit::keyPressEvent(event);
}

void TextPane::takeDefaultLook()
{
    settle();
    // The selection goes first: given a format, a selection would take it itself, and the text that replaces
    // it would take the look before it.
    QTextCursor cursor = textCursor();
    if (cursor.hasSelection()) {
        cursor.removeSelectedText();
        setTextCursor(cursor);
    }
    setCurrentCharFormat(QTextCharFormat());
}

void TextPane::insertFromMimeData(const QMimeData* source)
{
    QMimeData plain;
    plain.setText(PaneInput::plainText(source));
    // Pasted or dropped text takes the default look (see keyPressEvent).
    if (!plain.text().isEmpty())
        takeDefaultLook();
    QPlainTextEdit::insertFromMimeData(&plain);
}

} // namespace qv
