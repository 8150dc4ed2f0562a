/*
 * Gives the pane its interface with fixed answers: getters return empty, zero or false values,
 * setters drop their arguments, and the position conversions return 0. Nothing is stored, so after
 * setText("x") text() is still empty and the underlying QPlainTextEdit document is unchanged.
 * Focus and mouse events go on to the base class, which keeps its normal editing behaviour.
 */
#include "textpane.h"
// TODO(platform): full implementation pending.
namespace qv {
TextPane::TextPane(QWidget* parent) : QPlainTextEdit(parent) {}
TextPane::~TextPane() = default;
QString TextPane::text() const { return {}; }
void TextPane::setText(const QString&) {}
qint64 TextPane::textLength() const { return 0; }
qint64 TextPane::selStart() const { return 0; }
void TextPane::setSelStart(qint64) {}
qint64 TextPane::selLength() const { return 0; }
void TextPane::setSelLength(qint64) {}
QString TextPane::selText() const { return {}; }
void TextPane::setSelText(const QString&) {}
QColor TextPane::selColor() const { return {}; }
void TextPane::setSelColor(const QColor&) {}
bool TextPane::selUnderline() const { return false; }
void TextPane::setSelUnderline(bool) {}
void TextPane::setBackColor(const QColor&) {}
QColor TextPane::backColor() const { return {}; }
void TextPane::setLocked(bool) {}
bool TextPane::locked() const { return false; }
// Both file calls return 5 whatever the path, and touch no file.
int TextPane::loadFile(const QString&, int) { return 5; }
int TextPane::saveFile(const QString&, int) const { return 5; }
void TextPane::moveToSet(const QString&, bool, bool) {}
void TextPane::selectRun(const QString&, bool, bool) {}
int TextPane::toDocumentPosition(qint64) const { return 0; }
qint64 TextPane::toPanePosition(int) const { return 0; }
// Ignores the position: the cursor is at the start of the document.
QTextCursor TextPane::cursorAt(qint64) const { return QTextCursor(document()); }
void TextPane::focusInEvent(QFocusEvent* e) { QPlainTextEdit::focusInEvent(e); }
void TextPane::focusOutEvent(QFocusEvent* e) { QPlainTextEdit::focusOutEvent(e); }
void TextPane::mouseReleaseEvent(QMouseEvent* e) { QPlainTextEdit::mouseReleaseEvent(e); }
} // namespace qv
