#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QObject>
#include <QString>

// std
#include <memory>

namespace qv
{

class DeviceFile;
class SerialComm;
class TrafficLog;

// One port of the port map (COM1, COM2, LPT1) as both programs use it: the window's link and the check
// command open, write, read and close their ports through it alone.
//
// Principles of operation
// - The name says the kind: COM1 and COM2 go through the serial component, opened by CommOpening (the
//   component's properties in order, the first failure kept); LPT1 is a device file, made at the open and
//   dropped at the close. LPT1 only writes: its reads find nothing.
// - The traffic log sees every byte where it crosses the line: the serial component hands over what it reads
//   off the line and what it writes (its traffic tap), so a received byte is stamped when it arrives, not
//   when a reader takes it; the device file's writes are logged once they succeed. Opens and closes are
//   logged as they succeed.
// - A failure leaves one line on stderr and in the log (PortFailure: the port, its target, the reason in the
//   system's words), and failure() keeps it. A failed open leaves nothing open behind it.
// - An open, a write and a close may wait on the line, yielding to the event loop. A write that yields may
//   see the port's owner go away meanwhile (the window closing): it then returns without touching anything.
//
// Index: setName names the port; open, setLine and close open it, change its line and close it; write is the
// one write; receivedRun, takeReceived, input and take are the reads; setTrafficLog attaches
// the log.
class Port : public QObject
{
    Q_OBJECT
public:
    // comm: the serial component of the COM ports (the window's MSComm1, whose receive event reads it too);
    // file: where LPT1's device file is kept while it is open. Neither is owned; both outlive the port.
    Port(SerialComm& comm, std::unique_ptr<DeviceFile>& file);
    ~Port() override;

    // The port map's name; it decides the kind and the target. Not changed while the port is open.
    void setName(const QString& portName);
    [[nodiscard]] const QString& name() const { return name_; }
    [[nodiscard]] bool parallel() const;
    // What the port map puts behind the name, as the failure line and the log name it.
    [[nodiscard]] QString target() const;

    // settings: the Settings text; handshaking 0 none, 1 XON/XOFF, 2 RTS/CTS; inputLen: the bytes input()
    // takes at a time, 0 for every waiting byte. The line is ignored by LPT1. 0 or the failure's code.
    [[nodiscard]] int open(const QString& settings, int handshaking, int inputLen);
    // New line settings while open; LPT1 has none.
    [[nodiscard]] int setLine(const QString& settings, int handshaking);
    // Sends what the port still holds first (bounded, yielding). A failure leaves the port as it was: the
    // caller decides what it means.
    [[nodiscard]] int close();
    // Text is the caller's: the bytes go out unchanged. 0 or the failure's code; may yield.
    [[nodiscard]] int write(const QByteArray& bytes);

    // The window's receive loop: the oldest waiting bytes that lie together, in place, and n of them taken
    // (see SerialComm::receivedRun). A port that is not open has nothing to give and is no failure.
    [[nodiscard]] int receivedRun(QByteArrayView* run);
    void takeReceived(qsizetype n);
    [[nodiscard]] int input(QByteArray* bytes);
    // Every byte received and not taken yet; none is no failure, and a port that is not open is one.
    [[nodiscard]] int take(QByteArray* bytes);

    // The log every open, close, byte and failure goes to as well (none by default). Not owned.
    void setTrafficLog(TrafficLog* log);
    // The last failure's line: "COM1 (/dev/ttyUSB0): no such device".
    [[nodiscard]] const QString& failure() const { return failure_; }

private:
    // The serial component and the device file say why in their own words.
    [[nodiscard]] QString systemReason() const;
    int report(int code, const QString& reason);
    int report(int code) { return report(code, systemReason()); }

    SerialComm& comm_;
    std::unique_ptr<DeviceFile>& file_;
    QString name_;
    TrafficLog* log_ = nullptr;
    QString failure_;
};

} // namespace qv
