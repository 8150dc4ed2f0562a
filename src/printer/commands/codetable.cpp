/*
 * Looks up code tables in a list fixed at compile time and decodes bytes through them, one
 * character per byte.
 */
#include "printer/commands/codetable.h"

// std
#include <algorithm>

namespace qv::printer
{
namespace
{

constexpr CodeTable Tables[] = {
#include "printer/commands/codetables.inc"
};

} // namespace

const CodeTable* CodeTable::find(int number)
{
    const auto it = std::find_if(std::begin(Tables), std::end(Tables),
                                 [number](const CodeTable& table) { return table.number == number; });
    return it == std::end(Tables) ? nullptr : it;
}

const CodeTable& CodeTable::standard()
{
    // The first generated entry is the default, so the order of the list matters.
    return Tables[0];
}

std::span<const CodeTable> CodeTable::all()
{
    return Tables;
}

QString CodeTable::decode(QByteArrayView bytes) const
{
    QString text;
    text.reserve(bytes.size());
    for (char c : bytes) {
        const auto b = static_cast<unsigned char>(c);
        // 0x80 reads upper[0] and 0xFF reads upper[127].
        text += b < 0x80 ? QChar(b) : QChar(upper[b - 0x80]);
    }
    return text;
}

} // namespace qv::printer
