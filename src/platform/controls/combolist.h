#pragma once

// platform
#include "platform/pane/focustracker.h"

// Qt
#include <QComboBox>
#include <QFocusEvent>

namespace qv
{

// A drop-down list that only allows choosing, with the GotFocus event the window handles.
class ComboList : public QComboBox
{
    Q_OBJECT
public:
    explicit ComboList(QWidget* parent = nullptr);
    ~ComboList() override;
    void setBackColor(const QColor& colour);
    [[nodiscard]] QColor backColor() const;

signals:
    void GotFocus();

protected:
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    FocusTracker focus_;
    QMetaObject::Connection focusWatch_;
};

} // namespace qv
