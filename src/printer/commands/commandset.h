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
    using Sibling = const CommandSet& (*)();
    struct Links {
        // Text is read between commands; false for a mode where every byte is a command.
        bool text = true;
        // The language of the other printers: bytes this set does not know but the other does are named
        // by the other's name for them, so that a job sent to the wrong printer says so.
        Sibling other = nullptr;
        // The set a RasterMode command switches to (and back from).
        Sibling mode = nullptr;
        // The set these rows add to (a printer that speaks it with commands of its own): bytes that start
        // none of these rows are read by it.
        Sibling base = nullptr;
    };

    // `escapes`: the first bytes of two-byte commands, so that an unknown one is skipped as a pair.
    constexpr CommandSet(const char* name, std::span<const CommandRow> rows, std::string_view escapes,
                         Links links)
        : name_(name), rows_(rows), escapes_(escapes), links_(links)
    {
    }

    // The ESC/POS commands.
    [[nodiscard]] static const CommandSet& escPos();
    // Star Line Mode and StarPRNT, and their raster mode.
    [[nodiscard]] static const CommandSet& star();
    [[nodiscard]] static const CommandSet& starRaster();
    // "escpos" or "star": the sets a printer may speak; null for another name.
    [[nodiscard]] static const CommandSet* byName(const QString& name);
    // ESC/POS and the QR code of the printers sold as its clones (GS Z n, ESC Z m n k dL dH d1...dk).
    [[nodiscard]] static const CommandSet& escPosGeneric();

    // The command the bytes received so far start with, or how many bytes it needs. `bytes` starts with a
    // control byte (below 0x20), or any byte in a set without text. The row with the longest prefix the
    // bytes start with decodes them.
    [[nodiscard]] CommandStep parse(const QByteArray& bytes) const;
    // The commands, one a line: selecting bytes, form, length, and what it does.
    [[nodiscard]] QStringList list() const;
    [[nodiscard]] const char* name() const { return name_; }
    [[nodiscard]] bool text() const { return links_.text; }
    // The set a RasterMode command switches to, or null.
    [[nodiscard]] const CommandSet* mode() const { return links_.mode ? &links_.mode() : nullptr; }

private:
    [[nodiscard]] CommandStep parseOwn(const QByteArray& bytes) const;
    [[nodiscard]] CommandStep nameForeign(const QByteArray& bytes, CommandStep own) const;

    const char* name_;
    std::span<const CommandRow> rows_;
    std::string_view escapes_;
    Links links_;
};

} // namespace qv::printer
