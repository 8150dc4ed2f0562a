/*
 * Drains waiting serial bytes into the hex dump on each OnComm event and keeps the progress bar
 * from repainting too often meanwhile. The drain reaches the window through Host, which puts
 * beforeYield() and afterYield() around each yield so that the bar can paint there. Clicks and
 * focus loss in the dump go to the caret marker.
 */
#include "receive/receiver.h"

// platform
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"
#include "platform/intervaltimer.h"
#include "platform/yield.h"

// dump
#include "dump/dumpdrain.h"
#include "dump/dumphost.h"
#include "dump/dumpmarker.h"
#include "dump/dumpview.h"

// link
#include "link/portlink.h"

// Qt
#include <QProgressBar>

namespace qv
{
namespace
{

constexpr int kBarTimerMs = 1000;
constexpr qint64 kFrameMs = 16;

} // namespace

// The window as the receive loop sees it; the loop takes the bytes from the link itself.
class Receiver::Host : public DumpHost
{
public:
    explicit Host(Receiver& receiver) : r_(receiver), view_(receiver.view_) {}

    void yieldToEventLoop() override
    {
        r_.beforeYield();
        qv::yieldToEventLoop();
        // The window can unload while events are handled, and its bar must not be touched after
        // that.
        if (!view_.unloaded())
            r_.afterYield();
    }
    bool unloaded() const override { return view_.unloaded(); }
    void abortOnTransferError(int code) override { view_.abortOnTransferError(code); }
    void armBarTimer() override { view_.InputProgressBarTimer->setInterval(kBarTimerMs); }
    int barValue() const override { return view_.InputProgressBar->value(); }
    void setBarValue(int value) override { view_.InputProgressBar->setValue(value); }

private:
    Receiver& r_;
    const ReceiveView& view_;
};

// The base class reads view.window before view is moved into view_, because bases are initialised
// before members.
Receiver::Receiver(ReceiveView view, PortLink& link)
    : QObject(view.window), view_(std::move(view)), link_(link)
{
    connect(view_.MSComm1, &SerialComm::OnComm, this, &Receiver::MSComm1_OnComm);
    connect(view_.InputProgressBarTimer, &IntervalTimer::Timer, this, &Receiver::InputProgressBarTimer_Timer);
    connect(view_.InputTextBox, &DumpView::MouseUp, this, &Receiver::InputTextBox_MouseUp);
    connect(view_.InputTextBox, &DumpView::LostFocus, this, &Receiver::InputTextBox_LostFocus);
}

void Receiver::MSComm1_OnComm()
{
    if (view_.unloaded())
        return;
    Host host(*this);
    holdBarRepaints();
    // Received bytes enter the program here: the component's waiting bytes, read where they lie.
    DumpDrain::receive(*view_.InputTextBox, *view_.dumpColumn, link_, host);
    releaseBarRepaints();
}

void Receiver::InputProgressBarTimer_Timer()
{
    // Interval 0 disarms the timer, so the bar is cleared once and not every second.
    view_.InputProgressBar->setValue(0);
    view_.InputProgressBarTimer->setInterval(0);
}

void Receiver::MarkDumpCaret()
{
    DumpMarker::MarkDumpCaret(*view_.InputTextBox, *view_.markLine, *view_.markHex, *view_.markText);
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
    // A yield can deliver another OnComm, so drains may nest; the outermost alone switches the
    // repaints off, and the matching release switches them on.
    if (drainDepth_++ > 0)
        return;
    // A bar whose updates were already off is left that way throughout.
    repaintsHeld_ = view_.InputProgressBar->updatesEnabled();
    if (repaintsHeld_)
        view_.InputProgressBar->setUpdatesEnabled(false);
    sinceRepaint_.start();
}

void Receiver::releaseBarRepaints()
{
    if (--drainDepth_ > 0)
        return;
    // A window that unloaded during a yield is left alone.
    if (repaintsHeld_ && !view_.unloaded())
        view_.InputProgressBar->setUpdatesEnabled(true);
    repaintsHeld_ = false;
    painting_ = false;
}

void Receiver::beforeYield()
{
    // Once a frame the yield repaints the bar.
    if (repaintsHeld_ && !painting_ && sinceRepaint_.elapsed() >= kFrameMs) {
        // Enabling updates makes Qt schedule a repaint, which the coming yield can deliver.
        view_.InputProgressBar->setUpdatesEnabled(true);
        painting_ = true;
    }
}

void Receiver::afterYield()
{
    if (!painting_ || drainDepth_ == 0)
        return;
    painting_ = false;
    view_.InputProgressBar->setUpdatesEnabled(false);
    // The next frame is counted from the end of this yield, so time spent inside it does not bring
    // the next repaint forward.
    sinceRepaint_.restart();
}

} // namespace qv
