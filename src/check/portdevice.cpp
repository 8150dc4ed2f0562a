#include "check/portdevice.h"

// platform
#include "platform/comm/devicefile.h"
#include "platform/comm/serialcomm.h"

// port
#include "port/port.h"

namespace qv::check
{

PortDevice::PortDevice(const QString& portName, TrafficLog* log)
    : comm_(std::make_unique<SerialComm>()), port_(std::make_unique<Port>(*comm_, file_))
{
    port_->setName(portName);
    port_->setTrafficLog(log);
    connect(comm_.get(), &SerialComm::OnComm, this, &CheckDevice::received);
}

PortDevice::~PortDevice()
{
    // The component outlives the port that its tap logs through.
    port_->setTrafficLog(nullptr);
}

int PortDevice::open(const QString& settings, int handshaking)
{
    // Every waiting byte at once: a check reads what came, not one byte per event as the dump does.
    return port_->open(settings, handshaking, 0);
}

int PortDevice::setLine(const QString& settings, int handshaking)
{
    return port_->setLine(settings, handshaking);
}

int PortDevice::write(const QByteArray& bytes)
{
    return port_->write(bytes);
}

int PortDevice::take(QByteArray* bytes)
{
    return port_->take(bytes);
}

int PortDevice::close()
{
    return port_->close();
}

QString PortDevice::failure() const
{
    return port_->failure();
}

} // namespace qv::check
