#pragma once

// check
#include "check/checkdevice.h"
#include "check/checkfile.h"
#include "check/fileresult.h"
#include "check/keptlines.h"

// Qt
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// std
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <vector>

namespace qv::check
{

// Runs the steps of one check file against its ports, on the event loop of a QCoreApplication (no window):
// each port opens at its first step and stays open to the end of the file, received bytes wait in the
// port's backlog until an expect or a status matches them, and each checking step ends as soon as its
// verdict is known (a match, a byte that cannot match) or its time is up.
//
// A failed check ends the file unless keepGoing; its later checks are skipped. A port that cannot be
// opened, written or read ends the file in any case, at whatever moment it fails: the step running then
// (a wait or a send as well as a check, and the last step too) ends in error. A failed expect takes the bytes
// it reports from the backlog, so that a later step (with keepGoing) starts after them.
class CheckRunner : public QObject
{
    Q_OBJECT
public:
    using DeviceMaker = std::function<std::unique_ptr<CheckDevice>(const QString& portName)>;

    CheckRunner(DeviceMaker makeDevice, bool keepGoing);
    ~CheckRunner() override;

    // Called as each checking step ends, before the next one starts.
    void setReport(std::function<void(const StepResult&)> report) { report_ = std::move(report); }

    [[nodiscard]] FileResult run(const CheckFile& file);
    // The run was stopped by a signal: the step running ends in error, the rest of the file is skipped.
    void interrupt(int signalNumber) { interrupted_ = signalNumber; }
    // The file's checks, all skipped, for a file the run never reached.
    [[nodiscard]] static FileResult skipped(const CheckFile& file);

private:
    struct Port;
    // The step's port, opened first when the step is its first use (broken_ names it when that failed).
    [[nodiscard]] Port* portFor(const CheckStep& step);
    // The port failed: it is done with, and the running step ends in error.
    void fail(Port& port);
    // Runs one step; the checking steps give their result.
    [[nodiscard]] std::optional<StepResult> perform(Port& port, const CheckStep& step);
    void takeBytes(Port& port);
    // Runs the event loop until done() or the deadline (on the runner's clock, in ns); false at the deadline.
    bool waitUntil(qint64 deadlineNs, const std::function<bool()>& done);
    void wait(qint64 ms);

    // "after 2.3 ms" from the step's start, or "already waiting".
    [[nodiscard]] static QString after(qint64 atNs, qint64 startNs);
    // The received bytes of a report: all of them when few, else the first, the last and how many; the
    // byte at mark of the first in brackets.
    [[nodiscard]] static QString received(QByteArrayView first, QByteArrayView last, qint64 total,
                                          qsizetype mark = -1);
    [[nodiscard]] StepResult expect(Port& port, const CheckStep& step);
    [[nodiscard]] StepResult expectNothing(Port& port, const CheckStep& step);
    [[nodiscard]] StepResult status(Port& port, const CheckStep& step);
    void logTraffic(const QString& port, const QString& text);
    // A port failed during the step: the step ends in error, with the reason of the port that failed.
    [[nodiscard]] StepResult portError(const CheckStep& step) const;

    DeviceMaker makeDevice_;
    bool keepGoing_;
    std::function<void(const StepResult&)> report_;
    std::map<QString, std::unique_ptr<Port>> ports_;
    std::vector<QString> openOrder_;
    Port* broken_ = nullptr;                         // the port of this file that failed first
    int interrupted_ = 0;                            // the signal that stopped the run
    const std::function<bool()>* waiting_ = nullptr; // what the step that waits asks after each take
    QElapsedTimer clock_;
    QTimer wake_;
    KeptLines traffic_;
};

} // namespace qv::check
