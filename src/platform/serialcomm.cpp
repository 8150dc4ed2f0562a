/*
 * Answers every setter and transfer call with the code 5 and keeps nothing it is given: the port
 * reads as closed, its number as 0, its settings and device name as empty.
 */
#include "serialcomm.h"
// TODO(platform): full implementation pending.
namespace qv {
struct SerialComm::Impl {};
SerialComm::SerialComm(QObject* parent) : QObject(parent), d(std::make_unique<Impl>()) {}
// Defaulted here, after Impl is complete: the header only declares Impl, and unique_ptr needs the
// full type to delete it.
SerialComm::~SerialComm() = default;
int SerialComm::setCommPort(int) { return 5; }
int SerialComm::setDTREnable(bool) { return 5; }
int SerialComm::setDispatch28(bool) { return 5; }
int SerialComm::setHandshaking(int) { return 5; }
int SerialComm::setInBufferSize(int) { return 5; }
int SerialComm::setInputLen(int) { return 5; }
int SerialComm::setInputMode(int) { return 5; }
int SerialComm::setNullDiscard(bool) { return 5; }
int SerialComm::setOutBufferSize(int) { return 5; }
int SerialComm::setParityReplace(const QString&) { return 5; }
int SerialComm::setRThreshold(int) { return 5; }
int SerialComm::setRTSEnable(bool) { return 5; }
int SerialComm::setSettings(const QString&) { return 5; }
int SerialComm::setSThreshold(int) { return 5; }
int SerialComm::setPortOpen(bool) { return 5; }
bool SerialComm::portOpen() const { return false; }
int SerialComm::commPort() const { return 0; }
QString SerialComm::settings() const { return {}; }
QString SerialComm::deviceName() const { return {}; }
int SerialComm::output(const QString&) { return 5; }
int SerialComm::output(const QByteArray&) { return 5; }
// The count is not written, so a caller must check the returned code before using it.
int SerialComm::inBufferCount(int*) { return 5; }
int SerialComm::input(QByteArray*) { return 5; }
} // namespace qv
