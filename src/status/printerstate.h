#pragma once

// Qt
#include <QString>
#include <QStringList>

// std
#include <cstdint>
#include <optional>

namespace qv::status
{

// What a receipt printer said about itself, gathered from one or more status answers. Each answer tells
// only some facts (DLE EOT 1 says nothing about paper), so a fact is either known, and then true or false, or
// not known; a word asked about facts no answer gave is not known either. See statusdecoder.h for which bit
// of which answer sets which fact.
class PrinterState
{
public:
    enum class Fact {
        Offline,
        DrawerOpen, // drawer kick-out connector pin 3 high
        CoverOpen,
        FeedButton,   // paper being fed by the feed button
        PaperEndStop, // printing stopped by paper end
        Error,
        MechanicalError,
        CutterError,
        UnrecoverableError,
        AutoRecoverableError,
        PaperNearEnd,
        PaperEnd,
    };
    static constexpr int FactCount = 12;

    // The words a check asks about, named as a check file writes them ("ready", "cover-open", ...): the
    // conditions' words of statuswords.h, and ready, online and error, which are built on them.
    enum class Word {
        Ready,
        Online,
        Offline,
        CoverOpen,
        PaperNearEnd,
        PaperEnd,
        FeedButton,
        Error,
        CutterError,
        MechanicalError,
        UnrecoverableError,
        AutoRecoverableError,
        DrawerOpen,
    };
    static constexpr int WordCount = 13;

    [[nodiscard]] static QString wordName(Word word);
    [[nodiscard]] static std::optional<Word> wordFromName(const QString& name);
    // Every word, in the order of the enum.
    [[nodiscard]] static QStringList wordNames();

    [[nodiscard]] bool known(Fact fact) const { return (known_ >> static_cast<int>(fact)) & 1U; }
    // nullopt when no answer gave the fact.
    [[nodiscard]] std::optional<bool> fact(Fact fact) const;
    void setFact(Fact fact, bool on);

    // Whether the word holds; nullopt when the answers gathered do not tell. "ready" is on-line, cover
    // closed, paper present (not at its end) and no error; "error" is any error bit of any answer.
    [[nodiscard]] std::optional<bool> holds(Word word) const;

    // The facts of both, the other's winning where both know one.
    void merge(const PrinterState& other);

    // The state in words: "online, cover closed, paper near end". The line, the cover and the paper are
    // always named when known; everything else only when it holds ("cutter error", "drawer open"). A state
    // that knows only facts that do not hold says "no error" (or "drawer closed").
    [[nodiscard]] QString text() const;

    [[nodiscard]] bool operator==(const PrinterState& other) const = default;

private:
    std::uint32_t known_ = 0;
    std::uint32_t set_ = 0;
};

} // namespace qv::status
