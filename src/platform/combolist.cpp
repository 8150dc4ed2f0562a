/*
 * Emits GotFocus only when focus_ accepts a focus-in; focusOutEvent feeds it the reason, and a
 * watch on application-wide focus changes releases it.
 */
#include "combolist.h"

#include <QApplication>

namespace qv
{

ComboList::ComboList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    // Focus going nowhere, to a child or to another window, such as the drop-down popup, releases
    // nothing.
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && !isAncestorOf(now) && now->window() == window())
            focus_.release();
    });
}

ComboList::~ComboList()
{
    // Left to the QObject base, the connection would outlive focus_, and a focus change during
    // destruction would touch a dead member.
    disconnect(focusWatch_);
}

void ComboList::setBackColor(const QColor& colour)
{
    QPalette p = palette();
    // backColor reads this role back.
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Window, colour);
    setPalette(p);
    setAutoFillBackground(true);
}

QColor ComboList::backColor() const
{
    return palette().color(QPalette::Base);
}

void ComboList::focusInEvent(QFocusEvent* event)
{
    QComboBox::focusInEvent(event);
    if (focus_.focusIn())
        emit GotFocus();
}

void ComboList::focusOutEvent(QFocusEvent* event)
{
    QComboBox::focusOutEvent(event);
    focus_.focusOut(event->reason());
}

} // namespace qv
