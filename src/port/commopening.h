#pragma once

// Qt
#include <QString>

namespace qv
{

class SerialComm;

// Opening a COM port as the link does it: the serial component's properties in the link's order, then
// PortOpen. Every step runs even after one failed; the first failure is the one told, with the component's
// reason read at once, before a later step overwrites it. The window's link and the check command open their
// ports through this one sequence.
class CommOpening
{
public:
    struct Line {
        int port = 1;        // the COM port's number
        QString settings;    // the Settings text
        int handshaking = 0; // 0 none, 1 XON/XOFF, 2 RTS/CTS
        int inputLen = 1;    // bytes input() takes at a time; 0 for every waiting byte
    };

    explicit CommOpening(SerialComm& comm) : comm_(comm) {}

    // Every property but PortOpen.
    void configure(const Line& line);
    // PortOpen = true: bytes that arrived while the port was closed are discarded.
    void open();

    [[nodiscard]] bool failed() const { return failed_; }
    [[nodiscard]] int firstFailure() const { return firstFailure_; }
    [[nodiscard]] const QString& firstReason() const { return firstReason_; }

private:
    void step(int code);

    SerialComm& comm_;
    bool failed_ = false;
    int firstFailure_ = 0;
    QString firstReason_;
};

} // namespace qv
