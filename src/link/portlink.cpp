#include "portlink.h"

#include "codepage.h"
#include "combolist.h"
#include "devicefile.h"
#include "dialogs.h"
#include "errorcodes.h"
#include "frmserial.h"
#include "linesettingstext.h"
#include "linkhold.h"
#include "portmap.h"
#include "serialcomm.h"

#include <QCheckBox>
#include <QEvent>

namespace qv
{

namespace
{

const QColor kLockedColour(0, 255, 0);       // console 10, light green
const QColor kUnlockedColour(255, 255, 255); // console 15, bright white

} // namespace

PortLink::PortLink(FrmSerial& form) : QObject(&form), form_(form)
{
    // toggled fires synchronously, for a click and for setChecked from code, and only on a real change:
    // exactly when the click behaviour has to run, including its nested run when OpenLink unticks the box.
    connect(form_.Check1, &QCheckBox::toggled, this, &PortLink::Check1_Click);
    describePorts();
    form_.Combo1->installEventFilter(this);
}

bool PortLink::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == form_.Combo1 && event->type() == QEvent::ToolTip)
        describePorts();
    return QObject::eventFilter(watched, event);
}

void PortLink::describePorts()
{
    form_.Combo1->setToolTip(PortMap::current().describe());
}

void PortLink::OpenLink()
{
    FormState& state = form_.state();
    if (state.linkOpen == 1)
        return;
    const QString portName = form_.Combo1->currentText();

    // Each step may fail on its own; a failure is remembered and the following steps still run.
    bool failed = false;
    const auto step = [&failed](int code) {
        if (code != err::Ok)
            failed = true;
    };

    if (!usesDeviceFile()) {
        const QString settings =
            LineSettingsText::build(form_.Combo2->currentText(), form_.Combo4->currentText(),
                                    form_.Combo3->currentText(), form_.Combo5->currentText());
        const int port = LineSettingsText::portNumber(portName);
        SerialComm& comm = *form_.MSComm1;
        step(comm.setCommPort(port));
        step(comm.setDTREnable(false));
        step(comm.setDispatch28(false));
        step(comm.setHandshaking(0));
        step(comm.setInBufferSize(1024));
        step(comm.setInputLen(1));
        step(comm.setInputMode(1));
        step(comm.setNullDiscard(false));
        step(comm.setOutBufferSize(512));
        step(comm.setParityReplace(QStringLiteral("?")));
        step(comm.setRThreshold(1));
        step(comm.setRTSEnable(false));
        step(comm.setSettings(settings));
        step(comm.setSThreshold(0));
        {
            const LinkHold hold(form_);
            step(comm.setPortOpen(true));
        }
        if (!failed) {
            state.linkOpen = 1;
            return;
        }
        reportOpenFailure(portName);
        (void)comm.setPortOpen(false);
        endFailedOpen();
        return;
    }

    state.linkFile = std::make_unique<DeviceFile>();
    {
        const LinkHold hold(form_);
        step(state.linkFile->open(portmap::deviceForName(portName)));
    }
    // The open may wait for a device that is not ready, running the window's events meanwhile: a window
    // that closed then gets no message, and nothing of it is touched any more.
    if (failed && form_.unloaded()) {
        state.linkFile.reset();
        return;
    }
    if (!failed) {
        state.linkOpen = 1;
        return;
    }
    reportOpenFailure(portName);
    if (state.linkFile && state.linkFile->isOpen())
        (void)state.linkFile->close();
    state.linkFile.reset();
    endFailedOpen();
}

int PortLink::CloseLink()
{
    FormState& state = form_.state();
    if (state.linkOpen == 0)
        return err::Ok;
    int code = err::Ok;
    const bool parallel = usesDeviceFile();
    {
        // Closing sends what the port still holds first, and may wait for the line.
        const LinkHold hold(form_);
        if (parallel)
            code = state.linkFile ? state.linkFile->close() : err::BadFileHandle;
        else
            code = form_.MSComm1->setPortOpen(false);
    }
    if (code != err::Ok)
        return code; // the caller decides; linkOpen stays as it was
    if (parallel)
        state.linkFile.reset();
    state.linkOpen = 0;
    return err::Ok;
}

bool PortLink::isOpen() const
{
    return form_.state().linkOpen != 0;
}

bool PortLink::usesDeviceFile() const
{
    return form_.Combo1->currentText() == QLatin1String("LPT1");
}

int PortLink::write(const QByteArray& bytes)
{
    if (!usesDeviceFile())
        return form_.MSComm1->output(bytes);
    DeviceFile* file = form_.state().linkFile.get();
    return file ? file->write(bytes) : err::BadFileHandle;
}

std::unique_ptr<LinkHold> PortLink::holdControls()
{
    return std::make_unique<LinkHold>(form_);
}

int PortLink::writeText(const QString& text)
{
    return write(codepage::toAnsi(text));
}

void PortLink::LockLineSettings()
{
    const auto lists = form_.settingLists();
    for (ComboList* list : lists)
        list->setEnabled(false);
    for (ComboList* list : lists)
        list->setBackColor(kLockedColour);
}

void PortLink::UnlockLineSettings()
{
    const auto lists = form_.settingLists();
    for (ComboList* list : lists)
        list->setEnabled(true);
    for (ComboList* list : lists)
        list->setBackColor(kUnlockedColour);
}

void PortLink::Check1_Click()
{
    if (form_.Check1->isChecked()) {
        LockLineSettings();
        OpenLink();
        return;
    }
    UnlockLineSettings();
    const int code = CloseLink();
    if (code == err::Ok)
        return;
    // No caller handles a close that fails here: report it, and treat the link as gone.
    FormState& state = form_.state();
    state.linkOpen = 0;
    state.linkFile.reset();
    Dialogs::current().message(&form_,
                               form_.Combo1->currentText() +
                                   QStringLiteral(" 포트를 닫을 수 없습니다. 오류코드 ") +
                                   QString::number(code),
                               MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류"));
}

void PortLink::reportOpenFailure(const QString& portName)
{
    Dialogs::current().message(
        &form_, portName + QStringLiteral(" 포트를 열 수 없습니다. 포트를 바꾸고 다시 시도하시오."),
        MsgButtons::Ok, MsgIcon::None, QStringLiteral("오류"));
}

void PortLink::endFailedOpen()
{
    // Unticking runs the click behaviour again, nested, when the box was ticked: it unlocks the lists and
    // meets linkOpen 0 in CloseLink.
    form_.Check1->setChecked(false);
    // The focus cannot move into a window that is not shown yet (a failed open at start-up).
    if (form_.isVisible())
        form_.Combo1->setFocus(Qt::OtherFocusReason);
    form_.state().linkOpen = 0;
}

} // namespace qv
