#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;

namespace qv {

// The serial communications component. Every property is a separate step that can fail; each returns 0
// or a code of errorcodes.h. Port numbers map to devices through portmap.h.
class SerialComm : public QObject
{
    Q_OBJECT
public:
    explicit SerialComm(QObject* parent = nullptr);
    ~SerialComm() override;

    // The fifteen properties, in the order the port link sets them.
    [[nodiscard]] int setCommPort(int port);                 // 1 or 2
    [[nodiscard]] int setDTREnable(bool enable);
    [[nodiscard]] int setDispatch28(bool value);             // kept, has no effect
    [[nodiscard]] int setHandshaking(int mode);              // 0 none
    [[nodiscard]] int setInBufferSize(int bytes);
    [[nodiscard]] int setInputLen(int bytes);
    [[nodiscard]] int setInputMode(int mode);                // 1 binary
    [[nodiscard]] int setNullDiscard(bool discard);
    [[nodiscard]] int setOutBufferSize(int bytes);
    [[nodiscard]] int setParityReplace(const QString& replacement);
    [[nodiscard]] int setRThreshold(int bytes);
    [[nodiscard]] int setRTSEnable(bool enable);
    [[nodiscard]] int setSettings(const QString& settings);  // "baud,parity,databits,stopbits"
    [[nodiscard]] int setSThreshold(int bytes);
    [[nodiscard]] int setPortOpen(bool open);                // false drains queued bytes first
    [[nodiscard]] bool portOpen() const;
    [[nodiscard]] int commPort() const;
    [[nodiscard]] QString settings() const;
    [[nodiscard]] QString deviceName() const;                // device of the current port number

    // Output: text goes out in CP949; a byte array goes out unchanged. Never queues more than
    // OutBufferSize bytes: while the queue is full it waits for the line, yielding to the event loop.
    [[nodiscard]] int output(const QString& text);
    [[nodiscard]] int output(const QByteArray& bytes);
    // Received bytes waiting.
    [[nodiscard]] int inBufferCount(int* count);
    // Takes the next InputLen bytes (one) out of the buffer.
    [[nodiscard]] int input(QByteArray* bytes);

signals:
    // Raised on the window's thread when received bytes wait, and when the device failed.
    void OnComm();

private:
    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qv
