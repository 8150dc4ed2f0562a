/*
 * Opens, drives and closes one port, and keeps the text of the last failure. The constructor picks
 * the backend from the port name and the operations choose by the same test, so exactly one of
 * comm_ and file_ is set for the object's life. A backend's error code goes through report() and
 * on to the caller. Opens, closes and bytes are logged after the backend call has succeeded, so a
 * failed write leaves no sent bytes in the log.
 */
#include "check/portdevice.h"

// platform
#include "platform/comm/devicefile.h"
#include "platform/comm/portmap.h"
#include "platform/comm/serialcomm.h"
#include "platform/errorcodes.h"

// link
#include "link/commarguments.h"
#include "link/commopening.h"
#include "link/portfailure.h"
#include "link/trafficlog.h"

namespace qv::check
{

PortDevice::PortDevice(QString portName, TrafficLog* log) : name_(std::move(portName)), log_(log)
{
    if (parallel()) {
        file_ = std::make_unique<DeviceFile>();
        return;
    }
    comm_ = std::make_unique<SerialComm>();
    // This only passes the notice on; the bytes are fetched by take().
    connect(comm_.get(), &SerialComm::OnComm, this, &CheckDevice::received);
}

// Defined here, where DeviceFile and SerialComm are complete types: the header only declares them,
// and unique_ptr needs the full type to delete.
PortDevice::~PortDevice() = default;

bool PortDevice::parallel() const
{
    return name_ == QLatin1String("LPT1");
}

QString PortDevice::target() const
{
    return portmap::deviceForName(name_);
}

// Hands the code back, so that a caller can record the failure and return in one statement.
int PortDevice::report(int code, const QString& reason)
{
    failure_ = PortFailure::report(name_, target(), code, reason, log_);
    return code;
}

int PortDevice::open(const QString& settings, int handshaking)
{
    if (parallel()) {
        if (const int code = file_->open(target()); code != err::Ok)
            return report(code, file_->lastFailureReason());
    } else {
        CommOpening opening(*comm_);
        // Every waiting byte at once: a check reads what came, not one byte per event as the dump does.
        opening.configure({CommArguments::portNumber(name_), settings, handshaking, 0});
        opening.open();
        // One test covers configure() and open(). The result of closing is dropped, so that the
        // caller gets the first failure of the opening.
        if (opening.failed()) {
            (void)comm_->setPortOpen(false);
            return report(opening.firstFailure(), opening.firstReason());
        }
    }
    if (log_)
        log_->opened(name_, target());
    return err::Ok;
}

int PortDevice::setLine(const QString& settings, int handshaking)
{
    // On LPT1 the settings are ignored and the call succeeds, with no failure recorded.
    if (parallel())
        return err::Ok;
    if (const int code = comm_->setSettings(settings); code != err::Ok)
        return report(code, comm_->lastFailureReason());
    if (const int code = comm_->setHandshaking(handshaking); code != err::Ok)
        return report(code, comm_->lastFailureReason());
    return err::Ok;
}

int PortDevice::write(const QByteArray& bytes)
{
    const int code = parallel() ? file_->write(bytes) : comm_->output(bytes);
    if (code != err::Ok)
        return report(code, parallel() ? file_->lastFailureReason() : comm_->lastFailureReason());
    if (log_)
        log_->bytes(name_, TrafficLog::Direction::Sent, bytes);
    return err::Ok;
}

int PortDevice::take(QByteArray* bytes)
{
    // Cleared first, so a caller that reuses its array gets no old bytes when the port is LPT1,
    // nothing is waiting or the count fails.
    bytes->clear();
    if (parallel())
        return err::Ok;
    int count = 0;
    if (const int code = comm_->inBufferCount(&count); code != err::Ok)
        return report(code, comm_->lastFailureReason());
    if (count == 0)
        return err::Ok;
    if (const int code = comm_->input(bytes); code != err::Ok)
        return report(code, comm_->lastFailureReason());
    if (log_ && !bytes->isEmpty())
        log_->bytes(name_, TrafficLog::Direction::Received, *bytes);
    return err::Ok;
}

int PortDevice::close()
{
    const int code = parallel() ? file_->close() : comm_->setPortOpen(false);
    if (code != err::Ok)
        return report(code, parallel() ? file_->lastFailureReason() : comm_->lastFailureReason());
    if (log_)
        log_->closed(name_, target());
    return err::Ok;
}

} // namespace qv::check
