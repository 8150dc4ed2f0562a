#include "program/sessionend.h"

// platform
#include "platform/terminationsignal.h"

// app
#include "app/frmserial.h"

// Qt
#include <QCoreApplication>

namespace qv
{

SessionEnd::SessionEnd(FrmSerial& window, QObject* parent)
    : QObject(parent), window_(window), termination_(new TerminationSignal(this))
{
    connect(termination_, &TerminationSignal::terminate, this, &SessionEnd::signalled);
}

SessionEnd::~SessionEnd() = default;

bool SessionEnd::installed() const
{
    return termination_->installed();
}

void SessionEnd::signalled()
{
    if (window_.unloaded()) {
        // Asked again while the unload handling still runs (a question nobody answers): stop now.
        QCoreApplication::exit(0);
        return;
    }
    window_.close();
    // The window has unloaded. A message box still open must not keep the program alive: one shown by the
    // start-up runs before the program's event loop, where closing the last window ends nothing. Every
    // event loop ends now, and a box that would follow returns at once.
    QCoreApplication::exit(0);
}

} // namespace qv
