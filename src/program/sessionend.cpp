#include "sessionend.h"

#include "frmserial.h"
#include "terminationsignal.h"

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
}

} // namespace qv
