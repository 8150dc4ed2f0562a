#include "program/program.h"

// app
#include "app/frmserial.h"

// link
#include "link/portlink.h"

// settings
#include "settings/linesettings.h"

// send
#include "send/sender.h"

// receive
#include "receive/receiver.h"

// files
#include "files/datafiles.h"

// program
#include "program/formviews.h"

// Qt
#include <QGuiApplication>
#include <QScreen>

namespace qv
{

Program::Program() : window_(std::make_unique<FrmSerial>())
{
    link_ = new PortLink(FormViews::portLink(*window_));
    settings_ = new LineSettings(FormViews::lineSettings(*window_));
    sender_ = new Sender(FormViews::send(*window_), *link_);
    receiver_ = new Receiver(FormViews::receive(*window_), *link_);
    files_ = new DataFiles(FormViews::dataFiles(*window_));
}

Program::~Program() = default;

void Program::start(bool show)
{
    settings_->Form_Load();
    if (!show || window_->unloaded())
        return;
    window_->adjustSize();
    centre();
    window_->show();
    // The frame's size is known only once the window is shown (if the window system tells it by then):
    // centre the frame, title bar included, not just the client area.
    if (window_->frameGeometry().size() != window_->size())
        centre();
}

void Program::centre()
{
    const QScreen* screen = window_->screen() ? window_->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    QRect frame = window_->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    window_->move(frame.topLeft());
}

} // namespace qv
