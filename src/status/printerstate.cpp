/*
 * Keeps what is known about a printer as two bit masks, known_ for the facts that have been
 * answered and set_ for those that are on, and derives words and a readable line from them.
 * setFact and merge fill the masks; fact reads one bit, and holds and text build on fact. An
 * unanswered fact stays distinct from one that is off: it comes back as an empty optional, and
 * callers must not take that for false. Names come from StatusWords where a word has a single
 * condition, and from here otherwise.
 */
#include "status/printerstate.h"

// status
#include "status/statuswords.h"

// std
#include <array>

namespace qv::status
{
namespace
{

using Fact = PrinterState::Fact;
using Word = PrinterState::Word;

using Condition = StatusWords::Condition;

// The word's condition; none for the words built on several.
std::optional<Condition> conditionOf(Word word)
{
    // There is no default, so a compiler that checks switches can report a Word added without a
    // case. The return after the switch serves only values outside the enumeration.
    switch (word) {
    case Word::Ready:
    case Word::Online:
    case Word::Error:
        return std::nullopt;
    case Word::Offline:
        return Condition::Offline;
    case Word::CoverOpen:
        return Condition::CoverOpen;
    case Word::PaperNearEnd:
        return Condition::PaperNearEnd;
    case Word::PaperEnd:
        return Condition::PaperEnd;
    case Word::FeedButton:
        return Condition::FeedButton;
    case Word::CutterError:
        return Condition::CutterError;
    case Word::MechanicalError:
        return Condition::MechanicalError;
    case Word::UnrecoverableError:
        return Condition::UnrecoverableError;
    case Word::AutoRecoverableError:
        return Condition::AutoRecoverableError;
    case Word::DrawerOpen:
        return Condition::DrawerOpen;
    }
    return std::nullopt;
}

// The facts behind Word::Error. A paper-end stop is not among them, so it alone does not make the
// printer count as being in error.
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
    if (const auto condition = conditionOf(word))
        return StatusWords::word(*condition);
    // Only Ready, Online and Error have no condition and get this far, so default stands for
    // Error. Another word without a condition would also be named "error" unless it gets a case.
    switch (word) {
    case Word::Ready:
        return QStringLiteral("ready");
    case Word::Online:
        return QStringLiteral("online");
    default:
        return QStringLiteral("error");
    }
}

std::optional<Word> PrinterState::wordFromName(const QString& name)
{
    // Relies on the Word values running from 0 to WordCount - 1 without gaps. The comparison is
    // exact, including case.
    for (int i = 0; i < WordCount; ++i)
        if (name == wordName(static_cast<Word>(i)))
            return static_cast<Word>(i);
    return std::nullopt;
}

QStringList PrinterState::wordNames()
{
    QStringList list;
    for (int i = 0; i < WordCount; ++i)
        list << wordName(static_cast<Word>(i));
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
    // The fact's number is its bit position, so it must stay below 32. For number 2 the bit is 4:
    // known_ gains it, and set_ gains or loses it.
    const std::uint32_t bit = 1U << static_cast<int>(fact);
    known_ |= bit;
    set_ = on ? set_ | bit : set_ & ~bit;
}

void PrinterState::merge(const PrinterState& other)
{
    // The other state wins wherever it has an answer; elsewhere this one is kept. With set_ 0011,
    // other.known_ 0110 and other.set_ 0100, the result is 0001 | 0100 = 0101: bit 1 was on and is
    // now off.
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
        // All four answers are needed, so a printer known to be offline still gives no answer here
        // while, say, the cover is unknown. Paper near end does not count against ready.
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
        // Starts without a value and gets one from the first known fact. Only the cutter error
        // known and off gives false; a mechanical error that is on as well gives true.
        for (Fact f : ErrorFacts)
            if (const auto on = fact(f))
                any = any.value_or(false) || *on;
        return any;
    }
    case Word::CutterError:
        return fact(Fact::CutterError);
    case Word::MechanicalError:
        return fact(Fact::MechanicalError);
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
        parts << (*offline ? StatusWords::text(Condition::Offline) : QStringLiteral("online"));
    if (const auto cover = fact(Fact::CoverOpen))
        parts << (*cover ? StatusWords::text(Condition::CoverOpen) : QStringLiteral("cover closed"));
    // One entry covers both paper facts: the end outranks the near end, and "paper present" needs
    // at least one answer and neither of them on.
    const auto nearEnd = fact(Fact::PaperNearEnd);
    const auto end = fact(Fact::PaperEnd);
    if (end && *end)
        parts << StatusWords::text(Condition::PaperEnd);
    else if (nearEnd && *nearEnd)
        parts << StatusWords::text(Condition::PaperNearEnd);
    else if (end || nearEnd)
        parts << QStringLiteral("paper present");

    const std::array<std::pair<Fact, QString>, 8> conditions = {{
        {Fact::FeedButton, StatusWords::text(Condition::FeedButton)},
        {Fact::PaperEndStop, QStringLiteral("stopped by paper end")},
        {Fact::Error, QStringLiteral("error")},
        {Fact::MechanicalError, StatusWords::text(Condition::MechanicalError)},
        {Fact::CutterError, StatusWords::text(Condition::CutterError)},
        {Fact::UnrecoverableError, StatusWords::text(Condition::UnrecoverableError)},
        {Fact::AutoRecoverableError, StatusWords::text(Condition::AutoRecoverableError)},
        {Fact::DrawerOpen, StatusWords::text(Condition::DrawerOpen)},
    }};
    // Here an unknown fact and one that is off are both left out; only what is on is worth a part.
    for (const auto& [f, words] : conditions)
        if (fact(f).value_or(false))
            parts << words;

    // Reached only when offline, cover and both paper facts are unknown, since each of them adds a
    // part once known. The one phrase then names the kind of answer received, errors first. With
    // nothing known the text stays empty.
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
