#pragma once

// Qt
#include <QString>
#include <QStringView>

// std
#include <optional>

namespace qv::check
{

// The times of a check file: a number of milliseconds, bare or with "ms", or of seconds with "s" ("500",
// "500ms", "2s", "1.5s"). At most a day: a longer wait is a typing mistake, not a test.
class TimeText
{
public:
    static constexpr qint64 kLongestMs = 24LL * 60 * 60 * 1000;

    // The milliseconds, or nullopt with the reason in error.
    [[nodiscard]] static std::optional<qint64> parse(QStringView text, QString* error);
    // A measured time for a result line: "2.3 ms", "1250.0 ms".
    [[nodiscard]] static QString formatMs(double ms);
};

} // namespace qv::check
