#pragma once

// printer
#include "printer/paper/receipt.h"
#include "printer/paper/receiptprinter.h"
#include "printer/station/controlcommand.h"
#include "printer/station/faultholds.h"
#include "printer/station/faulttimeline.h"

// Qt
#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// std
#include <map>

namespace qv::printer
{

class PrinterLine;

// Runs the simulated printer on a line: feeds it what arrives, sends its answers back, and ends a
// receipt after a pause of IdleMs without bytes, or when the sender goes away. Bytes are fed in slices of
// at most Slice bytes, so that a planned fault "at byte N" comes exactly after byte N and a printer that
// has become full stops taking bytes within a slice; the line is then not read until it prints again.
class PrinterHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int IdleMs = 2000;
    static constexpr qsizetype Slice = 1024;

    explicit PrinterHost(PrinterLine& line, QObject* parent = nullptr);

    [[nodiscard]] ReceiptPrinter& printer() { return printer_; }
    [[nodiscard]] PrinterLine& line() { return line_; }
    // The fault panel and the control channel: sets or clears a fault and sends what the printer answers to
    // it. The timeline's windows open later compose with this state as with one the start set.
    void setFault(ReceiptPrinter::Fault fault, bool on, const QString& cause = QString());
    // The planned faults: those of the start (and "after 0 receipts") at once, the others when they come
    // due. Timed events come by a precise timer on the printer's clock, so they are never early and late
    // only by what the machine's load delays.
    void setTimeline(const FaultTimeline& timeline);
    // One line of the control channel; returns the answer for its client.
    QString control(const ControlCommand& command);
    // Before exiting: reads what is still waiting on the line, then ends the receipt in progress. Nothing
    // that arrives after it is taken: a job cut off mid-command ends there, its rest never read as text.
    void shutDown();
    // Bytes or commands wait: read off the line and not taken by a full printer, or held behind a fault.
    [[nodiscard]] bool holding() const
    {
        return pendingFrom_ < pending_.size() || printer_.heldCommands() > 0;
    }
    // The timeline has a timed event or the end of a window still to come, which may release what is held.
    [[nodiscard]] bool timelinePending() const { return !timed_.empty(); }

    // What the line brought so far, for the web page's counters.
    [[nodiscard]] qint64 bytesReceived() const { return received_; }
    // "3.002 s": the time since the printer started, for the log.
    [[nodiscard]] QString clock() const;

signals:
    // New log lines and paper (the current receipt's paper is printer().currentPaper()).
    void printed(const QStringList& newLogLines);
    void receiptFinished(const qv::printer::Receipt& receipt);
    // The log of a job that printed nothing (a status request alone): it is no receipt.
    void unprinted(const QStringList& log);
    // The faults may have changed (a DLE ENQ recovers from errors) or commands were held or released.
    void statusChanged();

private:
    void take(const QByteArray& bytes);
    void feed();
    void endJob();
    void finishJob();
    void publish();
    void change(ReceiptPrinter::Fault fault, bool on, const QString& cause);
    // An event comes due, or the window of one ends (`ending`): the fault changes when what holds it does.
    void apply(const FaultEvent& event, bool ending = false);
    void applyDueEvents();
    void afterChange();
    void schedule(qint64 atMs, const FaultEvent& event, bool ending);
    void armTimed();
    void runTimed();

    PrinterLine& line_;
    ReceiptPrinter printer_;
    QTimer idle_;
    QElapsedTimer clock_;
    FaultTimeline timeline_;
    FaultHolds holds_;
    // Timed events and the ends of windows, by their time in milliseconds since the start; one timer waits
    // for the first.
    struct Timed {
        FaultEvent event;
        bool ending = false;
    };
    std::multimap<qint64, Timed> timed_;
    QTimer timedTimer_;
    QByteArray pending_; // read off the line, not yet taken by a full printer
    qsizetype pendingFrom_ = 0;
    qint64 received_ = 0;
    int receiptsSeen_ = 0;
    // Who sent the receipt in progress and when its first byte came; -1 between receipts.
    QString client_;
    qint64 receiptStartMs_ = -1;
    std::vector<FaultEvent> due_;
    bool reading_ = true;
    bool feeding_ = false;
    bool jobEnded_ = false; // the sender went away while its last bytes waited in pending_
    bool off_ = false;      // shut down: nothing more is taken
};

} // namespace qv::printer
