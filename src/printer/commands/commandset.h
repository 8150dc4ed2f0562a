#pragma once

// printer
#include "printer/commands/commandrow.h"

// Qt
#include <QByteArray>
#include <QStringList>

// std
#include <span>
#include <string_view>

namespace qv::printer
{

// A printer's command language as one table of rows. The same table drives the decoder and lists what is
// supported (`--list-commands`); a second language is a second table, decoded by the same code.
class CommandSet
{
public:
    // `escapes`: the first bytes of two-byte commands, so that an unknown one is skipped as a pair.
    constexpr CommandSet(const char* name, std::span<const CommandRow> rows, std::string_view escapes)
        : name_(name), rows_(rows), escapes_(escapes)
    {
    }

    // The ESC/POS commands.
    [[nodiscard]] static const CommandSet& escPos();

    // The command the bytes received so far start with, or how many bytes it needs. `bytes` starts with a
    // control byte (below 0x20). The row with the longest prefix the bytes start with decodes them.
    [[nodiscard]] CommandStep parse(const QByteArray& bytes) const;
    // The commands, one a line: selecting bytes, form, length, and what it does.
    [[nodiscard]] QStringList list() const;
    [[nodiscard]] const char* name() const { return name_; }

private:
    const char* name_;
    std::span<const CommandRow> rows_;
    std::string_view escapes_;
};

} // namespace qv::printer
