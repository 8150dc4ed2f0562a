#pragma once

// printer
#include "printer/commands/printerstatus.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <optional>
#include <vector>

namespace qv::printer
{

// One planned change of a fault: what sets it off, which fault goes on or off, and for how long.
struct FaultEvent {
    enum class Trigger {
        Start,    // as the printer starts
        Receipts, // once `count` receipts have been printed
        Byte,     // once `count` bytes have been received, before the next one is read
        Time,     // `count` milliseconds after the printer started
    };

    Trigger trigger = Trigger::Start;
    qint64 count = 0;
    PrinterStatus::Fault fault = PrinterStatus::Fault::PaperEnd;
    bool on = true;
    // The fault goes back after this many milliseconds ("for 2s").
    std::optional<qint64> forMs;
    // As it was written, for the log.
    QString text;

    friend bool operator==(const FaultEvent&, const FaultEvent&) = default;
};

// The faults of a run, planned: from --fault (repeated) and --faults FILE. An event reads
//
//     [TRIGGER] [set|clear] FAULT [for DURATION]
//
// TRIGGER is "after N receipts", "at byte N", "after DURATION" or "at DURATION"; without one the fault is
// there from the start (and a comma list "paper-end,cover-open" sets several). DURATION is a number and a
// unit, ms, s or min, with or without a blank between ("500ms", "2 s", "1.5s"). Time is counted from the
// printer's start, bytes over every connection since then, receipts as they are written.
//
// The printer asks for the events due at every slice of bytes and every receipt, so they are looked up in
// order of their counts: a lookup costs O(log n) in the number of events, and examined() counts what the
// lookups looked at.
class FaultTimeline
{
public:
    // A timeline file is read whole at start-up: a larger one is refused rather than filling the memory.
    static constexpr qint64 MaxFileBytes = 4 * 1024 * 1024;
    // The longest duration, in units of its own ("1e9 ms" up to "1e9 min", which is still far inside
    // 64-bit milliseconds).
    static constexpr double MaxDurationUnits = 1e9;

    // One event, or nullopt with `error` set.
    [[nodiscard]] static std::optional<FaultEvent> parse(const QString& text, QString* error);
    // A duration such as "500ms" or "2 s", in milliseconds.
    [[nodiscard]] static std::optional<qint64> parseDuration(const QString& number, const QString& unit);

    // Adds what one --fault names: an event, or a comma list of faults at the start.
    bool add(const QString& text, QString* error);
    // Adds the events of a file, one a line; blank lines and lines starting with # are skipped. The error
    // names the file and the line. Only a regular file of at most MaxFileBytes is read: a FIFO nobody writes
    // or /dev/zero is refused at once.
    bool load(const QString& path, QString* error);

    // In the order they were given.
    [[nodiscard]] const std::vector<FaultEvent>& events() const { return events_; }
    [[nodiscard]] std::vector<FaultEvent> withTrigger(FaultEvent::Trigger trigger) const;
    // The events due once `count` receipts have been printed, or `count` bytes received, in the order given.
    [[nodiscard]] std::vector<FaultEvent> due(FaultEvent::Trigger trigger, qint64 count) const;
    // The first byte count beyond `received` at which an event is due.
    [[nodiscard]] std::optional<qint64> nextByte(qint64 received) const;
    // How many events the lookups have compared so far.
    [[nodiscard]] qint64 examined() const { return examined_; }

private:
    // The indices of events_ by trigger and count, equal ones in the order given; sorted at the first
    // lookup after an add, so that reading a file of events in any order costs O(n log n).
    [[nodiscard]] const std::vector<qsizetype>& ordered() const;
    // The range of ordered() with this trigger and a count in [from, to].
    [[nodiscard]] std::pair<qsizetype, qsizetype> range(FaultEvent::Trigger trigger, qint64 from,
                                                        qint64 to) const;

    std::vector<FaultEvent> events_;
    mutable std::vector<qsizetype> ordered_;
    mutable bool sorted_ = true;
    mutable qint64 examined_ = 0;
};

} // namespace qv::printer
