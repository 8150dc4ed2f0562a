#pragma once

#include <QByteArray>
#include <QObject>
#include <QString>
#include <memory>

class QSerialPort;

namespace qv
{

// The serial communications component. Every property is a separate step that can fail; each returns 0
// or a code of errorcodes.h. Port numbers map to devices through portmap.h.
//
// Start values: CommPort 1, DTREnable and RTSEnable false, Handshaking 0, InBufferSize 1024, InputLen 0
// (every waiting byte), InputMode 0, NullDiscard false, OutBufferSize 512, ParityReplace "?",
// RThreshold 0, SThreshold 0, Settings "9600,N,8,1".
//
// Received bytes are never dropped: the receive buffer grows past InBufferSize rather than losing data.
// No send event is raised (SThreshold is kept only); OnComm means "bytes wait" or "the device failed".
//
// Device failure (the other end of a pty closed, a USB adapter unplugged): the port is closed at once,
// OnComm is raised once, and the component is "failed": portOpen() is false, bytes received before the
// failure stay readable through inBufferCount()/input(), and once they are taken every operation that needs
// the port (output, inBufferCount, input, PortOpen = false) returns the failure code (ReadFailed,
// WriteFailed or DeviceUnavailable). PortOpen = false reports the code one last time and clears the
// failure; PortOpen = true clears it and opens afresh.
class SerialComm : public QObject
{
    Q_OBJECT
public:
    explicit SerialComm(QObject* parent = nullptr);
    ~SerialComm() override;

    // The fifteen properties, in the order the port link sets them.
    [[nodiscard]] int setCommPort(int port);      // 1 or 2; not while open
    [[nodiscard]] int setDTREnable(bool enable);  // applied at once when open
    [[nodiscard]] int setDispatch28(bool value);  // kept, has no effect
    [[nodiscard]] int setHandshaking(int mode);   // 0 none, 1 XON/XOFF, 2 RTS/CTS
    [[nodiscard]] int setInBufferSize(int bytes); // 1..32767
    [[nodiscard]] int setInputLen(int bytes);     // 0 (all waiting bytes)..32767
    [[nodiscard]] int setInputMode(int mode);     // 0 text, 1 binary; input() gives raw bytes in both
    [[nodiscard]] int setNullDiscard(bool discard);
    [[nodiscard]] int setOutBufferSize(int bytes);                  // 1..32767
    [[nodiscard]] int setParityReplace(const QString& replacement); // empty or one character
    [[nodiscard]] int setRThreshold(int bytes);                     // 0 = no receive event
    [[nodiscard]] int setRTSEnable(bool enable);                    // applied at once when open
    // "baud,parity,databits,stopbits": parity N/E/O/M/S, data bits 5-8, stop bits 1, 1.5 (five data bits
    // only) or 2 (six to eight); anything else, or a value the device refuses, fails with BadSettings.
    [[nodiscard]] int setSettings(const QString& settings);
    [[nodiscard]] int setSThreshold(int bytes); // 0..32767, kept only
    [[nodiscard]] int setPortOpen(bool open);   // false drains queued bytes first
    [[nodiscard]] bool portOpen() const;
    [[nodiscard]] int commPort() const;
    [[nodiscard]] QString settings() const;
    [[nodiscard]] QString deviceName() const; // device of the current port number
    [[nodiscard]] bool dtrEnable() const;
    [[nodiscard]] bool rtsEnable() const;
    [[nodiscard]] bool dispatch28() const;
    [[nodiscard]] int handshaking() const;
    [[nodiscard]] int inBufferSize() const;
    [[nodiscard]] int inputLen() const;
    [[nodiscard]] int inputMode() const;
    [[nodiscard]] bool nullDiscard() const;
    [[nodiscard]] int outBufferSize() const;
    [[nodiscard]] QString parityReplace() const;
    [[nodiscard]] int rThreshold() const;
    [[nodiscard]] int sThreshold() const;
    // Bytes handed to the port and not yet taken by the line.
    [[nodiscard]] qint64 queuedBytes() const;

    // Output: text goes out in CP949; a byte array goes out unchanged. Never queues more than
    // OutBufferSize bytes: while the queue is full it waits for the line, yielding to the event loop.
    // A line that takes nothing for a bounded time fails with WriteTimeout.
    [[nodiscard]] int output(const QString& text);
    [[nodiscard]] int output(const QByteArray& bytes);
    // Received bytes waiting.
    [[nodiscard]] int inBufferCount(int* count);
    // Takes the next InputLen bytes (every waiting byte for 0) out of the buffer; empty when none wait.
    [[nodiscard]] int input(QByteArray* bytes);

signals:
    // Raised on the window's thread when received bytes wait, and once when the device failed.
    void OnComm();

private:
    void onReadyRead();
    void onErrorOccurred(int error);
    void finishFailure();
    [[nodiscard]] int applySettings();
    [[nodiscard]] int verifyFraming() const;
    [[nodiscard]] int drainAndClose(bool yielding);
    void closePort();

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qv
