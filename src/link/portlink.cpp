#include "link/portlink.h"

// platform
#include "platform/codepage.h"
#include "platform/comm/devicefile.h"
#include "platform/comm/portmap.h"
#include "platform/controls/combolist.h"
#include "platform/controls/dialogs.h"
#include "platform/errorcodes.h"

// app
#include "app/windowtexts.h"

// port
#include "port/commarguments.h"
#include "port/port.h"
#include "port/trafficlog.h"

// link
#include "link/linkhold.h"

// Qt
#include <QCheckBox>
#include <QEvent>

namespace qv
{

namespace
{

const QColor kLockedColour(0, 255, 0);       // console 10, light green
const QColor kUnlockedColour(255, 255, 255); // console 15, bright white

} // namespace

PortLink::PortLink(PortLinkView view)
    : QObject(view.window), view_(std::move(view)), portList_(view_.Combo1),
      port_(*view_.MSComm1, *view_.linkFile)
{
    // toggled fires synchronously, for a click and for setChecked from code, and only on a real change:
    // exactly when the click behaviour has to run, including its nested run when OpenLink unticks the box.
    connect(view_.Check1, &QCheckBox::toggled, this, &PortLink::Check1_Click);
    describePorts();
    view_.Combo1->installEventFilter(this);
    view_.onTransferAborting(this, [this](int code) { transferAborting(code); });
}

bool PortLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == portList_ && event->type() == QEvent::ToolTip)
        describePorts();
    return QObject::eventFilter(watched, event);
}

void PortLink::describePorts()
{
    view_.Combo1->setToolTip(PortMap::current().describe());
}

void PortLink::OpenLink()
{
    if (*view_.linkOpen == 1)
        return;
    Port& link = port();
    int code = err::Ok;
    {
        const LinkHold hold(view_);
        code = link.open(CommArguments::build(view_.Combo2->currentText(), view_.Combo4->currentText(),
                                              view_.Combo3->currentText(), view_.Combo5->currentText()),
                         0, 1);
    }
    // A connect to a network target, or a device that is not ready, waits up to seconds, running the window's
    // events: a window that closed meanwhile gets no message and keeps no link; nothing of it is touched any
    // more.
    if (view_.unloaded()) {
        if (code == err::Ok)
            (void)link.close();
        return;
    }
    if (code == err::Ok) {
        *view_.linkOpen = 1;
        return;
    }
    reportOpenFailure(link.name());
    endFailedOpen();
}

int PortLink::CloseLink()
{
    if (*view_.linkOpen == 0)
        return err::Ok;
    int code = err::Ok;
    {
        // Closing sends what the port still holds first, and may wait for the line.
        const LinkHold hold(view_);
        code = port().close();
    }
    if (code != err::Ok)
        return code; // the caller decides; linkOpen stays as it was
    *view_.linkOpen = 0;
    return err::Ok;
}

bool PortLink::isOpen() const
{
    return *view_.linkOpen != 0;
}

Port& PortLink::port()
{
    // The kind of link follows the name in Combo1, which cannot change while a link is open.
    port_.setName(view_.Combo1->currentText());
    return port_;
}

int PortLink::write(const QByteArray& bytes)
{
    return port().write(bytes);
}

std::unique_ptr<LinkHold> PortLink::holdControls()
{
    return std::make_unique<LinkHold>(view_);
}

int PortLink::writeText(const QString& text)
{
    return write(codepage::toAnsi(text));
}

int PortLink::receivedRun(QByteArrayView* run)
{
    // A port closed meanwhile (keep-open mode ended during a yield) has nothing more to give; only a failing
    // device ends the transfer.
    const int code = port().receivedRun(run);
    return code == err::PortNotOpen ? err::Ok : code;
}

void PortLink::takeReceived(qsizetype n)
{
    port_.takeReceived(n);
}

void PortLink::setTrafficLog(TrafficLog* log)
{
    log_ = log;
    port_.setTrafficLog(log);
}

void PortLink::transferAborting(int code)
{
    if (log_)
        log_->note(QStringLiteral("the program ends after a failed transfer: ") +
                   WindowTexts::abortMessage(code));
}

void PortLink::LockLineSettings()
{
    const auto lists = view_.settingLists;
    for (ComboList* list : lists)
        list->setEnabled(false);
    for (ComboList* list : lists)
        list->setBackColor(kLockedColour);
}

void PortLink::UnlockLineSettings()
{
    const auto lists = view_.settingLists;
    for (ComboList* list : lists)
        list->setEnabled(true);
    for (ComboList* list : lists)
        list->setBackColor(kUnlockedColour);
}

void PortLink::Check1_Click()
{
    if (view_.Check1->isChecked()) {
        LockLineSettings();
        OpenLink();
        return;
    }
    UnlockLineSettings();
    const int code = CloseLink();
    if (code == err::Ok)
        return;
    // No caller handles a close that fails here: report it, and treat the link as gone.
    *view_.linkOpen = 0;
    view_.linkFile->reset();
    Dialogs::current().message(view_.window,
                               view_.Combo1->currentText() +
                                   QStringLiteral(" 포트를 닫을 수 없습니다. 오류코드 ") +
                                   QString::number(code),
                               MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류"));
}

void PortLink::reportOpenFailure(const QString& portName)
{
    Dialogs::current().message(
        view_.window, portName + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."),
        MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류"));
}

void PortLink::endFailedOpen()
{
    // Unticking runs the click behaviour again, nested, when the box was ticked: it unlocks the lists and
    // meets linkOpen 0 in CloseLink.
    view_.Check1->setChecked(false);
    // The focus cannot move into a window that is not shown yet (a failed open at start-up).
    if (view_.window->isVisible())
        view_.Combo1->setFocus(Qt::OtherFocusReason);
    *view_.linkOpen = 0;
}

} // namespace qv
