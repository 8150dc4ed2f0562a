/*
 * An application-wide event filter lives as long as the object and sorts each event by its type
 * and by the receiver's place in the object tree. The first event that is not exempt runs the
 * callback, once per watch, before its receiver gets it.
 */
#include "panewatch.h"

#include "frmserial.h"
#include "serialcomm.h"
#include "textpane.h"

#include <QCoreApplication>
#include <QEvent>
#include <QProgressBar>

namespace qv
{
namespace
{

// An object counts as within itself; a null ancestor matches nothing, since the walk ends at null.
bool within(const QObject* object, const QObject* ancestor)
{
    for (; object != nullptr; object = object->parent()) {
        if (object == ancestor)
            return true;
    }
    return false;
}

} // namespace

// The callback is kept by reference, so the caller's std::function must outlive the watch.
PaneWatch::PaneWatch(FrmSerial& form, const std::function<void()>& bringUpToDate)
    : form_(form), bringUpToDate_(bringUpToDate)
{
    QCoreApplication::instance()->installEventFilter(this);
}

PaneWatch::~PaneWatch()
{
    QCoreApplication::instance()->removeEventFilter(this);
}

bool PaneWatch::harmless(QObject* watched, const QEvent* event) const
{
    // Decided before the pane test, so a socket event outside the serial component is never
    // exempt.
    if (event->type() == QEvent::SockAct)
        return within(watched, form_.MSComm1);
    if (!within(watched, form_.InputTextBox) && !within(watched, form_.InputProgressBar))
        return false;
    // The pane's and the bar's own housekeeping; what a user does to them is not.
    switch (event->type()) {
    case QEvent::MetaCall:
    case QEvent::Timer:
    case QEvent::ZOrderChange:
    case QEvent::LayoutRequest:
    case QEvent::UpdateRequest:
    case QEvent::UpdateLater:
    case QEvent::Paint:
    case QEvent::Resize:
    case QEvent::Move:
    case QEvent::Polish:
    case QEvent::PolishRequest:
    case QEvent::StyleChange:
    case QEvent::ChildAdded:
    case QEvent::ChildPolished:
    case QEvent::ChildRemoved:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ShowToParent:
    case QEvent::HideToParent:
    case QEvent::Enter:
    case QEvent::Leave:
    case QEvent::HoverEnter:
    case QEvent::HoverLeave:
    case QEvent::HoverMove:
        return true;
    default:
        return false;
    }
}

bool PaneWatch::eventFilter(QObject* watched, QEvent* event)
{
    if (!done_ && !harmless(watched, event)) {
        // Set before the call, so that events delivered from inside the callback cannot start it
        // again.
        done_ = true;
        bringUpToDate_();
    }
    return QObject::eventFilter(watched, event);
}

} // namespace qv
