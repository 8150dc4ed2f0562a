#pragma once

#include <QObject>

#include <functional>

namespace qv
{

class FrmSerial;

// While the receive loop yields, watches every event the application delivers and brings the held-back
// dump up to date before the first one that might look at the window. Exempt are the serial component's
// own notifications (they only fill its buffer) and the housekeeping of the input pane and its bar
// (queued calls, timers, layout, painting): none of it runs the window's code.
class PaneWatch : public QObject
{
    Q_OBJECT
public:
    PaneWatch(FrmSerial& form, const std::function<void()>& bringUpToDate);
    ~PaneWatch() override;
    PaneWatch(const PaneWatch&) = delete;
    PaneWatch& operator=(const PaneWatch&) = delete;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    [[nodiscard]] bool harmless(QObject* watched, const QEvent* event) const;

    FrmSerial& form_;
    const std::function<void()>& bringUpToDate_;
    bool done_ = false;
};

} // namespace qv
