/*
 * Keeps what is known about a printer as two bit masks, one for which facts are known and one for
 * their values, so that each question has three outcomes: true, false or not told. Facts enter
 * through setFact, and merge joins the states of several answers into one. holds and text both
 * read through fact and change nothing, so they can be asked at any point while answers are still
 * being gathered. Words that no single bit gives, such as ready, are worked out on each call and
 * not stored.
 */
#include "status/printerstate.h"

// std
#include <array>

namespace qv::status
{
namespace
{

using Fact = PrinterState::Fact;
using Word = PrinterState::Word;

// Indexed by the value of Word, so the order here must follow the enum. The size comes from
// WordCount, so a name left out would still compile and leave a null pointer at the end.
constexpr std::array<const char*, PrinterState::WordCount> WordNames = {
    "ready",       "online", "offline",      "cover-open",          "paper-near-end",         "paper-end",
    "feed-button", "error",  "cutter-error", "unrecoverable-error", "auto-recoverable-error", "drawer-open"};

// Error is the summary bit of the off-line cause answer and the other four are separate causes, so
// either kind of answer is enough to settle Word::Error.
constexpr std::array<Fact, 5> ErrorFacts = {Fact::Error, Fact::MechanicalError, Fact::CutterError,
                                            Fact::UnrecoverableError, Fact::AutoRecoverableError};

std::optional<bool> negated(std::optional<bool> value)
{
    if (!value)
        return std::nullopt;
    return !*value;
}

} // namespace

QString PrinterState::wordName(Word word)
{
    return QString::fromLatin1(WordNames[static_cast<size_t>(word)]);
}

// The match is exact and case-sensitive: "Ready" gives nullopt.
std::optional<Word> PrinterState::wordFromName(const QString& name)
{
    for (size_t i = 0; i < WordNames.size(); ++i)
        if (name == QLatin1String(WordNames[i]))
            return static_cast<Word>(i);
    return std::nullopt;
}

QStringList PrinterState::wordNames()
{
    QStringList list;
    for (const char* name : WordNames)
        list << QString::fromLatin1(name);
    return list;
}

std::optional<bool> PrinterState::fact(Fact fact) const
{
    if (!known(fact))
        return std::nullopt;
    return ((set_ >> static_cast<int>(fact)) & 1U) != 0;
}

void PrinterState::setFact(Fact fact, bool on)
{
    const std::uint32_t bit = 1U << static_cast<int>(fact);
    // A fact set to false is marked known as well. A bit in set_ is never on while its bit in
    // known_ is off, which lets the defaulted comparison work on the raw masks.
    known_ |= bit;
    set_ = on ? set_ | bit : set_ & ~bit;
}

void PrinterState::merge(const PrinterState& other)
{
    // With known 011 and set 001 here, and known 010 and set 010 in the other, the result is set
    // 011: the other decides its own bit and leaves the rest.
    set_ = (set_ & ~other.known_) | (other.set_ & other.known_);
    known_ |= other.known_;
}

std::optional<bool> PrinterState::holds(Word word) const
{
    switch (word) {
    case Word::Ready: {
        const auto offline = fact(Fact::Offline);
        const auto cover = fact(Fact::CoverOpen);
        const auto paperEnd = fact(Fact::PaperEnd);
        const auto error = holds(Word::Error);
        // One missing fact leaves the word open, even when another already rules it out: a lone
        // offline answer gives nullopt, not false.
        if (!offline || !cover || !paperEnd || !error)
            return std::nullopt;
        return !*offline && !*cover && !*paperEnd && !*error;
    }
    case Word::Online:
        return negated(fact(Fact::Offline));
    case Word::Offline:
        return fact(Fact::Offline);
    case Word::CoverOpen:
        return fact(Fact::CoverOpen);
    case Word::PaperNearEnd:
        return fact(Fact::PaperNearEnd);
    case Word::PaperEnd:
        return fact(Fact::PaperEnd);
    case Word::FeedButton:
        return fact(Fact::FeedButton);
    case Word::Error: {
        // Any error bit says so; no answer about errors leaves it open.
        std::optional<bool> any;
        for (Fact f : ErrorFacts)
            if (const auto on = fact(f))
                any = any.value_or(false) || *on;
        return any;
    }
    case Word::CutterError:
        return fact(Fact::CutterError);
    case Word::UnrecoverableError:
        return fact(Fact::UnrecoverableError);
    case Word::AutoRecoverableError:
        return fact(Fact::AutoRecoverableError);
    case Word::DrawerOpen:
        return fact(Fact::DrawerOpen);
    }
    return std::nullopt;
}

QString PrinterState::text() const
{
    QStringList parts;
    if (const auto offline = fact(Fact::Offline))
        parts << (*offline ? QStringLiteral("offline") : QStringLiteral("online"));
    if (const auto cover = fact(Fact::CoverOpen))
        parts << (*cover ? QStringLiteral("cover open") : QStringLiteral("cover closed"));
    const auto nearEnd = fact(Fact::PaperNearEnd);
    const auto end = fact(Fact::PaperEnd);
    // The end sensor outranks the near-end one. "paper present" needs at least one of the two
    // known and neither of them true.
    if (end && *end)
        parts << QStringLiteral("paper end");
    else if (nearEnd && *nearEnd)
        parts << QStringLiteral("paper near end");
    else if (end || nearEnd)
        parts << QStringLiteral("paper present");

    const std::array<std::pair<Fact, const char*>, 8> conditions = {{
        {Fact::FeedButton, "feed button pressed"},
        {Fact::PaperEndStop, "stopped by paper end"},
        {Fact::Error, "error"},
        {Fact::MechanicalError, "mechanical error"},
        {Fact::CutterError, "cutter error"},
        {Fact::UnrecoverableError, "unrecoverable error"},
        {Fact::AutoRecoverableError, "auto-recoverable error"},
        {Fact::DrawerOpen, "drawer open"},
    }};
    for (const auto& [f, words] : conditions)
        if (fact(f).value_or(false))
            parts << QString::fromLatin1(words);

    // Reached with nothing to name, for instance an error cause answer of 0x12. A state with no
    // known facts passes all three checks and gives an empty string.
    if (parts.isEmpty()) {
        if (holds(Word::Error).has_value())
            return QStringLiteral("no error");
        if (known(Fact::DrawerOpen))
            return QStringLiteral("drawer closed");
        if (known(Fact::FeedButton) || known(Fact::PaperEndStop))
            return QStringLiteral("no condition");
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace qv::status
