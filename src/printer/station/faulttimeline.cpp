/*
 * Turns fault descriptions, given singly, as a comma list or as lines of a file, into events, and
 * finds those that a moment triggers. Events stay in the order they were added; beside them lies
 * an index sorted by trigger and count, built by the first query after an addition. Queries for
 * due events and for the next byte position search that index by halves, while withTrigger reads
 * the events themselves.
 */
#include "printer/station/faulttimeline.h"

// platform
#include "platform/smallfile.h"

// Qt
#include <QRegularExpression>

// std
#include <algorithm>
#include <cmath>
#include <limits>

namespace qv::printer
{
namespace
{

using Trigger = FaultEvent::Trigger;

QString faultList()
{
    return PrinterStatus::names().join(QStringLiteral(", "));
}

// Takes whole numbers from 0 up; a missing word, a negative number or one too large for 64 bits
// gives nullopt.
std::optional<qint64> count(const QString& text)
{
    bool ok = false;
    const qint64 n = text.toLongLong(&ok);
    return ok && n >= 0 ? std::optional<qint64>(n) : std::nullopt;
}

} // namespace

// Gives whole milliseconds, rounded to the nearest: "1.5" with "s" is 1500, "0.0006" with "s" is
// 0.6 and becomes 1. The bound applies to the number as written, before its unit scales it, so the
// same limit holds for ms, seconds and minutes.
std::optional<qint64> FaultTimeline::parseDuration(const QString& number, const QString& unit)
{
    bool ok = false;
    const double value = number.toDouble(&ok);
    // "nan" and "inf" read as numbers, and NaN passes every comparison as false.
    if (!ok || !std::isfinite(value) || value < 0 || value > MaxDurationUnits)
        return std::nullopt;
    double scale = 0;
    if (unit == QLatin1String("ms"))
        scale = 1;
    else if (unit == QLatin1String("s") || unit == QLatin1String("sec") || unit == QLatin1String("seconds") ||
             unit == QLatin1String("second"))
        scale = 1000;
    else if (unit == QLatin1String("min") || unit == QLatin1String("minutes") ||
             unit == QLatin1String("minute"))
        scale = 60000;
    else
        return std::nullopt;
    return static_cast<qint64>(value * scale + 0.5);
}

// Walks the words with `i` as the next one unread: when, then set or clear, then the fault, then
// its length. "after 3s cover-open for 500ms" splits into 7 words; the time moves `i` to 3, the
// fault to 4 and the length to 7, so nothing is left over. Reading past the end gives an empty
// word, which matches no keyword, so the steps need no length checks.
std::optional<FaultEvent> FaultTimeline::parse(const QString& text, QString* error)
{
    // "500ms" reads as "500 ms", so that a number and its unit are two words either way.
    static const QRegularExpression glued(QStringLiteral("(\\d)([a-z])"));
    QString spaced = text.trimmed().toLower();
    spaced.replace(glued, QStringLiteral("\\1 \\2"));
    const QStringList words = spaced.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const auto word = [&](qsizetype i) { return words.value(i); };
    const auto fail = [&](const QString& why) {
        *error = QStringLiteral("%1: %2").arg(text.trimmed(), why);
        return std::nullopt;
    };
    FaultEvent event;
    // Keeps the letter case as typed, unlike the words that are matched.
    event.text = text.simplified();
    qsizetype i = 0;
    if (word(0) == QLatin1String("after") || word(0) == QLatin1String("at")) {
        if (word(0) == QLatin1String("at") && word(1) == QLatin1String("byte")) {
            const auto n = count(word(2));
            if (!n)
                return fail(QStringLiteral("\"at byte\" needs a number of bytes"));
            event.trigger = Trigger::Byte;
            event.count = *n;
            // Each form of the opening takes exactly three words: "at byte 100", "after 2
            // receipts", "after 3 s".
            i = 3;
        } else if (word(0) == QLatin1String("after") &&
                   (word(2) == QLatin1String("receipt") || word(2) == QLatin1String("receipts"))) {
            const auto n = count(word(1));
            if (!n)
                return fail(QStringLiteral("\"after N receipts\" needs a number"));
            event.trigger = Trigger::Receipts;
            event.count = *n;
            i = 3;
        } else {
            // What is neither a byte position nor a receipt count must be a time, and "at 3 s"
            // reads the same as "after 3 s".
            const auto ms = parseDuration(word(1), word(2));
            if (!ms)
                return fail(QStringLiteral("expected \"after N receipts\", \"at byte N\" or a time such as "
                                           "\"after 3 s\""));
            event.trigger = Trigger::Time;
            event.count = *ms;
            i = 3;
        }
    }
    if (word(i) == QLatin1String("set") || word(i) == QLatin1String("clear")) {
        event.on = word(i) == QLatin1String("set");
        ++i;
    }
    const auto fault = PrinterStatus::fromName(word(i));
    if (!fault)
        return fail(word(i).isEmpty()
                        ? QStringLiteral("no fault named (faults: %1)").arg(faultList())
                        : QStringLiteral("no such fault: %1 (faults: %2)").arg(word(i), faultList()));
    event.fault = *fault;
    ++i;
    if (word(i) == QLatin1String("for")) {
        const auto ms = parseDuration(word(i + 1), word(i + 2));
        if (!ms)
            return fail(QStringLiteral("\"for\" needs a time such as \"2s\" or \"500ms\""));
        event.forMs = *ms;
        i += 3;
    }
    // A word left over refuses the whole text, so a misspelt "for" is reported and not dropped.
    if (i < words.size())
        return fail(QStringLiteral("unexpected \"%1\"").arg(word(i)));
    return event;
}

bool FaultTimeline::add(const QString& text, QString* error)
{
    // The start faults as a list, as --fault always took them.
    if (text.contains(QLatin1Char(','))) {
        // Each part is a bare fault name here: a trigger or a "for" cannot be combined with a
        // comma list.
        for (const QString& name : text.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
            const auto fault = PrinterStatus::fromName(name.trimmed());
            if (!fault) {
                *error = QStringLiteral("no such fault: %1 (faults: %2)").arg(name.trimmed(), faultList());
                return false;
            }
            FaultEvent event;
            event.fault = *fault;
            event.text = name.trimmed();
            events_.push_back(event);
        }
        sorted_ = false;
        return true;
    }
    const auto event = parse(text, error);
    if (!event)
        return false;
    events_.push_back(*event);
    // The index no longer covers every event; the next query rebuilds it.
    sorted_ = false;
    return true;
}

bool FaultTimeline::load(const QString& path, QString* error)
{
    QString why;
    const std::optional<QByteArray> content = SmallFile::read(path, MaxFileBytes, &why);
    if (!content) {
        *error = QStringLiteral("cannot read %1: %2")
                     .arg(path, why.isEmpty() ? QStringLiteral("no such file") : why);
        return false;
    }
    // Blank lines and comment lines stay in the list, so that `n + 1` in a message is the line's
    // number in the file. Trimming also takes off the carriage return of a CRLF ending.
    const QStringList lines = QString::fromUtf8(*content).split(QLatin1Char('\n'));
    for (qsizetype n = 0; n < lines.size(); ++n) {
        const QString line = lines[n].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString why;
        if (!add(line, &why)) {
            *error = QStringLiteral("%1:%2: %3").arg(path).arg(n + 1).arg(why);
            return false;
        }
    }
    return true;
}

// In the order the events were added, not by count.
std::vector<FaultEvent> FaultTimeline::withTrigger(Trigger trigger) const
{
    std::vector<FaultEvent> out;
    for (const FaultEvent& event : events_)
        if (event.trigger == trigger)
            out.push_back(event);
    return out;
}

// Sorts positions into events_ and leaves the events in place. The sort is stable, so events with
// the same trigger and count keep the order they were added in, and due returns them that way.
// Though const, it rewrites the cached index when that is stale.
const std::vector<qsizetype>& FaultTimeline::ordered() const
{
    if (!sorted_) {
        ordered_.resize(events_.size());
        for (size_t i = 0; i < events_.size(); ++i)
            ordered_[i] = static_cast<qsizetype>(i);
        std::stable_sort(ordered_.begin(), ordered_.end(), [this](qsizetype a, qsizetype b) {
            const FaultEvent& x = events_[size_t(a)];
            const FaultEvent& y = events_[size_t(b)];
            return std::pair(x.trigger, x.count) < std::pair(y.trigger, y.count);
        });
        sorted_ = true;
    }
    return ordered_;
}

// Returns positions in ordered_, the first included and the last not, for counts `from` to `to`,
// both included; equal positions mean no event. With byte events at 100, 200, 200 and 500 and no
// others, 200 to 200 gives {1, 3}. `examined_` goes up with each event key the two searches read.
std::pair<qsizetype, qsizetype> FaultTimeline::range(Trigger trigger, qint64 from, qint64 to) const
{
    const std::vector<qsizetype>& order = ordered();
    const auto key = [this](qsizetype i) {
        ++examined_;
        return std::pair(events_[size_t(i)].trigger, events_[size_t(i)].count);
    };
    const auto first = std::partition_point(order.begin(), order.end(),
                                            [&](qsizetype i) { return key(i) < std::pair(trigger, from); });
    const auto last = std::partition_point(first, order.end(),
                                           [&](qsizetype i) { return key(i) <= std::pair(trigger, to); });
    return {first - order.begin(), last - order.begin()};
}

// Matches the exact count, not those already passed: an event at byte 200 is found by asking for
// 200, not for 201.
std::vector<FaultEvent> FaultTimeline::due(Trigger trigger, qint64 count) const
{
    std::vector<FaultEvent> out;
    const auto [first, last] = range(trigger, count, count);
    // range has just brought ordered_ up to date, so it can be read directly.
    for (qsizetype i = first; i < last; ++i)
        out.push_back(events_[size_t(ordered_[size_t(i)])]);
    return out;
}

std::optional<qint64> FaultTimeline::nextByte(qint64 received) const
{
    // No position lies beyond the largest one, and `received + 1` would overflow.
    if (received == std::numeric_limits<qint64>::max())
        return std::nullopt;
    // Strictly after `received`: with events at 100 and 200, 100 gives 200, and 200 gives nullopt.
    const auto [first, last] = range(Trigger::Byte, received + 1, std::numeric_limits<qint64>::max());
    if (first == last)
        return std::nullopt;
    return events_[size_t(ordered_[size_t(first)])].count;
}

} // namespace qv::printer
