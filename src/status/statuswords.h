#pragma once

// Qt
#include <QString>
#include <QStringView>

// std
#include <optional>

namespace qv::status
{

// The names of a printer's conditions, one vocabulary wherever they are said: the faults the simulated
// printer is put into (its options, its control channel, its logs), the words of a check's status step and
// of quorvane status, and the state in words. Each condition has its word, as a command line writes it
// ("mechanical-error"), and its text, as a line of prose says it ("mechanical error").
class StatusWords
{
public:
    enum class Condition {
        Offline,
        CoverOpen,
        FeedButton,
        PaperNearEnd,
        PaperEnd,
        CutterError,
        MechanicalError, // DLE EOT 3 bit 2: recovered by DLE ENQ, as a cutter error is
        UnrecoverableError,
        AutoRecoverableError,
        DrawerOpen,
    };
    static constexpr int ConditionCount = 10;

    [[nodiscard]] static QString word(Condition condition);
    [[nodiscard]] static QString text(Condition condition);
    [[nodiscard]] static std::optional<Condition> fromWord(QStringView word);
};

} // namespace qv::status
