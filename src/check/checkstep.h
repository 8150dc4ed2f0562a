#pragma once

// check
#include "check/pattern.h"

// status
#include "status/printerstate.h"

// Qt
#include <QByteArray>
#include <QString>

// std
#include <optional>
#include <vector>

namespace qv::check
{

// One step of a check file, as the reader understood it. The port a step acts on is already resolved (the
// last port step before it, COM1 at first).
struct CheckStep {
    enum class Kind { Settings, Flow, Send, Expect, ExpectNothing, Wait, Status };
    // A status word and whether it must hold (WORD) or must not (!WORD).
    struct WordTest {
        status::PrinterState::Word word = status::PrinterState::Word::Ready;
        bool holds = true;
        friend bool operator==(const WordTest&, const WordTest&) = default;
    };

    Kind kind = Kind::Wait;
    int line = 0;
    QString source; // the step as written, without its comment: "expect 12 within 500"
    QString port;   // "COM1", "COM2" or "LPT1"

    QString settings;    // Settings: the Settings text
    int handshaking = 0; // Flow: 0 none, 1 XON/XOFF, 2 RTS/CTS, as the serial component numbers them
    QByteArray bytes;    // Send: the bytes, as Printing writes them
    std::optional<Pattern> pattern; // Expect
    qint64 ms = 0;                  // Expect, ExpectNothing, Status: the time limit; Wait: the time
    std::vector<WordTest> words;    // Status
    bool star = false;              // Status: asked in Star's commands (ESC ACK SOH), not ESC/POS

    // Expect, ExpectNothing and Status: the steps that pass or fail and are counted.
    [[nodiscard]] bool checks() const
    {
        return kind == Kind::Expect || kind == Kind::ExpectNothing || kind == Kind::Status;
    }
};

} // namespace qv::check
