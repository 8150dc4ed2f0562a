#pragma once

// Qt
#include <QObject>
#include <QTimer>

namespace qv
{

// A timer driven by its interval, in the manner of a classic form timer: interval 0 means stopped,
// any other interval (re)starts the countdown. Each expiry raises Timer.
class IntervalTimer : public QObject
{
    Q_OBJECT
public:
    explicit IntervalTimer(QObject* parent = nullptr) : QObject(parent), timer_(this)
    {
        connect(&timer_, &QTimer::timeout, this, &IntervalTimer::Timer);
    }
    [[nodiscard]] int interval() const { return interval_; }
    void setInterval(int ms)
    {
        interval_ = ms;
        if (ms <= 0)
            timer_.stop();
        else
            timer_.start(ms);
    }

signals:
    void Timer();

private:
    int interval_ = 0;
    QTimer timer_;
};

} // namespace qv
