#pragma once

// Qt
#include <QByteArrayView>
#include <QString>

// std
#include <span>

namespace qv::printer
{

// A single-byte character code table that ESC t selects: bytes below 0x80 are ASCII, the upper half is the
// table's (as iconv reads it; generated into commands/codetables.inc by generate-tables.py). A byte the
// table leaves undefined reads as U+FFFD.
struct CodeTable {
    int number;            // ESC t n
    const char* name;      // "PC437", "WPC1252", ...
    const char16_t* upper; // the characters of 0x80 to 0xFF, 128 of them

    // The table ESC t n selects, or nothing when the printer has no such table.
    [[nodiscard]] static const CodeTable* find(int number);
    // PC437, the table at power-on and the one an unknown n leaves in place.
    [[nodiscard]] static const CodeTable& standard();
    [[nodiscard]] static std::span<const CodeTable> all();

    [[nodiscard]] QString decode(QByteArrayView bytes) const;
};

} // namespace qv::printer
