#include "platform/controls/combolist.h"

// Qt
#include <QAbstractItemView>
#include <QApplication>

namespace qv
{

ComboList::ComboList(QWidget* parent) : QComboBox(parent)
{
    setEditable(false);
    focusWatch_ = connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        if (now && now != this && !isAncestorOf(now) && now->window() == window())
            focus_.release();
    });
}

ComboList::~ComboList()
{
    disconnect(focusWatch_);
}

void ComboList::setBackColor(const QColor& colour)
{
    QPalette p = palette();
    p.setColor(QPalette::Base, colour);
    p.setColor(QPalette::Button, colour);
    p.setColor(QPalette::Window, colour);
    // A locked (disabled) list must still show its setting: the style's disabled grey all but vanishes on
    // light green, so dim the normal text colour towards the background instead.
    const QColor text = p.color(QPalette::Active, QPalette::ButtonText);
    const QColor dimmed = QColor::fromRgbF(text.redF() * 0.6f + colour.redF() * 0.4f,
                                           text.greenF() * 0.6f + colour.greenF() * 0.4f,
                                           text.blueF() * 0.6f + colour.blueF() * 0.4f);
    p.setColor(QPalette::Disabled, QPalette::ButtonText, dimmed);
    p.setColor(QPalette::Disabled, QPalette::Text, dimmed);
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
    // Opening the list moves the focus into the combo's own popup: still the same control.
    const QWidget* now = QApplication::focusWidget();
    if (view() && (now == view() || (now && view()->isAncestorOf(now)) || view()->isVisible()))
        return;
    focus_.focusOut(event->reason());
}

} // namespace qv
