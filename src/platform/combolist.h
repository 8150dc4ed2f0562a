#pragma once

#include <QComboBox>
#include <QFocusEvent>

namespace qv {

// A drop-down list that only allows choosing, with the GotFocus event the window handles.
class ComboList : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboList(QWidget* parent = nullptr) : QComboBox(parent) { setEditable(false); }
    void setBackColor(const QColor& colour);
    [[nodiscard]] QColor backColor() const;

signals:
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override
    {
        QComboBox::focusInEvent(event);
        if (event->reason() != Qt::ActiveWindowFocusReason && event->reason() != Qt::PopupFocusReason)
            emit GotFocus();
    }
};

} // namespace qv
