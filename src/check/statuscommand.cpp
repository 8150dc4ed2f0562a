/*
 * Asks one port for its printer status and reports it as lines of text and an exit code. run() has
 * a CheckRunner carry out a single status step and starts printing only when that step has ended,
 * from the answers it collected. Each answer is decoded and merged into one PrinterState, which
 * verdictOf() reduces to a verdict. If an answer is absent or cannot be decoded, the merged state
 * is not printed and the verdict is no-answer.
 */
#include "check/statuscommand.h"

// status
#include "status/printerstate.h"
#include "status/statusdecoder.h"

// platform
#include "platform/echo.h"

// check
#include "check/checkfile.h"
#include "check/resultline.h"

namespace qv::check
{
namespace
{

using status::PrinterState;
using status::StatusDecoder;
using Word = PrinterState::Word;

// Indexed by request number in run(), so the order must follow the StatusDecoder::Answer values
// from Printer on.
const char* const kAnswerNames[] = {"printer", "off-line cause", "error cause", "paper roll sensor"};

// The first word that holds wins, so the order of the tests is the ranking: an open cover together
// with a paper end gives cover-open, code 6.
StatusCommand::Verdict verdictOf(const PrinterState& state)
{
    // A word the state has no value for counts as not holding.
    const auto holds = [&](Word word) { return state.holds(word).value_or(false); };
    if (holds(Word::Error))
        return StatusCommand::kError;
    if (holds(Word::CoverOpen))
        return StatusCommand::kCoverOpen;
    if (holds(Word::PaperEnd))
        return StatusCommand::kPaperEnd;
    if (holds(Word::Offline))
        return StatusCommand::kOffline;
    if (holds(Word::PaperNearEnd))
        return StatusCommand::kPaperNearEnd;
    return StatusCommand::kReady;
}

} // namespace

int StatusCommand::run(const QString& port, qint64 withinMs, bool star,
                       const CheckRunner::DeviceMaker& makeDevice, std::FILE* out)
{
    CheckRunner runner(makeDevice, false);
    const FileResult result = runner.run(CheckFile::statusStep(port, withinMs, star));
    // A line that fails before any answer is a port that failed; one that fails after some still shows
    // them, and the request it died on.
    if (result.steps.empty() || (result.portFailed && result.steps.front().answers.isEmpty()))
        return kPortFailed;
    const StepResult& step = result.steps.front();
    const bool died = step.outcome == StepResult::Outcome::Error;

    PrinterState state;
    // ESC/POS: four requests, a byte each; Star: one request, its block.
    const int requests = star ? 1 : 4;
    bool complete = !step.answers.isEmpty() && (star || step.answers.size() == 4);
    for (int n = 0; n < requests; ++n) {
        // Counts up from Printer, so the four ESC/POS answers must stay consecutive in the enum.
        const auto answer = star
                                ? StatusDecoder::Answer::Star
                                : static_cast<StatusDecoder::Answer>(int(StatusDecoder::Answer::Printer) + n);
        const QString request = ResultLine::hex(StatusDecoder::request(answer));
        const QLatin1String name(star ? "Star status" : kAnswerNames[n]);
        // With two answers received, n = 2 prints the third request as unanswered and the loop
        // ends; the fourth is not listed.
        if (n >= step.answers.size()) {
            const QString why = died ? QStringLiteral("no answer: ") + echo::escaped(step.message)
                                     : QStringLiteral("no answer within %1 ms").arg(withinMs);
            ResultLine::print(out, QStringLiteral("%1  --  %2: %3\n").arg(request, name, why));
            complete = false;
            break;
        }
        // A Star answer is one block of several bytes, taken whole; an ESC/POS answer is the
        // single byte at n.
        const QByteArray byte = star ? step.answers : step.answers.mid(n, 1);
        ResultLine::print(
            out, QStringLiteral("%1  %2  %3: %4\n")
                     .arg(request, ResultLine::hex(byte), name, StatusDecoder::describe(answer, byte)));
        // Decoded only after printing, so a byte that is no status answer still shows.
        const auto decoded = StatusDecoder::decode(answer, byte);
        // Nothing is asked after an answer that is none: no later request stands unanswered.
        if (!decoded) {
            complete = false;
            break;
        }
        state.merge(*decoded);
    }
    const Verdict verdict = complete ? verdictOf(state) : kNoAnswer;
    if (complete)
        ResultLine::print(out, state.text() + QLatin1Char('\n'));
    ResultLine::print(out, QLatin1String(verdict.word) + QLatin1Char('\n'));
    return verdict.code;
}

} // namespace qv::check
