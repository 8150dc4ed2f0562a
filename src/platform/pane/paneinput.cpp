/*
 * Filters the events of a scroll area and its viewport, and turns clipboard or drag data into
 * plain text. An event is either consumed by returning true, so the widget never sees it, or
 * passed on through the base filter. Some consumed events have a substitute: a signal for a button
 * release, a new key event for a line separator key.
 */
#include "platform/pane/paneinput.h"

// platform
#include "platform/pane/buttoncode.h"
#include "platform/pane/linebreaks.h"

// Qt
#include <QAbstractScrollArea>
#include <QCoreApplication>
#include <QKeyEvent>
#include <QMimeData>
#include <QMouseEvent>
#include <QTextDocumentFragment>

namespace qv
{
PaneInput::PaneInput(QAbstractScrollArea& pane, Drops drops)
    : QObject(&pane), pane_(&pane), viewport_(pane.viewport()), drops_(drops)
{
    pane.installEventFilter(this);
    pane.viewport()->installEventFilter(this);
    if (drops == Drops::None) {
        pane.setAcceptDrops(false);
        pane.viewport()->setAcceptDrops(false);
    }
}

QString PaneInput::plainText(const QMimeData* source)
{
    if (!source)
        return {};
    if (source->hasText())
        return LineBreaks::fromOutside(source->text());
    if (source->hasHtml())
        return LineBreaks::fromOutside(QTextDocumentFragment::fromHtml(source->html()).toPlainText());
    return {};
}

bool PaneInput::hasPlainText(const QMimeData* source)
{
    // Converts first, since text made only of U+FFFC characters ends up empty and leaves nothing
    // to insert.
    return !plainText(source).isEmpty();
}

bool PaneInput::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != pane_ && watched != viewport_)
        return QObject::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            break;
        event->accept();
        return true;
    }
    case QEvent::MouseButtonRelease: {
        const auto* mouse = static_cast<QMouseEvent*>(event);
        if (mouse->button() == Qt::LeftButton)
            break;
        event->accept();
        // A button with code 0 is swallowed without a signal.
        if (const int code = buttonCode(mouse->button()))
            emit otherButtonUp(code);
        return true;
    }
    case QEvent::MouseMove: {
        // A move with the left button up but another one held drags nothing of the pane's.
        const auto* mouse = static_cast<QMouseEvent*>(event);
        // buttons() is the set still held: hovering (none held) passes, and so does left plus
        // right, so a left drag goes on.
        if (mouse->buttons() != Qt::NoButton && !(mouse->buttons() & Qt::LeftButton)) {
            event->accept();
            return true;
        }
        break;
    }
    case QEvent::KeyPress:
    case QEvent::ShortcutOverride: {
        auto* key = static_cast<QKeyEvent*>(event);
        if (!key->matches(QKeySequence::InsertLineSeparator))
            break;
        // Accepting the ShortcutOverride keeps the key from firing a shortcut; Qt then sends it as
        // a KeyPress, which is replaced below.
        event->accept();
        if (event->type() == QEvent::KeyPress) {
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier, QStringLiteral("\r"),
                            key->isAutoRepeat(), static_cast<quint16>(key->count()));
            // This passes through the filter again, but Return without Shift does not match
            // InsertLineSeparator, so it does not recurse.
            QCoreApplication::sendEvent(watched, &enter);
        }
        return true;
    }
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
        if (drops_ == Drops::PlainText)
            break;
        event->ignore();
        return true;
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv
