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

    // The loop reads off waitingRun; InBufferCount and Input of one byte at a time, as the same reads.
    int inBufferCount(int* count) override
    {
        QByteArrayView run;
        const int code = waitingRun(&run);
        *count = run.isEmpty() ? 0 : 1;
        return code;
    }
    int input(std::uint8_t* byte) override
    {
        QByteArrayView run;
        if (const int code = waitingRun(&run))
            return code;
        if (run.isEmpty())
            return err::InvalidCall;
        *byte = static_cast<std::uint8_t>(run[0]);
        taken(1);
        return err::Ok;
    }
    // Received bytes enter the program here: the component's waiting bytes, read where they lie.
    int waitingRun(QByteArrayView* run) override
    {
        int none = 0;
        const int code = link_.receivedRun(run);
        return notOpenIsEmpty(code, &none);
    }
    void taken(qsizetype n) override { link_.takeReceived(n); }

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
    // A port closed meanwhile (keep-open mode ended during a yield) has nothing more to give; only a
    // failing device ends the program.
    static int notOpenIsEmpty(int code, int* count)
    {
        if (code != err::PortNotOpen)
            return code;
        *count = 0;
        return err::Ok;
    }

    Receiver& r_;
    FrmSerial& form_;
    PortLink& link_;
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
