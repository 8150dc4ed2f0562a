#include "receive/receiver.h"

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"
#include "platform/intervaltimer.h"
#include "platform/pane/dumpview.h"
#include "platform/yield.h"

// app
#include "app/frmserial.h"

// link
#include "link/portlink.h"

// receive
#include "receive/dumpdrain.h"
#include "receive/dumphost.h"
#include "receive/dumpmarker.h"

// Qt
#include <QProgressBar>

namespace qv
{
namespace
{

constexpr int kBarTimerMs = 1000;
constexpr qint64 kFrameMs = 16;

} // namespace

// The window as the receive loop sees it.
class Receiver::Host : public DumpHost
{
public:
    explicit Host(Receiver& receiver) : r_(receiver), form_(receiver.form_), link_(receiver.link_) {}

    int inBufferCount(int* count) override
    {
        *count = static_cast<int>(std::min<qsizetype>(pending_.size() - taken_, 1));
        if (*count > 0)
            return err::Ok;
        const int code = link_.inBufferCount(count);
        // A port closed meanwhile (keep-open mode ended during a yield) has nothing more to give; only a
        // failing device ends the program.
        if (code == err::PortNotOpen) {
            *count = 0;
            return err::Ok;
        }
        return code;
    }

    int input(std::uint8_t* byte) override
    {
        if (taken_ >= pending_.size()) {
            taken_ = 0;
            // Received bytes enter the program here, and only here (the link logs them).
            if (const int code = link_.input(&pending_))
                return code;
            if (pending_.isEmpty())
                return err::InvalidCall;
        }
        // A read that returns more than one byte keeps the rest for the next bytes instead of losing them.
        *byte = static_cast<std::uint8_t>(pending_.at(taken_++));
        return err::Ok;
    }

    void yieldToEventLoop() override
    {
        r_.beforeYield();
        qv::yieldToEventLoop();
        if (!form_.unloaded())
            r_.afterYield();
    }
    bool unloaded() const override { return form_.unloaded(); }
    void abortOnTransferError(int code) override { form_.AbortOnTransferError(code); }
    void armBarTimer() override { form_.InputProgressBarTimer->setInterval(kBarTimerMs); }
    int barValue() const override { return form_.InputProgressBar->value(); }
    void setBarValue(int value) override { form_.InputProgressBar->setValue(value); }

private:
    Receiver& r_;
    FrmSerial& form_;
    PortLink& link_;
    QByteArray pending_;
    qsizetype taken_ = 0;
};

Receiver::Receiver(FrmSerial& form, PortLink& link) : QObject(&form), form_(form), link_(link)
{
    connect(form_.MSComm1, &SerialComm::OnComm, this, &Receiver::MSComm1_OnComm);
    connect(form_.InputProgressBarTimer, &IntervalTimer::Timer, this, &Receiver::InputProgressBarTimer_Timer);
    connect(form_.InputTextBox, &DumpView::MouseUp, this, &Receiver::InputTextBox_MouseUp);
    connect(form_.InputTextBox, &DumpView::LostFocus, this, &Receiver::InputTextBox_LostFocus);
}

void Receiver::MSComm1_OnComm()
{
    if (form_.unloaded())
        return;
    Host host(*this);
    holdBarRepaints();
    DumpDrain::receive(*form_.InputTextBox, form_.state().dumpColumn, host);
    releaseBarRepaints();
}

void Receiver::InputProgressBarTimer_Timer()
{
    form_.InputProgressBar->setValue(0);
    form_.InputProgressBarTimer->setInterval(0);
}

void Receiver::MarkDumpCaret()
{
    DumpMarker::MarkDumpCaret(*form_.InputTextBox, form_.state());
}

void Receiver::InputTextBox_MouseUp(int button)
{
    if (button == 1)
        MarkDumpCaret();
}

void Receiver::InputTextBox_LostFocus()
{
    MarkDumpCaret();
}

void Receiver::holdBarRepaints()
{
    if (drainDepth_++ > 0)
        return;
    repaintsHeld_ = form_.InputProgressBar->updatesEnabled();
    if (repaintsHeld_)
        form_.InputProgressBar->setUpdatesEnabled(false);
    sinceRepaint_.start();
}

void Receiver::releaseBarRepaints()
{
    if (--drainDepth_ > 0)
        return;
    // A window that unloaded during a yield is left alone.
    if (repaintsHeld_ && !form_.unloaded())
        form_.InputProgressBar->setUpdatesEnabled(true);
    repaintsHeld_ = false;
    painting_ = false;
}

void Receiver::beforeYield()
{
    // Once a frame the yield repaints the bar.
    if (repaintsHeld_ && !painting_ && sinceRepaint_.elapsed() >= kFrameMs) {
        form_.InputProgressBar->setUpdatesEnabled(true);
        painting_ = true;
    }
}

void Receiver::afterYield()
{
    if (!painting_ || drainDepth_ == 0)
        return;
    painting_ = false;
    form_.InputProgressBar->setUpdatesEnabled(false);
    sinceRepaint_.restart();
}

} // namespace qv
