/*
 * Sends each signal's number as one byte through a process-wide pipe, which a notifier drains in
 * the event loop. The first instance owns pipe and handlers; one made while it lives gets no
 * notifier and leaves both alone when destroyed.
 */
#include "platform/terminationsignal.h"

// Qt
#include <QSocketNotifier>

// std
#include <csignal>

// system
#include <fcntl.h>
#include <unistd.h>

namespace qv
{
namespace
{

int pipeEnds[2] = {-1, -1};

extern "C" void onSignal(int signalNumber)
{
    // write() may change errno, which the interrupted code may be about to read.
    const int saved = errno;
    const unsigned char byte = static_cast<unsigned char>(signalNumber);
    [[maybe_unused]] const ssize_t n = ::write(pipeEnds[1], &byte, 1);
    errno = saved;
}

} // namespace

TerminationSignal::TerminationSignal(QObject* parent) : QObject(parent)
{
    if (pipeEnds[0] >= 0)
        return; // another instance holds the handlers
    // Non-blocking, so a full pipe cannot hang the handler and the read loop ends once the pipe is
    // empty.
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) {
        pipeEnds[0] = pipeEnds[1] = -1;
        return;
    }
    struct sigaction action {
    };
    action.sa_handler = onSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
    notifier_ = new QSocketNotifier(pipeEnds[0], QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, [this] {
        unsigned char byte = 0;
        while (::read(pipeEnds[0], &byte, 1) == 1)
            emit terminate(byte);
    });
}

TerminationSignal::~TerminationSignal()
{
    if (!notifier_)
        return;
    // Default handling returns before the pipe closes, so a later signal does not write to a
    // closed descriptor.
    struct sigaction action {
    };
    action.sa_handler = SIG_DFL;
    for (int s : {SIGTERM, SIGINT, SIGHUP})
        ::sigaction(s, &action, nullptr);
    delete notifier_;
    for (int& end : pipeEnds) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

} // namespace qv
