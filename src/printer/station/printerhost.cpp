#include "printer/station/printerhost.h"

// printer
#include "printer/lines/printerline.h"

namespace qv::printer
{

PrinterHost::PrinterHost(PrinterLine& line, QObject* parent)
    : QObject(parent), line_(line), printer_(line.canAnswer())
{
    clock_.start();
    timedTimer_.setSingleShot(true);
    timedTimer_.setTimerType(Qt::PreciseTimer);
    connect(&timedTimer_, &QTimer::timeout, this, &PrinterHost::runTimed);
    idle_.setSingleShot(true);
    idle_.setInterval(IdleMs);
    connect(&line_, &PrinterLine::received, this, &PrinterHost::take);
    connect(&line_, &PrinterLine::ended, this, &PrinterHost::endJob);
    connect(&line_, &PrinterLine::note, this, [this](const QString& text) {
        printer_.note(text);
        publish();
    });
    connect(&idle_, &QTimer::timeout, this, [this] {
        printer_.endReceipt();
        publish();
        applyDueEvents();
    });
    // Each receipt leaves as soon as it ends: a read of many receipts never holds them all.
    printer_.setReceiptReady([this] { publish(); });
}

QString PrinterHost::clock() const
{
    return QStringLiteral("%1 s").arg(static_cast<double>(clock_.elapsed()) / 1000.0, 0, 'f', 3);
}

void PrinterHost::take(const QByteArray& bytes)
{
    if (off_)
        return;
    if (receiptStartMs_ < 0) {
        receiptStartMs_ = clock_.elapsed();
        client_ = line_.client();
    }
    if (pendingFrom_ == pending_.size()) {
        pending_ = bytes;
        pendingFrom_ = 0;
    } else {
        pending_ = pending_.mid(pendingFrom_) + bytes;
        pendingFrom_ = 0;
    }
    feed();
}

void PrinterHost::feed()
{
    if (off_)
        return;
    if (feeding_)
        return;
    feeding_ = true;
    bool fed = false;
    while (pendingFrom_ < pending_.size() && !printer_.full()) {
        qsizetype n = std::min(Slice, pending_.size() - pendingFrom_);
        if (const auto next = timeline_.nextByte(received_))
            n = std::min<qsizetype>(n, *next - received_);
        const QByteArray answer = printer_.receive(QByteArrayView(pending_).sliced(pendingFrom_, n));
        pendingFrom_ += n;
        received_ += n;
        fed = true;
        if (!answer.isEmpty())
            line_.write(answer);
        for (const FaultEvent& event : timeline_.due(FaultEvent::Trigger::Byte, received_))
            due_.push_back(event);
        applyDueEvents();
    }
    if (pendingFrom_ == pending_.size()) {
        pending_.clear();
        pendingFrom_ = 0;
    }
    const bool full = printer_.full();
    if (full == reading_) {
        reading_ = !full;
        printer_.note(full ? QStringLiteral("[printer full at %1: %2 KiB of commands held while printing is "
                                            "stopped; the line is not read until it prints again]")
                                 .arg(clock())
                                 .arg(printer_.heldBytes() / 1024)
                           : QStringLiteral("[reading the line again at %1]").arg(clock()));
    }
    feeding_ = false;
    if (reading_ && jobEnded_ && pending_.isEmpty())
        finishJob();
    line_.setReading(reading_);
    if (fed)
        idle_.start();
    publish();
}

void PrinterHost::endJob()
{
    // The last bytes of the job may still wait for a full printer: the job ends once they are taken.
    jobEnded_ = true;
    if (pending_.isEmpty())
        finishJob();
}

void PrinterHost::finishJob()
{
    jobEnded_ = false;
    idle_.stop();
    printer_.finish();
    publish();
    applyDueEvents();
}

void PrinterHost::setFault(ReceiptPrinter::Fault fault, bool on, const QString& cause)
{
    holds_.set(fault, on);
    change(fault, on, cause);
}

void PrinterHost::change(ReceiptPrinter::Fault fault, bool on, const QString& cause)
{
    const QByteArray answer = printer_.setFault(fault, on, cause);
    if (!answer.isEmpty())
        line_.write(answer);
    // What was held and is printed now ends as any receipt does, after a pause.
    idle_.start();
    afterChange();
}

void PrinterHost::afterChange()
{
    publish();
    applyDueEvents();
    // Printing again: what waited for room is taken, then the line is read again.
    if (!reading_ && !printer_.full())
        feed();
}

void PrinterHost::setTimeline(const FaultTimeline& timeline)
{
    timeline_ = timeline;
    for (const FaultEvent& event : timeline_.events()) {
        if (event.trigger == FaultEvent::Trigger::Start ||
            (event.trigger != FaultEvent::Trigger::Time && event.count == 0))
            apply(event);
        else if (event.trigger == FaultEvent::Trigger::Time)
            schedule(event.count, event, false);
    }
}

void PrinterHost::schedule(qint64 atMs, const FaultEvent& event, bool ending)
{
    timed_.emplace(atMs, Timed{event, ending});
    armTimed();
}

void PrinterHost::armTimed()
{
    if (timed_.empty()) {
        timedTimer_.stop();
        return;
    }
    // A timer takes an int of milliseconds: a wait beyond that is taken in steps, each checked against the
    // clock, so that "after 71583 min" is neither at once nor early.
    constexpr qint64 LongestWaitMs = 3600 * 1000;
    const qint64 wait = std::clamp<qint64>(timed_.begin()->first - clock_.elapsed(), 0, LongestWaitMs);
    timedTimer_.start(static_cast<int>(wait));
}

void PrinterHost::runTimed()
{
    while (!timed_.empty() && timed_.begin()->first <= clock_.elapsed()) {
        const Timed due = timed_.begin()->second;
        timed_.erase(timed_.begin());
        apply(due.event, due.ending);
    }
    armTimed();
}

void PrinterHost::apply(const FaultEvent& event, bool ending)
{
    if (!event.forMs) {
        holds_.set(event.fault, event.on);
    } else if (ending) {
        holds_.close(event.fault, event.on);
    } else {
        holds_.open(event.fault, event.on);
        schedule(clock_.elapsed() + *event.forMs, event, true);
    }
    const bool on = holds_.isOn(event.fault);
    if (on == printer_.status().has(event.fault))
        return;
    // Planned from the start, the fault is part of the printer's first state, as --fault always was.
    const QString cause =
        event.trigger == FaultEvent::Trigger::Start && !ending
            ? QString()
            : QStringLiteral("at %1 by the timeline (%2%3)").arg(clock(), event.text, ending ? ", over" : "");
    change(event.fault, on, cause);
}

void PrinterHost::applyDueEvents()
{
    // A receipt ends amid the printer's work; the events it brings apply after that slice, between two.
    while (receiptsSeen_ < printer_.receiptCount()) {
        ++receiptsSeen_;
        for (const FaultEvent& event : timeline_.due(FaultEvent::Trigger::Receipts, receiptsSeen_))
            due_.push_back(event);
    }
    std::vector<FaultEvent> now;
    now.swap(due_);
    for (const FaultEvent& event : now)
        apply(event);
}

QString PrinterHost::control(const ControlCommand& command)
{
    using Action = ControlCommand::Action;
    switch (command.action) {
    case Action::Set:
    case Action::Clear: {
        const bool on = command.action == Action::Set;
        const bool before = printer_.status().has(command.fault);
        setFault(command.fault, on, QStringLiteral("at %1 by the control channel").arg(clock()));
        const QString name = PrinterStatus::name(command.fault);
        if (!on && !before)
            return QStringLiteral("ok: %1 was not set: nothing cleared").arg(name);
        if (!on && printer_.status().has(command.fault))
            return QStringLiteral("ok: %1 still set: the timeline holds it").arg(name);
        return QStringLiteral("ok: %1 %2").arg(name, on ? "set" : "cleared");
    }
    case Action::Feed:
        printer_.pressFeed();
        idle_.start();
        afterChange();
        return QStringLiteral("ok: fed");
    case Action::Status: {
        QStringList faults;
        for (int i = 0; i < PrinterStatus::FaultCount; ++i)
            if (printer_.status().has(static_cast<PrinterStatus::Fault>(i)))
                faults << PrinterStatus::name(static_cast<PrinterStatus::Fault>(i));
        return QStringLiteral("%1; %2 receipts, %3 bytes received, %4 commands held")
            .arg(faults.isEmpty() ? QStringLiteral("ready") : faults.join(QLatin1Char(' ')))
            .arg(printer_.receiptCount())
            .arg(received_)
            .arg(printer_.heldCommands());
    }
    case Action::Help:
        break;
    }
    return ControlCommand::usage();
}

void PrinterHost::publish()
{
    line_.setRequestHeld(printer_.heldRequests() > 0);
    // In the order it happened: the lines of a receipt, its end, then the lines after it.
    std::vector<qsizetype> ends;
    const QStringList lines = printer_.takeNewLogLines(&ends);
    std::vector<Receipt> receipts = printer_.takeReceipts();
    qsizetype from = 0;
    for (size_t i = 0; i < receipts.size(); ++i) {
        const qsizetype end = i < ends.size() ? ends[i] : from;
        if (end > from)
            emit printed(lines.mid(from, end - from));
        Receipt& receipt = receipts[i];
        receipt.client = client_;
        receipt.durationMs = receiptStartMs_ < 0 ? 0 : clock_.elapsed() - receiptStartMs_;
        // What follows in the same read belongs to the next receipt, which starts now.
        receiptStartMs_ = pendingFrom_ < pending_.size() ? clock_.elapsed() : -1;
        if (receipt.paper.isNull())
            emit unprinted(receipt.log);
        else
            emit receiptFinished(receipt);
        from = std::max(from, end);
    }
    if (from < lines.size())
        emit printed(lines.mid(from));
    emit statusChanged();
}

void PrinterHost::shutDown()
{
    if (off_)
        return;
    off_ = true;
    idle_.stop();
    // What is still on its way is taken, however full the printer: it goes into the last receipt or its
    // count of what was not printed.
    QByteArray waiting = pending_.mid(pendingFrom_) + line_.drain(PrinterLine::ReadChunk);
    pending_.clear();
    pendingFrom_ = 0;
    for (qsizetype from = 0; from < waiting.size(); from += Slice) {
        const QByteArray answer =
            printer_.receive(QByteArrayView(waiting).sliced(from, std::min(Slice, waiting.size() - from)));
        if (!answer.isEmpty())
            line_.write(answer);
    }
    received_ += waiting.size();
    printer_.switchOff();
    line_.setReading(false);
    publish();
}

} // namespace qv::printer
