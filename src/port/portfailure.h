#pragma once

// Qt
#include <QString>

namespace qv
{

class TrafficLog;

// The one line a failing port leaves on stderr and in the traffic log: the port name, its target and the
// reason in plain words, "COM2 (/dev/ttyUSB1): no such device". The window's boxes keep their fixed texts;
// this line says what they cannot.
class PortFailure
{
public:
    // systemReason: the platform's own words for the failure when it has them (the serial component's
    // lastFailureReason); otherwise the code speaks, and for a forbidden or a busy device the system says
    // which group may use it or which process holds it.
    [[nodiscard]] static QString line(const QString& portName, const QString& target, int code,
                                      const QString& systemReason);
    [[nodiscard]] static QString reason(const QString& target, int code, const QString& systemReason);
    // Writes the line to stderr, after the program's name, and into the log when there is one; returns it.
    static QString report(const QString& portName, const QString& target, int code,
                          const QString& systemReason, TrafficLog* log);
};

} // namespace qv
