#include "link/portlink.h"

// platform
#include "platform/codepage.h"
#include "platform/comm/devicefile.h"
#include "platform/comm/portmap.h"
#include "platform/comm/serialcomm.h"
#include "platform/controls/combolist.h"
#include "platform/controls/dialogs.h"
#include "platform/errorcodes.h"

// app
#include "app/windowtexts.h"

// link
#include "link/commarguments.h"
#include "link/commopening.h"
#include "link/linkhold.h"
#include "link/portfailure.h"
#include "link/trafficlog.h"

// Qt
#include <QCheckBox>
#include <QEvent>
#include <QPointer>

namespace qv
{

namespace
{

const QColor kLockedColour(0, 255, 0);       // console 10, light green
const QColor kUnlockedColour(255, 255, 255); // console 15, bright white

} // namespace

PortLink::PortLink(PortLinkView view) : QObject(view.window), view_(std::move(view)), portList_(view_.Combo1)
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
    const QString portName = view_.Combo1->currentText();
    const QString target = portmap::deviceForName(portName);

    if (!usesDeviceFile()) {
        SerialComm& comm = *view_.MSComm1;
        CommOpening opening(comm);
        opening.configure({CommArguments::portNumber(portName),
                           CommArguments::build(view_.Combo2->currentText(), view_.Combo4->currentText(),
                                                view_.Combo3->currentText(), view_.Combo5->currentText())});
        serialPort_ = portName;
        {
            const LinkHold hold(view_);
            opening.open();
        }
        // A connect to a network target waits up to seconds, running the window's events: a window that
        // closed meanwhile gets no message and keeps no link; nothing of it is touched any more.
        if (view_.unloaded()) {
            if (opening.failed())
                reportFailure(portName, opening.firstFailure(), opening.firstReason());
            (void)comm.setPortOpen(false);
            return;
        }
        if (!opening.failed()) {
            *view_.linkOpen = 1;
            if (log_)
                log_->opened(portName, target);
            return;
        }
        reportFailure(portName, opening.firstFailure(), opening.firstReason());
        reportOpenFailure(portName);
        (void)comm.setPortOpen(false);
        endFailedOpen();
        return;
    }

    *view_.linkFile = std::make_unique<DeviceFile>();
    int code = err::Ok;
    {
        const LinkHold hold(view_);
        code = (*view_.linkFile)->open(target);
    }
    const bool failed = code != err::Ok;
    if (failed)
        reportFailure(portName, code, systemReason());
    // The open may wait for a device that is not ready, running the window's events meanwhile: a window
    // that closed then gets no message, and nothing of it is touched any more.
    if (failed && view_.unloaded()) {
        view_.linkFile->reset();
        return;
    }
    if (!failed) {
        *view_.linkOpen = 1;
        if (log_)
            log_->opened(portName, target);
        return;
    }
    reportOpenFailure(portName);
    if (*view_.linkFile && (*view_.linkFile)->isOpen())
        (void)(*view_.linkFile)->close();
    view_.linkFile->reset();
    endFailedOpen();
}

int PortLink::CloseLink()
{
    if (*view_.linkOpen == 0)
        return err::Ok;
    int code = err::Ok;
    const bool parallel = usesDeviceFile();
    {
        // Closing sends what the port still holds first, and may wait for the line.
        const LinkHold hold(view_);
        if (parallel)
            code = *view_.linkFile ? (*view_.linkFile)->close() : err::BadFileHandle;
        else
            code = view_.MSComm1->setPortOpen(false);
    }
    if (code != err::Ok) {
        reportFailure(view_.Combo1->currentText(), code, systemReason());
        return code; // the caller decides; linkOpen stays as it was
    }
    if (parallel)
        view_.linkFile->reset();
    *view_.linkOpen = 0;
    if (log_)
        log_->closed(view_.Combo1->currentText(), portmap::deviceForName(view_.Combo1->currentText()));
    return err::Ok;
}

bool PortLink::isOpen() const
{
    return *view_.linkOpen != 0;
}

bool PortLink::usesDeviceFile() const
{
    return view_.Combo1->currentText() == QLatin1String("LPT1");
}

int PortLink::write(const QByteArray& bytes)
{
    const QString portName = view_.Combo1->currentText();
    int code = err::Ok;
    // The write may yield, and the window may go with this object meanwhile.
    const QPointer<PortLink> self(this);
    if (!usesDeviceFile()) {
        code = view_.MSComm1->output(bytes);
    } else {
        DeviceFile* file = view_.linkFile->get();
        code = file ? file->write(bytes) : err::BadFileHandle;
    }
    if (!self)
        return code;
    if (code != err::Ok)
        reportFailure(portName, code, systemReason());
    else if (log_ && usesDeviceFile()) // the serial component logs its own writes
        log_->bytes(portName, TrafficLog::Direction::Sent, bytes);
    return code;
}

std::unique_ptr<LinkHold> PortLink::holdControls()
{
    return std::make_unique<LinkHold>(view_);
}

int PortLink::writeText(const QString& text)
{
    return write(codepage::toAnsi(text));
}

int PortLink::inBufferCount(int* count)
{
    const int code = view_.MSComm1->inBufferCount(count);
    if (code != err::Ok && code != err::PortNotOpen)
        reportFailure(view_.Combo1->currentText(), code, systemReason());
    return code;
}

int PortLink::input(QByteArray* bytes)
{
    const int code = view_.MSComm1->input(bytes);
    if (code != err::Ok)
        reportFailure(view_.Combo1->currentText(), code, systemReason());
    return code;
}

int PortLink::receivedRun(QByteArrayView* run)
{
    const int code = view_.MSComm1->receivedRun(run);
    if (code != err::Ok && code != err::PortNotOpen)
        reportFailure(view_.Combo1->currentText(), code, systemReason());
    return code;
}

void PortLink::takeReceived(qsizetype n)
{
    view_.MSComm1->takeReceived(n);
}

void PortLink::setTrafficLog(TrafficLog* log)
{
    log_ = log;
    if (!log) {
        view_.MSComm1->setTrafficTap(nullptr);
        return;
    }
    view_.MSComm1->setTrafficTap([this](bool received, const QByteArray& bytes) {
        log_->bytes(serialPort_, received ? TrafficLog::Direction::Received : TrafficLog::Direction::Sent,
                    bytes);
    });
}

QString PortLink::systemReason() const
{
    // The serial component and the device file say why in their own words.
    if (!usesDeviceFile())
        return view_.MSComm1->lastFailureReason();
    const DeviceFile* file = view_.linkFile->get();
    return file ? file->lastFailureReason() : QString();
}

void PortLink::reportFailure(const QString& portName, int code, const QString& reason)
{
    (void)PortFailure::report(portName, portmap::deviceForName(portName), code, reason, log_);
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
