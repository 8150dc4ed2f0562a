/*
 * Gives each printer condition its command-line word and its prose text, and finds a condition by
 * its word. Everything goes through one constant table whose row number is the enum value, so a
 * change to the enum's order needs the same change in the table.
 */
#include "status/statuswords.h"

// std
#include <array>

namespace qv::status
{
namespace
{

struct Entry {
    const char* word;
    const char* text;
};

// In the order of the enum.
constexpr std::array<Entry, StatusWords::ConditionCount> Table = {{
    {"offline", "offline"},
    {"cover-open", "cover open"},
    {"feed-button", "feed button pressed"},
    {"paper-near-end", "paper near end"},
    {"paper-end", "paper end"},
    {"cutter-error", "cutter error"},
    {"mechanical-error", "mechanical error"},
    {"unrecoverable-error", "unrecoverable error"},
    {"auto-recoverable-error", "auto-recoverable error"},
    {"drawer-open", "drawer open"},
}};

} // namespace

QString StatusWords::word(Condition condition)
{
    return QString::fromLatin1(Table[size_t(condition)].word);
}

QString StatusWords::text(Condition condition)
{
    return QString::fromLatin1(Table[size_t(condition)].text);
}

std::optional<StatusWords::Condition> StatusWords::fromWord(QStringView word)
{
    // Compares whole words, case included; the row found is the condition, so "paper-end" in row 4
    // becomes PaperEnd.
    for (size_t i = 0; i < Table.size(); ++i)
        if (word == QLatin1String(Table[i].word))
            return static_cast<Condition>(i);
    return std::nullopt;
}

} // namespace qv::status
