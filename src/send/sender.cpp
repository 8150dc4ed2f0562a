#include "send/sender.h"

// platform
#include "platform/controls/combolist.h"
#include "platform/controls/dialogs.h"
#include "platform/controls/dirlistbox.h"
#include "platform/controls/filelistbox.h"
#include "platform/intervaltimer.h"
#include "platform/pane/textpane.h"
#include "platform/yield.h"

// dump
#include "dump/dumpview.h"

// script
#include "script/testscript.h"

// link
#include "link/linkhold.h"
#include "link/portlink.h"

// send
#include "send/walkprogress.h"

// Qt
#include <QAction>
#include <QCheckBox>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>

namespace qv
{
namespace
{

// Holds a flag of the sender for one transfer and clears it on every way out, unless the sender itself went
// away while the transfer yielded.
class BusyFlag
{
public:
    BusyFlag(bool& flag, const QPointer<Sender>& self) : flag_(flag), self_(self) { flag_ = true; }
    ~BusyFlag()
    {
        if (self_)
            flag_ = false;
    }
    BusyFlag(const BusyFlag&) = delete;
    BusyFlag& operator=(const BusyFlag&) = delete;

private:
    bool& flag_;
    const QPointer<Sender>& self_;
};

} // namespace

Sender::Sender(const SendView& view, PortLink& link) : QObject(view.window), view_(view), link_(link)
{
    connect(view_.cmdPrinting, &QPushButton::clicked, this, &Sender::cmdPrinting_Click);
    connect(view_.cmdFeeding, &QPushButton::clicked, this, &Sender::cmdFeeding_Click);
    connect(view_.OutputProgressBarTimer, &IntervalTimer::Timer, this, &Sender::OutputProgressBarTimer_Timer);
    for (std::size_t i = 0; i < view_.mnuTEST.size(); ++i)
        connect(view_.mnuTEST[i], &QAction::triggered, this, [this, i] { mnuTEST_Click(int(i)); });
}

// The transfer lock, rows 1 to 13 in order: set at the start of a send (on) and undone in the same order at
// its end. In keep-open mode the lists are already locked by the link and are left alone.
void Sender::setTransferLock(bool on, bool keepOpen)
{
    SendView& f = view_;
    *f.sending = on ? 1 : 0;
    f.mnuTEST[0]->setEnabled(!on);
    f.OutputTextBox->setLocked(on);
    f.cmdPrinting->setEnabled(!on);
    f.cmdFeeding->setText(on ? QStringLiteral("Stop") : QStringLiteral("Feeding"));
    f.cmdClear->setEnabled(!on);
    f.cmdCommDefault->setEnabled(!on);
    f.TextSave->setEnabled(!on);
    if (!keepOpen) {
        for (ComboList* list : f.settingLists)
            list->setEnabled(!on);
    }
    f.Check1->setEnabled(!on);
    f.Dir1->setEnabled(!on);
    f.File1->setEnabled(!on);
    f.InputTextBox->setEnabled(!on);
}

int Sender::sendPiece(const ScriptReader::Pass& pass)
{
    if (pass.piece == ScriptReader::Piece::Text)
        return link_.writeText(pass.text.toString());
    return link_.write(QByteArray(1, char(pass.byte)));
}

bool Sender::endSend(bool keepOpen)
{
    const QPointer<Sender> self(this);
    view_.OutputProgressBarTimer->setInterval(500);
    if (!keepOpen) {
        // Closing drains what the port still holds; it may yield meanwhile.
        const int code = link_.CloseLink();
        if (!self || view_.unloaded())
            return false;
        if (code != 0) {
            view_.abortOnTransferError(code);
            return false;
        }
    }
    setTransferLock(false, keepOpen);
    return true;
}

void Sender::cmdPrinting_Click()
{
    // The transfer lock keeps the button disabled during a send, and a direct call must not nest a second
    // walk either. A feed locks nothing, yet its write may wait for a full send buffer and yield: a send
    // started inside it would interleave with its bytes.
    if (walkRunning_ || feedRunning_)
        return;
    // Every yield, modal box and port write below can run the unload handling, or even delete the window
    // and with it this object: after each of them only these two are looked at before anything else.
    const QPointer<Sender> self(this);
    const auto gone = [&] { return !self || view_.unloaded(); };

    SendView& f = view_;

    f.OutputTextBox->setFocus();
    // The pane is read-only while the walk runs, so a copy taken now is what the walk would read.
    const QString script = f.OutputTextBox->text();
    if (script.isEmpty())
        return;

    const bool keepOpen = f.Check1->isChecked();
    if (!keepOpen) {
        link_.OpenLink();
        if (gone())
            return;
        if (!link_.isOpen()) {
            f.Combo1->setFocus();
            return;
        }
    }

    BusyFlag walking(walkRunning_, self);
    setTransferLock(true, keepOpen);
    f.InputTextBox->setSelStart(f.InputTextBox->textLength());
    ScriptReader reader(script);
    WalkProgress progress(*f.OutputProgressBar, int(script.size()));

    for (;;) {
        yieldToEventLoop();
        if (gone())
            return;
        const ScriptReader::Pass pass = reader.next();
        if (pass.outcome == ScriptReader::Outcome::UnclosedQuote) {
            progress.settle();
            Dialogs::current().message(f.window,
                                       QStringLiteral("\" 를 보내시려면 22를 적으세요.\r\n"
                                                      "예) \"12\" --> 22 \"12\" 22"),
                                       MsgButtons::Ok, MsgIcon::None,
                                       QStringLiteral("문장이 닫혀있지 않습니다."));
            if (gone() || !endSend(keepOpen))
                return;
            f.OutputTextBox->setFocus();
            return;
        }
        if (pass.piece != ScriptReader::Piece::None) {
            const int code = sendPiece(pass);
            if (gone())
                return;
            if (code != 0) {
                f.abortOnTransferError(code);
                return;
            }
        }
        if (pass.outcome == ScriptReader::Outcome::End || *f.sending == 0)
            break;
        progress.set(int(reader.position() - 1));
    }

    progress.settle();
    if (!endSend(keepOpen))
        return;
    f.cmdPrinting->setFocus();
}

void Sender::cmdFeeding_Click()
{
    SendView& f = view_;
    if (*f.sending == 1) {
        *f.sending = 0;
        return;
    }
    // A second click in the yield that handled Stop finds sending at 0 while the walk still runs: a feed now
    // would write into the middle of the send and close its link. It is ignored.
    if (walkRunning_ || feedRunning_)
        return;

    const QPointer<Sender> self(this);
    const auto gone = [&] { return !self || f.unloaded(); };
    BusyFlag feeding(feedRunning_, self);
    f.OutputTextBox->setFocus();
    f.cmdFeeding->setEnabled(false);
    f.InputTextBox->setSelStart(f.InputTextBox->textLength());
    const bool keepOpen = f.Check1->isChecked();
    if (!keepOpen) {
        link_.OpenLink();
        if (gone())
            return;
        if (!link_.isOpen()) {
            f.Combo1->setFocus();
            f.cmdFeeding->setEnabled(true);
            return;
        }
    }

    int code = 0;
    {
        // The write may wait for a full send buffer, yielding: nothing may change the link meanwhile.
        const std::unique_ptr<LinkHold> hold = link_.holdControls();
        code = link_.write(QByteArrayLiteral("\n\n"));
    }
    if (gone())
        return;
    if (code == 0 && !keepOpen) {
        code = link_.CloseLink();
        if (gone())
            return;
    }
    if (code != 0) {
        f.abortOnTransferError(code);
        return;
    }
    f.cmdFeeding->setEnabled(true);
    f.cmdFeeding->setFocus();
}

void Sender::OutputProgressBarTimer_Timer()
{
    view_.OutputProgressBar->setValue(0);
    view_.OutputProgressBarTimer->setInterval(0);
}

void Sender::mnuTEST_Click(int index)
{
    // The menu item is off during a send; during a feed the test page would replace the script for nothing.
    if (index < 0 || index >= int(view_.mnuTEST.size()) || walkRunning_ || feedRunning_)
        return;
    SendView& f = view_;
    QAction* item = f.mnuTEST[std::size_t(index)];
    f.OutputTextBox->setFocus();
    item->setEnabled(false);
    const QString word = TestScript::portWord(f.Combo1->currentText());
    f.OutputTextBox->setText(TestScript::build(word));
    f.cmdPrinting->setFocus();

    const QPointer<Sender> self(this);
    cmdPrinting_Click();
    if (!self || f.unloaded())
        return;
    item->setEnabled(true);
}

} // namespace qv
