#include "sessionend.h"

#include "frmserial.h"

#include <QCoreApplication>
#include <QSocketNotifier>

#include <array>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace qv
{
namespace
{
// The handler may only write a byte: the window is closed from the event loop that reads it.
std::array<int, 2> pipeFds{-1, -1};
constexpr std::array<int, 3> handledSignals{SIGTERM, SIGHUP, SIGINT};
} // namespace

SessionEnd::SessionEnd(FrmSerial& window, QObject* parent) : QObject(parent), window_(window)
{
    if (pipeFds[0] >= 0)
        return; // another instance holds the handlers
    int fds[2];
    if (::socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0, fds) != 0)
        return;
    pipeFds = {fds[0], fds[1]};
    notifier_ = new QSocketNotifier(pipeFds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &SessionEnd::signalled);

    struct sigaction action = {};
    action.sa_handler = &SessionEnd::onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : handledSignals)
        ::sigaction(s, &action, nullptr);
}

SessionEnd::~SessionEnd()
{
    if (!notifier_)
        return;
    for (int s : handledSignals)
        ::signal(s, SIG_DFL);
    ::close(pipeFds[0]);
    ::close(pipeFds[1]);
    pipeFds = {-1, -1};
}

void SessionEnd::onSignal(int)
{
    const int saved = errno;
    const char byte = 1;
    [[maybe_unused]] const ssize_t written = ::write(pipeFds[1], &byte, 1);
    errno = saved;
}

void SessionEnd::signalled()
{
    char buffer[64];
    while (::read(pipeFds[0], buffer, sizeof buffer) > 0) {
    }
    if (window_.unloaded()) {
        // Asked again while the unload handling still runs (a question nobody answers): stop now.
        QCoreApplication::exit(0);
        return;
    }
    window_.close();
}

} // namespace qv
