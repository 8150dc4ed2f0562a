#include "combolist.h"

namespace qv {

void ComboList::setBackColor(const QColor& colour)
{
    QPalette p = palette();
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

} // namespace qv
