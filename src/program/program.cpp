#include "program.h"

#include "datafiles.h"
#include "frmserial.h"
#include "linesettings.h"
#include "portlink.h"
#include "receiver.h"
#include "sender.h"

#include <QGuiApplication>
#include <QScreen>

namespace qv {

Program::Program() : window_(std::make_unique<FrmSerial>())
{
    link_ = new PortLink(*window_);
    settings_ = new LineSettings(*window_, *link_);
    sender_ = new Sender(*window_, *link_);
    receiver_ = new Receiver(*window_);
    files_ = new DataFiles(*window_);
}

Program::~Program() = default;

void Program::start(bool show)
{
    settings_->Form_Load();
    if (!show || window_->unloaded())
        return;
    window_->adjustSize();
    if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        QRect frame = window_->frameGeometry();
        frame.moveCenter(screen->availableGeometry().center());
        window_->move(frame.topLeft());
    }
    window_->show();
}

} // namespace qv
