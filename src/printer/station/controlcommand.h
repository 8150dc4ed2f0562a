#pragma once

// printer
#include "printer/commands/printerstatus.h"

// Qt
#include <QString>

// std
#include <optional>

namespace qv::printer
{

// One line of the control channel of a running printer:
//
//     [PRINTER] set FAULT | clear FAULT | feed | status | help
//
// PRINTER, the name or the port of one of several printers, picks that one; without it the line is for
// every printer.
struct ControlCommand {
    enum class Action { Set, Clear, Feed, Status, Help };

    Action action = Action::Help;
    PrinterStatus::Fault fault = PrinterStatus::Fault::PaperEnd;
    // As written, in lower case: a port (1 to 65535) or a name.
    std::optional<QString> printer;

    // A line, or nullopt with `error` set.
    [[nodiscard]] static std::optional<ControlCommand> parse(const QString& line, QString* error);
    // Whether `word` (in any case) is one of the commands' verbs, which no printer's name may be.
    [[nodiscard]] static bool isVerb(const QString& word);
    // What help answers.
    [[nodiscard]] static QString usage();

    friend bool operator==(const ControlCommand&, const ControlCommand&) = default;
};

} // namespace qv::printer
