/*
 * Opens, writes and closes go by the port's name: LPT1 to the device file in file_, any other name
 * to the serial component. The kind is worked out from name_ at each call, so the name has to be
 * set before open() and stay until close(). Failures pass through report(), which has PortFailure
 * write the line, stores it and hands the code back for the caller to return.
 */
#include "port/port.h"

// platform
#include "platform/comm/devicefile.h"
#include "platform/comm/portmap.h"
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// port
#include "port/commarguments.h"
#include "port/commopening.h"
#include "port/portfailure.h"
#include "port/trafficlog.h"

// Qt
#include <QPointer>

namespace qv
{

Port::Port(SerialComm& comm, std::unique_ptr<DeviceFile>& file) : comm_(comm), file_(file) {}

Port::~Port() = default;

void Port::setName(const QString& portName)
{
    name_ = portName;
}

bool Port::parallel() const
{
    return name_ == QLatin1String("LPT1");
}

QString Port::target() const
{
    return portmap::deviceForName(name_);
}

int Port::open(const QString& settings, int handshaking, int inputLen)
{
    if (!parallel()) {
        CommOpening opening(comm_);
        opening.configure({CommArguments::portNumber(name_), settings, handshaking, inputLen});
        opening.open();
        if (opening.failed()) {
            // The opening holds its own copy of the reason, so closing afterwards cannot change
            // what is told.
            report(opening.firstFailure(), opening.firstReason());
            (void)comm_.setPortOpen(false);
            return opening.firstFailure();
        }
    } else {
        file_ = std::make_unique<DeviceFile>();
        if (const int code = file_->open(target()); code != err::Ok) {
            // Reported before the reset, because the reason is read from file_.
            report(code);
            if (file_->isOpen())
                (void)file_->close();
            file_.reset();
            return code;
        }
    }
    if (log_)
        log_->opened(name_, target());
    return err::Ok;
}

int Port::setLine(const QString& settings, int handshaking)
{
    if (parallel())
        return err::Ok;
    if (const int code = comm_.setSettings(settings); code != err::Ok)
        return report(code);
    // When this step fails, the settings applied just before stay in force.
    if (const int code = comm_.setHandshaking(handshaking); code != err::Ok)
        return report(code);
    return err::Ok;
}

int Port::close()
{
    // LPT1 without a device file, as after a failed open, gives BadFileHandle. When closing fails,
    // file_ is kept.
    const int code = parallel() ? (file_ ? file_->close() : err::BadFileHandle) : comm_.setPortOpen(false);
    if (code != err::Ok)
        return report(code);
    if (parallel())
        file_.reset();
    if (log_)
        log_->closed(name_, target());
    return err::Ok;
}

int Port::write(const QByteArray& bytes)
{
    // The write may yield, and the port's owner may go meanwhile.
    const QPointer<Port> self(this);
    // Kept in a local because name_ could change while the write yields.
    const bool toFile = parallel();
    int code = err::Ok;
    if (!toFile)
        code = comm_.output(bytes); // the component logs what it writes itself
    else
        code = file_ ? file_->write(bytes) : err::BadFileHandle;
    // No member may be touched before this test: when the port is gone, log_ and failure_ are gone
    // with it.
    if (!self)
        return code;
    if (code != err::Ok)
        return report(code);
    if (log_ && toFile)
        log_->bytes(name_, TrafficLog::Direction::Sent, bytes);
    return err::Ok;
}

int Port::receivedRun(QByteArrayView* run)
{
    const int code = comm_.receivedRun(run);
    // PortNotOpen goes back to the caller without a failure line, so asking a closed port leaves
    // failure() as it was.
    if (code != err::Ok && code != err::PortNotOpen)
        report(code);
    return code;
}

void Port::takeReceived(qsizetype n)
{
    comm_.takeReceived(n);
}

int Port::input(QByteArray* bytes)
{
    const int code = comm_.input(bytes);
    if (code != err::Ok)
        report(code);
    return code;
}

int Port::take(QByteArray* bytes)
{
    // Cleared first, so that LPT1, a failed count and an empty buffer leave no old bytes with the
    // caller.
    bytes->clear();
    if (parallel())
        return err::Ok;
    int count = 0;
    if (const int code = comm_.inBufferCount(&count); code != err::Ok)
        return report(code);
    if (count == 0)
        return err::Ok;
    return input(bytes);
}

void Port::setTrafficLog(TrafficLog* log)
{
    log_ = log;
    // The tap uses log_ without testing it, so it has to be removed when the log goes.
    if (!log) {
        comm_.setTrafficTap(nullptr);
        return;
    }
    comm_.setTrafficTap([this](bool received, const QByteArray& bytes) {
        log_->bytes(name_, received ? TrafficLog::Direction::Received : TrafficLog::Direction::Sent, bytes);
    });
}

QString Port::systemReason() const
{
    if (!parallel())
        return comm_.lastFailureReason();
    // An empty reason lets PortFailure fall back on its text for the code.
    return file_ ? file_->lastFailureReason() : QString();
}

int Port::report(int code, const QString& reason)
{
    // Only a later failure replaces this line; a success does not clear it.
    failure_ = PortFailure::report(name_, target(), code, reason, log_);
    return code;
}

} // namespace qv
