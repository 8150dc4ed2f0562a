#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QPointer>
#include <QString>

// std
#include <functional>
#include <memory>

class QSerialPort;

namespace qv
{

class SerialKernel;

// The serial communications component.
//
// Principles of operation
// - Every property is a separate step that can fail; each returns 0 or a code of errorcodes.h, and
//   lastFailureReason() then says why in the system's words. Port numbers map to devices through portmap.h.
// - Waits. Nothing blocks the window's thread for long: a write on a full queue (Output), the drain at
//   PortOpen = false, yield to the event loop in slices of 10 ms (WaitArm::yield), so that the window
//   repaints and its timers run; handlers that must not be re-entered arm a WaitArm. Every wait is bounded by
//   the line time of what is queued at the set baud rate plus a margin; a line that takes nothing within it
//   is WriteTimeout (8022).
// - Open (PortOpen = true): the device must be a terminal (a plain file, a FIFO, /dev/null or a directory
//   fails at once with PathFileAccess), free (PortBusy, with the lock's owner in the reason) and permitted
//   (PermissionDenied). Bytes that arrived while the port was closed are discarded. The settings, and DTR and
//   RTS on a device with modem lines, are read back: a device that runs at another baud rate or framing
//   fails with BadSettings (8015), modem lines that do not follow with DeviceIo (57).
// - Close (PortOpen = false): the bytes in QSerialPort's queue, then in the kernel's and the UART's, leave
//   the line at the set baud rate; only then are the device's earlier settings restored and the device
//   closed. The kernel's side is reached through SerialKernel, which a test replaces.
// - Receive: bytes with a parity or framing error are replaced by ParityReplace before Input sees them (the
//   kernel marks them; ParityUnmarker undoes the marking); NullDiscard then drops zero bytes.
//
// Start values: CommPort 1, DTREnable and RTSEnable false, Handshaking 0, InBufferSize 1024, InputLen 0
// (every waiting byte), InputMode 0, NullDiscard false, OutBufferSize 512, ParityReplace "?",
// RThreshold 0, SThreshold 0, Settings "9600,N,8,1".
//
// Received bytes are never dropped: the receive buffer grows past InBufferSize rather than losing data.
// No send event is raised (SThreshold is kept only); OnComm means "bytes wait" or "the device failed".
//
// The receive event runs from the event loop, never inside QSerialPort's readyRead: the port's readyRead
// only moves what the line brought into the receive buffer, so the line is read whenever the event loop
// turns, also while a handler of OnComm runs a box or a send in a yield (up to 4 MiB wait; then the
// sender is held back by the line). A handler that still reads gets no second event on top of it (it takes
// the new bytes itself); one that has taken nothing for 50 ms while bytes wait (it waits in a box or a
// send) gets a receive event nested in that box's or send's event loop, as the yields of the receive loop
// allow.
//
// Device failure (the other end of a pty closed, a USB adapter unplugged): the port is closed at once,
// OnComm is raised once, and the component is "failed": portOpen() is false, bytes received before the
// failure stay readable through inBufferCount()/input(), and once they are taken every operation that needs
// the port (output, inBufferCount, input, PortOpen = false) returns the failure code (ReadFailed,
// WriteFailed or DeviceUnavailable). PortOpen = false reports the code one last time and clears the
// failure; PortOpen = true clears it and opens afresh.
//
// Index
// - lastFailureReason: why the last failing step failed, in the system's words.
// - setKernelWrapper: the kernel side a test or benchmark puts in place of the device's own.
// - setCommPort / commPort, deviceName: the port number (not while open) and the device it maps to.
// - setSettings / settings: "baud,parity,databits,stopbits" (read by LineFraming); refused ones fail with
//   BadSettings.
// - setDTREnable / dtrEnable, setRTSEnable / rtsEnable: the modem lines, applied at once when open.
// - setHandshaking / handshaking: none, XON/XOFF or RTS/CTS.
// - setInBufferSize, setOutBufferSize, setInputLen, setInputMode, setNullDiscard, setParityReplace,
//   setRThreshold, setSThreshold (and their getters): the classic properties, checked and kept.
// - setPortOpen / portOpen: open as above; closing drains the line first (bounded, yielding).
// - output: the one write, text in CP949 or bytes unchanged; waits (bounded, yielding) on a full queue.
// - inBufferCount, input: how many bytes wait, and the next InputLen of them (every one for 0) taken.
// - receivedRun, takeReceived: the oldest waiting bytes that lie together, in place, and n of them taken.
// - setTrafficTap: who sees every byte read and written, where the component reads and writes it.
// - OnComm (signal): bytes wait, or the device failed.
class SerialComm : public QObject
{
    Q_OBJECT
public:
    explicit SerialComm(QObject* parent = nullptr);
    ~SerialComm() override;

    // Why the last failing step failed, in plain words from the system, without the port's name: "no such
    // device", "permission denied: the user is not in the group that owns it (dialout)", "busy: locked by
    // process 1234", "not a serial device: a plain file", "the line took no byte within 1532 ms". Set by
    // every step that returns a code other than 0 and by a device failure; cleared by a successful PortOpen =
    // true.
    [[nodiscard]] QString lastFailureReason() const;

    // Given the kernel side of a device just opened, returns the one to use: a test or benchmark models a
    // real UART over a pseudo-terminal with it. Without one the device's own is used.
    using KernelWrapper = std::function<std::unique_ptr<SerialKernel>(std::unique_ptr<SerialKernel> device)>;
    void setKernelWrapper(KernelWrapper wrapper);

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
    [[nodiscard]] int setPortOpen(bool open);   // false sends every queued byte first (bounded, yielding)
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
    // The receive loop's door, InBufferCount and Input of one byte at a time without a call a byte: the
    // oldest waiting bytes that lie together, read in place (empty, with the code InBufferCount gives,
    // when none wait), valid until the next event loop turn or call of the component; takeReceived(n)
    // then takes the first n of them, as n Inputs of one byte would.
    [[nodiscard]] int receivedRun(QByteArrayView* run);
    void takeReceived(qsizetype n);

    // Every read off the line (once per read, after ParityReplace and NullDiscard) and every write handed
    // to the line, as it happens: the traffic log's view of the port.
    using TrafficTap = std::function<void(bool received, const QByteArray& bytes)>;
    void setTrafficTap(TrafficTap tap);

signals:
    // Raised on the window's thread when received bytes wait, and once when the device failed.
    void OnComm();

private:
    void onReadyRead();
    // Raises OnComm for the bytes that wait, from the event loop (see above).
    void queueReceiveEvent();
    void raiseReceiveEvent();
    // Emits OnComm; false when the handler destroyed the component.
    [[nodiscard]] bool runReceiveHandler();
    // Over a running handler: one that has stopped reading gets a nested event for the waiting bytes.
    void watchRunningEvent();
    void onErrorOccurred(int error);
    void onSocketError(int error);
    void finishFailure();
    [[nodiscard]] int applySettings();
    // The settings as the device holds them: baud rate and framing.
    [[nodiscard]] int verifyFraming();
    // DTR (true) or RTS as set, on a device with modem lines.
    [[nodiscard]] int verifyModemLine(bool dtr);
    [[nodiscard]] int openDevice(const QString& device);
    // tcp://HOST:PORT: connects within 3 s, yielding meanwhile.
    [[nodiscard]] int openSocket(const QString& host, quint16 port);
    [[nodiscard]] int drainAndClose(bool yielding);
    // Waits until QSerialPort's queue, the kernel's and the transmitter are empty, within the bound.
    [[nodiscard]] bool drained(bool yielding, const QPointer<SerialComm>& alive);
    void closePort();
    void releaseSocketWatch();
    [[nodiscard]] bool socketWasReset() const;
    // Returns code, with reason as lastFailureReason().
    int fail(int code, const QString& reason);

    struct Impl;
    std::unique_ptr<Impl> d;
};

} // namespace qv
