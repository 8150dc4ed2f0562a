#include "check/checkrunner.h"

// platform
#include "platform/errorcodes.h"

// port
#include "port/trafficlog.h"

// status
#include "status/printerstate.h"
#include "status/statusdecoder.h"

// check
#include "check/backlog.h"
#include "check/patternmatcher.h"
#include "check/resultline.h"
#include "check/timetext.h"

// Qt
#include <QCoreApplication>
#include <QEventLoop>

// std
#include <algorithm>
#include <cmath>
#include <cstring>

namespace qv::check
{
namespace
{

using Kind = CheckStep::Kind;
using Outcome = StepResult::Outcome;
using status::PrinterState;
using status::StatusDecoder;

constexpr qint64 kNsPerMs = 1000000;
// The received bytes a traffic line shows, and the characters of traffic a file's report keeps at its start
// and at its end.
constexpr qsizetype kTrafficLineBytes = 64;
constexpr qsizetype kTrafficKept = qsizetype(64) << 10;
// A star's search lets go of the bytes it has passed once they are this many: the bytes a step holds stay
// bounded however long the device talks.
constexpr qsizetype kReleaseBytes = qsizetype(64) << 10;
// The first and the last received bytes a report shows of what it left out.
constexpr qsizetype kReportHead = 64;
constexpr qsizetype kReportTail = 16;

StepResult skippedStep(const CheckStep& step)
{
    StepResult skipped;
    skipped.line = step.line;
    skipped.source = step.source;
    return skipped;
}

QString lostText(qint64 lost)
{
    return QStringLiteral("more came unread than a port keeps (%1 MiB): %2 bytes were not kept")
        .arg(Backlog::kUnreadLimit >> 20)
        .arg(lost);
}

QString bytesCount(qsizetype n)
{
    return n == 1 ? QStringLiteral("1 byte") : QStringLiteral("%1 bytes").arg(n);
}

} // namespace

struct CheckRunner::Port {
    QString name;
    std::unique_ptr<CheckDevice> device;
    QString settings = QString::fromLatin1(CheckFile::kDefaultSettings);
    int handshaking = 0;
    bool open = false;
    bool failed = false;
    // Received and not matched yet, with when it came.
    Backlog backlog;
};

CheckRunner::CheckRunner(DeviceMaker makeDevice, bool keepGoing)
    : makeDevice_(std::move(makeDevice)), keepGoing_(keepGoing), traffic_(kTrafficKept, kTrafficKept)
{
    clock_.start();
    wake_.setSingleShot(true);
    wake_.setTimerType(Qt::PreciseTimer);
}

CheckRunner::~CheckRunner() = default;

void CheckRunner::logTraffic(const QString& port, const QString& text)
{
    traffic_.append(QStringLiteral("%1 ms %2 %3\n")
                        .arg(double(clock_.nsecsElapsed()) / kNsPerMs, 9, 'f', 1)
                        .arg(port, text));
}

void CheckRunner::takeBytes(Port& port)
{
    if (!port.open || port.failed)
        return;
    QByteArray bytes;
    if (port.device->take(&bytes) != err::Ok) {
        fail(port);
        return;
    }
    if (bytes.isEmpty())
        return;
    port.backlog.append(bytes, clock_.nsecsElapsed());
    // A large read shows its start: the report keeps lines, not a flood.
    QString line = QStringLiteral("< ") + TrafficLog::dump(bytes.left(kTrafficLineBytes));
    if (bytes.size() > kTrafficLineBytes)
        line += QStringLiteral(" ... (%1 bytes)").arg(bytes.size());
    logTraffic(port.name, line);
    // The step that waits reads each take as it comes, before the next one: a star's search lets go of
    // what it passed before a flood fills the backlog.
    if (waiting_)
        (void)(*waiting_)();
}

void CheckRunner::fail(Port& port)
{
    port.failed = true;
    logTraffic(port.name, QStringLiteral("failed: ") + port.device->failure());
    // The first failure is the one the file reports; a second port failing after it changes nothing.
    if (!broken_)
        broken_ = &port;
}

CheckRunner::Port* CheckRunner::portFor(const CheckStep& step)
{
    std::unique_ptr<Port>& slot = ports_[step.port];
    if (!slot) {
        slot = std::make_unique<Port>();
        slot->name = step.port;
    }
    Port& port = *slot;
    if (port.open || port.failed || step.kind == Kind::Settings || step.kind == Kind::Flow ||
        step.kind == Kind::Wait)
        return &port;
    port.device = makeDevice_(port.name);
    if (port.device->open(port.settings, port.handshaking) != err::Ok) {
        fail(port);
        return &port;
    }
    port.open = true;
    openOrder_.push_back(port.name);
    logTraffic(port.name, QStringLiteral("open ") + port.settings);
    Port* self = &port;
    connect(port.device.get(), &CheckDevice::received, this, [this, self] { takeBytes(*self); });
    // Bytes may already wait (a device that answers at once).
    takeBytes(port);
    return &port;
}

bool CheckRunner::waitUntil(qint64 deadlineNs, const std::function<bool()>& done)
{
    if (done())
        return true;
    // One timer wakes the loop at the deadline; received bytes wake it sooner. No nested loop is built per
    // wait: a step is a few event-loop turns, and a thousand of them take a fifth of a second.
    wake_.start(int(std::max<qint64>(0, (deadlineNs - clock_.nsecsElapsed() + kNsPerMs - 1) / kNsPerMs)));
    bool met = false;
    waiting_ = &done;
    // A port that fails ends whatever step waits, on whichever port it waits; so does a signal.
    while (!(met = done()) && !broken_ && interrupted_ == 0 && clock_.nsecsElapsed() < deadlineNs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    waiting_ = nullptr;
    wake_.stop();
    return met;
}

// Lasts the full time, as its condition does not come true, but the event loop keeps running:
// bytes that arrive go to the backlog, and a later expect calls them already waiting.
void CheckRunner::wait(qint64 ms)
{
    (void)waitUntil(clock_.nsecsElapsed() + ms * kNsPerMs, [] { return false; });
}

StepResult CheckRunner::portError(const CheckStep& step) const
{
    StepResult result;
    result.outcome = Outcome::Error;
    result.line = step.line;
    result.source = step.source;
    result.message = broken_ && broken_->device ? broken_->device->failure() : QString();
    return result;
}

QString CheckRunner::after(qint64 atNs, qint64 startNs)
{
    return atNs < startNs ? QStringLiteral("already waiting")
                          : QStringLiteral("after ") + TimeText::formatMs(double(atNs - startNs) / kNsPerMs);
}

StepResult CheckRunner::expect(Port& port, const CheckStep& step)
{
    const qint64 start = clock_.nsecsElapsed();
    const Pattern& pattern = *step.pattern;
    PatternMatcher matcher(pattern);
    PatternMatcher::Result match;
    Backlog& backlog = port.backlog;
    // What the step let go of while a star searched: how many, the first and the last of them, and when the
    // first came.
    qsizetype released = 0;
    QByteArray head;
    QByteArray tail;
    qint64 firstNs = 0;
    bool hole = false;
    const auto decided = [&] {
        if (broken_)
            return true;
        match = matcher.feed(backlog.bytes(), released);
        if (match.kind != PatternMatcher::Result::Kind::NeedMore)
            return true;
        // All kept bytes read and some were lost after them: no match can be told now.
        if (backlog.lost() > 0 && matcher.needed() == released + backlog.size())
            return hole = true;
        // Past the fixed start, no byte read can be to blame any more: they may go.
        const qsizetype passed = matcher.needed() - released;
        if (matcher.needed() > pattern.fixedLength() && passed >= kReleaseBytes) {
            if (released == 0) {
                head = backlog.bytes().left(kReportHead);
                firstNs = backlog.arrivedNs(0);
            }
            tail = backlog.bytes().first(passed).last(std::min(passed, kReportTail));
            backlog.consume(passed);
            released += passed;
        }
        return false;
    };
    (void)waitUntil(start + step.ms * kNsPerMs, decided);
    if (broken_)
        return portError(step);

    StepResult result;
    result.line = step.line;
    result.source = step.source;
    const qint64 total = released + backlog.size();
    switch (match.kind) {
    case PatternMatcher::Result::Kind::Match:
        result.outcome = Outcome::Pass;
        result.message = bytesCount(match.length) + QStringLiteral(", first ") +
                         after(released > 0 ? firstNs : backlog.arrivedNs(0), start);
        backlog.consume(match.length - released);
        break;
    case PatternMatcher::Result::Kind::Mismatch:
        result.outcome = Outcome::Fail;
        result.message = QStringLiteral("got %1 %2")
                             .arg(ResultLine::hex(backlog.bytes().mid(match.at, 1)),
                                  after(backlog.arrivedNs(match.at), start));
        result.received = ResultLine::hexAndText(backlog.bytes(), match.at);
        break;
    case PatternMatcher::Result::Kind::NeedMore:
        result.outcome = Outcome::Fail;
        if (total == 0)
            result.message = QStringLiteral("nothing within %1 ms").arg(step.ms);
        else if (hole)
            result.message =
                QStringLiteral("got %1, then %2").arg(bytesCount(total), lostText(backlog.lost()));
        else if (!pattern.hasStar())
            result.message = QStringLiteral("got %1 of %2, then nothing within %3 ms")
                                 .arg(bytesCount(total))
                                 .arg(pattern.fixedLength())
                                 .arg(step.ms);
        else
            result.message = QStringLiteral("no match within %1 ms").arg(step.ms);
        result.received =
            released > 0 ? received(head, (tail + backlog.bytes()).right(kReportTail), total + backlog.lost())
                         : received(backlog.bytes(), backlog.bytes(), total + backlog.lost());
        break;
    }
    if (result.outcome == Outcome::Fail) {
        result.expected = pattern.text();
        backlog.clear();
    }
    result.ms = double(clock_.nsecsElapsed() - start) / kNsPerMs;
    return result;
}

QString CheckRunner::received(QByteArrayView first, QByteArrayView last, qint64 total, qsizetype mark)
{
    if (total <= kReportHead)
        return ResultLine::hexAndText(first, mark);
    const QByteArrayView start = first.first(std::min(first.size(), kReportHead));
    const QByteArrayView end = last.last(std::min(last.size(), kReportTail));
    return ResultLine::hex(start, mark, kReportHead) + QStringLiteral(" ... ") + ResultLine::hex(end) +
           QStringLiteral(" (%1 bytes)  ").arg(total) + ResultLine::text(start).chopped(1) +
           QStringLiteral("...") + ResultLine::text(end).mid(1);
}

StepResult CheckRunner::expectNothing(Port& port, const CheckStep& step)
{
    const qint64 start = clock_.nsecsElapsed();
    Backlog& backlog = port.backlog;
    (void)waitUntil(start + step.ms * kNsPerMs, [&] { return !backlog.isEmpty(); });
    if (broken_)
        return portError(step);
    StepResult result;
    result.line = step.line;
    result.source = step.source;
    result.outcome = backlog.isEmpty() ? Outcome::Pass : Outcome::Fail;
    if (result.outcome == Outcome::Fail) {
        result.message =
            QStringLiteral("got %1 %2")
                .arg(ResultLine::hex(backlog.bytes().left(1)), after(backlog.arrivedNs(0), start));
        result.expected = QStringLiteral("nothing");
        result.received = received(backlog.bytes(), backlog.bytes(), backlog.size() + backlog.lost(), 0);
        backlog.clear();
    }
    result.ms = double(clock_.nsecsElapsed() - start) / kNsPerMs;
    return result;
}

StepResult CheckRunner::status(Port& port, const CheckStep& step)
{
    const qint64 start = clock_.nsecsElapsed();
    StepResult result;
    result.line = step.line;
    result.source = step.source;
    result.outcome = Outcome::Fail;
    QStringList asked;
    for (const CheckStep::WordTest& test : step.words)
        asked << (test.holds ? QString() : QStringLiteral("!")) + PrinterState::wordName(test.word);
    result.expected = asked.join(u' ');

    PrinterState state;
    QByteArray answers;
    const auto finish = [&] {
        result.answers = answers;
        result.ms = double(clock_.nsecsElapsed() - start) / kNsPerMs;
        return result;
    };
    // ESC/POS: DLE EOT 1 to 4, an answer of one byte each; Star: ESC ACK SOH, a block as long as its first
    // byte says.
    const int requests = step.star ? 1 : 4;
    for (int n = 0; n < requests; ++n) {
        const auto answer = step.star
                                ? StatusDecoder::Answer::Star
                                : static_cast<StatusDecoder::Answer>(int(StatusDecoder::Answer::Printer) + n);
        const QByteArray request = StatusDecoder::request(answer);
        // A port that fails part way keeps the answers it gave: quorvane status shows them.
        const auto failed = [&] {
            StepResult error = portError(step);
            error.answers = answers;
            return error;
        };
        if (port.device->write(request) != err::Ok) {
            fail(port);
            return failed();
        }
        logTraffic(port.name, QStringLiteral("> ") + TrafficLog::dump(request));
        const qint64 deadline = clock_.nsecsElapsed() + step.ms * kNsPerMs;
        (void)waitUntil(deadline, [&] { return !port.backlog.isEmpty(); });
        // A byte that starts no Star block is taken alone: it is no answer.
        const qsizetype want =
            step.star && !port.backlog.isEmpty()
                ? std::max<qsizetype>(1, StatusDecoder::starLength(port.backlog.bytes().front()))
                : 1;
        (void)waitUntil(deadline, [&] { return port.backlog.size() >= want; });
        if (broken_)
            return failed();
        if (port.backlog.isEmpty() && port.backlog.lost() > 0) {
            result.message = QStringLiteral("%1 got no answer: %2")
                                 .arg(ResultLine::hex(request), lostText(port.backlog.lost()));
            result.received = ResultLine::hex(answers);
            port.backlog.clear();
            return finish();
        }
        if (port.backlog.isEmpty()) {
            result.message =
                QStringLiteral("no answer to %1 within %2 ms").arg(ResultLine::hex(request)).arg(step.ms);
            result.received = ResultLine::hex(answers);
            return finish();
        }
        if (port.backlog.size() < want) {
            result.message = QStringLiteral("%1 answered %2 of %3 bytes within %4 ms")
                                 .arg(ResultLine::hex(request))
                                 .arg(port.backlog.size())
                                 .arg(want)
                                 .arg(step.ms);
            // What came is kept with the answers: quorvane status shows it.
            answers.append(port.backlog.bytes());
            result.received = ResultLine::hex(answers);
            port.backlog.clear();
            return finish();
        }
        const QByteArray block = port.backlog.bytes().left(want);
        answers.append(block);
        port.backlog.consume(want);
        const auto decoded = StatusDecoder::decode(answer, block);
        if (!decoded) {
            result.message = QStringLiteral("%1 answered %2: %3")
                                 .arg(ResultLine::hex(request), ResultLine::hex(block),
                                      QLatin1String(StatusDecoder::NotAnAnswer));
            result.received = ResultLine::hex(answers, answers.size() - block.size());
            return finish();
        }
        state.merge(*decoded);
    }
    QStringList wrong;
    for (const CheckStep::WordTest& test : step.words) {
        const bool holds = state.holds(test.word).value_or(false);
        if (holds != test.holds)
            wrong << PrinterState::wordName(test.word) +
                         (holds ? QStringLiteral(" holds") : QStringLiteral(" does not hold"));
    }
    result.received = ResultLine::hex(answers) + QStringLiteral(" (") + state.text() + QLatin1Char(')');
    if (wrong.isEmpty()) {
        result.outcome = Outcome::Pass;
        result.message = state.text();
        result.received.clear();
        result.expected.clear();
    } else {
        result.message = wrong.join(QStringLiteral(", ")) + QStringLiteral(": ") + state.text();
    }
    return finish();
}

std::optional<StepResult> CheckRunner::perform(Port& port, const CheckStep& step)
{
    switch (step.kind) {
    case Kind::Settings:
    case Kind::Flow:
        if (step.kind == Kind::Settings)
            port.settings = step.settings;
        else
            port.handshaking = step.handshaking;
        if (port.open && port.device->setLine(port.settings, port.handshaking) != err::Ok)
            fail(port);
        return std::nullopt;
    case Kind::Send:
        if (port.device->write(step.bytes) != err::Ok) {
            fail(port);
            return std::nullopt;
        }
        logTraffic(port.name, QStringLiteral("> ") + TrafficLog::dump(step.bytes));
        return std::nullopt;
    case Kind::Wait:
        wait(step.ms);
        return std::nullopt;
    case Kind::Expect:
        return expect(port, step);
    case Kind::ExpectNothing:
        return expectNothing(port, step);
    case Kind::Status:
        return status(port, step);
    }
    return std::nullopt;
}

FileResult CheckRunner::skipped(const CheckFile& file)
{
    FileResult result;
    result.name = file.name();
    for (const CheckStep& step : file.steps())
        if (step.checks())
            result.steps.push_back(skippedStep(step));
    return result;
}

FileResult CheckRunner::run(const CheckFile& file)
{
    FileResult result;
    result.name = file.name();
    traffic_.clear();
    broken_ = nullptr;
    const qint64 began = clock_.nsecsElapsed();
    bool stopped = false;
    // In a file that talks to two ports, each line says which one.
    std::map<int, QString> portOfLine;
    if (file.ports().size() > 1)
        for (const CheckStep& written : file.steps())
            portOfLine[written.line] = written.port;
    const auto record = [&](StepResult step) {
        if (const auto found = portOfLine.find(step.line); found != portOfLine.end() && step.port.isEmpty())
            step.port = found->second;
        if (report_)
            report_(step);
        result.steps.push_back(std::move(step));
    };

    const std::vector<CheckStep>& steps = file.steps();
    for (size_t i = 0; i < steps.size(); ++i) {
        const CheckStep& step = steps[i];
        if (stopped || interrupted_ != 0) {
            if (step.checks())
                record(skippedStep(step));
            continue;
        }
        Port& port = *portFor(step);
        std::optional<StepResult> outcome;
        if (!broken_)
            outcome = perform(port, step);
        // A failure that the line reported meanwhile and no event has delivered yet still belongs to the
        // last step: it is fetched before the ports close.
        if (!broken_ && i + 1 == steps.size())
            QCoreApplication::processEvents();
        // Whatever step was running when a port failed, of any kind and on any port, carries the error.
        if (broken_) {
            result.portFailed = true;
            // The step's own error keeps what it saw before the port failed (a status's answers).
            record(outcome && outcome->outcome == Outcome::Error ? std::move(*outcome) : portError(step));
            stopped = true;
            continue;
        }
        // Stopped by a signal, the step is not what it would have been: it ends in error whatever it saw.
        if (interrupted_ != 0) {
            StepResult signalled = skippedStep(step);
            signalled.outcome = Outcome::Error;
            signalled.signalled = true;
            signalled.message =
                QStringLiteral("stopped by SIG%1").arg(QLatin1String(sigabbrev_np(interrupted_)));
            record(std::move(signalled));
            continue;
        }
        if (!outcome)
            continue;
        if (outcome->outcome == Outcome::Fail && !keepGoing_)
            stopped = true;
        record(std::move(*outcome));
    }

    // Each port closes after the last step, sending what it still holds.
    const int lastLine = file.steps().empty() ? 0 : file.steps().back().line;
    for (const QString& name : openOrder_) {
        Port& port = *ports_[name];
        if (port.failed)
            continue;
        QObject::disconnect(port.device.get(), nullptr, this, nullptr);
        if (port.device->close() != err::Ok) {
            result.portFailed = true;
            StepResult closing;
            closing.outcome = Outcome::Error;
            closing.line = lastLine;
            closing.source = QStringLiteral("close ") + name;
            closing.message = port.device->failure();
            record(closing);
            continue;
        }
        logTraffic(name, QStringLiteral("close"));
    }
    ports_.clear();
    openOrder_.clear();
    broken_ = nullptr;
    result.traffic = traffic_.text();
    result.ms = double(clock_.nsecsElapsed() - began) / kNsPerMs;
    return result;
}

} // namespace qv::check
