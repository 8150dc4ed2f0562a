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
// PRINTER, the port of one of several network printers, picks that one; without it the line is for every
// printer.
struct ControlCommand {
    enum class Action { Set, Clear, Feed, Status, Help };

    Action action = Action::Help;
    PrinterStatus::Fault fault = PrinterStatus::Fault::PaperEnd;
    std::optional<quint16> printer;

    // A line, or nullopt with `error` set.
    [[nodiscard]] static std::optional<ControlCommand> parse(const QString& line, QString* error);
    // What help answers.
    [[nodiscard]] static QString usage();

    friend bool operator==(const ControlCommand&, const ControlCommand&) = default;
};

} // namespace qv::printer
