#pragma once

// Qt
#include <QByteArray>
#include <QString>

namespace qv::check
{

// What became of one checking step (or of the step where a port failed).
struct StepResult {
    enum class Outcome { Pass, Fail, Skip, Error };
    Outcome outcome = Outcome::Skip;
    int line = 0;
    QString source; // the step as written
    QString port;   // the step's port, when its file uses more than one; else empty
    // Pass: what was seen ("1 byte, first after 2.3 ms", a state in words); Fail and Error: why ("got 1E
    // after 2.1 ms", "COM1 (/dev/ttyS0): no such device").
    QString message;
    QString expected;       // Fail: the pattern in hex
    QString received;       // Fail: the bytes received in hex, the first differing byte in brackets
    QByteArray answers;     // status: the answers received, one byte for each request in turn
    double ms = 0;          // how long the step took
    bool signalled = false; // Error: a signal stopped the run, not a port
};

} // namespace qv::check
