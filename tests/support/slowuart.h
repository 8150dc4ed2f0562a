#pragma once

// platform
#include "platform/comm/serialcomm.h"
#include "platform/comm/serialkernel.h"

// Qt
#include <QElapsedTimer>
#include <QStringList>

// std
#include <algorithm>
#include <memory>
#include <optional>

namespace qv::test
{

// A UART's kernel side over the pty: its output queue holds `queued` bytes at the first look and drains at
// bytesPerSecond (never, at 0); it reports the given baud rate and modem lines. Every call is logged in
// order; the rest goes to the pty's own kernel side.
class SlowUart : public qv::SerialKernel
{
public:
    struct Model {
        qint64 queued = 0;
        int bytesPerSecond = 0;
        qint32 speed = 0;                // 0: the pty's own
        std::optional<ModemLines> lines; // none: no modem lines
    };

    SlowUart(std::unique_ptr<qv::SerialKernel> device, Model model, QStringList* log)
        : device_(std::move(device)), model_(model), log_(log)
    {
    }
    qint64 outputQueue() override
    {
        const qint64 left = remaining();
        log_->append(QStringLiteral("queue %1").arg(left));
        return left;
    }
    bool transmitterEmpty() override
    {
        log_->append(QStringLiteral("transmitter"));
        return remaining() == 0;
    }
    void discardOutput() override
    {
        log_->append(QStringLiteral("discard output"));
        discarded_ = true;
        device_->discardOutput();
    }
    void discardInput() override { device_->discardInput(); }
    bool markInputErrors() override { return device_->markInputErrors(); }
    qint32 lineSpeed() override { return model_.speed != 0 ? model_.speed : device_->lineSpeed(); }
    std::optional<ModemLines> modemLines() override { return model_.lines; }
    void restore() override
    {
        log_->append(QStringLiteral("restore"));
        device_->restore();
    }
    void close() override
    {
        log_->append(QStringLiteral("close"));
        device_->close();
    }

private:
    qint64 remaining()
    {
        if (!clock_.isValid())
            clock_.start();
        if (discarded_)
            return 0;
        const qint64 sent = model_.bytesPerSecond * clock_.elapsed() / 1000;
        return std::max<qint64>(0, model_.queued - sent);
    }

    std::unique_ptr<qv::SerialKernel> device_;
    Model model_;
    QStringList* log_;
    QElapsedTimer clock_;
    bool discarded_ = false;
};

void useSlowUart(qv::SerialComm& comm, SlowUart::Model model, QStringList* log)
{
    comm.setKernelWrapper([model, log](std::unique_ptr<qv::SerialKernel> device) {
        return std::make_unique<SlowUart>(std::move(device), model, log);
    });
}

} // namespace qv::test
