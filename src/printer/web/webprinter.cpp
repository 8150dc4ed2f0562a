/*
 * Follows one printer's host and turns what happens there into a JSON state, receipt files, index
 * entries and published events. The host's signals lead to updateState and progress, while each
 * finished receipt comes in through written, which saves its files, indexes it, publishes it and
 * then refreshes the state. The state sits behind a mutex because the server's threads copy it
 * while the printer's thread replaces it. The counters, timers and pending progress lines have no
 * lock and belong to the printer's thread.
 */
#include "printer/web/webprinter.h"

// printer
#include "printer/lines/printerline.h"
#include "printer/station/printerhost.h"

// status
#include "status/statusdecoder.h"

// Qt
#include <QBuffer>
#include <QDateTime>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>

// std
#include <cstdio>

namespace qv::printer
{
namespace
{

// Written whole under another name and renamed, so that a reader never sees half a file; not synced to the
// disk, which would cost more than printing the receipt: these files can be made again from the receipt.
bool writeWhole(const QString& path, const QByteArray& bytes)
{
    // The partial file lies in the same folder as its target, so the rename stays within one file
    // system.
    const QString part = path + QStringLiteral(".part");
    QFile file(part);
    // A short write or a failed flush counts as failure, so a full disk does not put a cut file
    // under the final name.
    const bool written = file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.flush();
    file.close();
    // std::rename replaces an existing target on POSIX systems, where QFile::rename would refuse.
    if (written && std::rename(QFile::encodeName(part).constData(), QFile::encodeName(path).constData()) == 0)
        return true;
    QFile::remove(part);
    return false;
}

// Compact JSON has no line breaks, which the event stream relies on: it writes the data as a
// single line.
QByteArray compact(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

// The printer's state in the words `quorvane status` gives a real printer, from the answers it would send.
QJsonArray statusWords(const PrinterStatus& status)
{
    using status::PrinterState;
    using status::StatusDecoder;
    PrinterState state;
    // Each question number goes with the decoder for its reply, since the meaning of the bits
    // depends on which status was asked for.
    const std::pair<StatusDecoder::Answer, int> answers[] = {{StatusDecoder::Answer::Printer, 1},
                                                             {StatusDecoder::Answer::OfflineCause, 2},
                                                             {StatusDecoder::Answer::ErrorCause, 3},
                                                             {StatusDecoder::Answer::PaperRoll, 4}};
    for (const auto& [answer, n] : answers) {
        const char reply = status.realTimeStatus(n);
        // The view points at the local byte, so it is decoded within this round. A reply that does
        // not decode adds nothing to the state.
        if (const auto decoded = StatusDecoder::decode(answer, QByteArrayView(&reply, 1)))
            state.merge(*decoded);
    }
    QJsonArray words;
    for (int i = 0; i < PrinterState::WordCount; ++i) {
        const auto word = static_cast<PrinterState::Word>(i);
        // A word whose state is unknown counts as not holding and is left out.
        if (state.holds(word).value_or(false))
            words.append(PrinterState::wordName(word));
    }
    return words;
}

} // namespace

// Dots per millimetre come from the model's dots per inch: 203 dpi, for example, gives 203 / 25.4,
// about 7.99.
WebPrinter::WebPrinter(const QString& name, const QString& line, const QString& folder, PrinterHost& host,
                       EventHub& events, bool compared)
    : name_(name), line_(line), host_(host), events_(events), index_(folder), compared_(compared),
      dotsPerMm_(host.printer().model().dpi / 25.4)
{
    // The folder is scanned before the first state is built, so that its receipt count includes
    // the receipts already there.
    index_.scan();
    sinceProgress_.start();
    sinceState_.start();
    bytesLater_.setSingleShot(true);
    bytesLater_.setInterval(ProgressIntervalMs);
    connect(&bytesLater_, &QTimer::timeout, this, &WebPrinter::updateState);
    updateState();
    connect(&host_, &PrinterHost::statusChanged, this, &WebPrinter::updateState);
    connect(&host_, &PrinterHost::printed, this, &WebPrinter::progress);
    connect(&host_.line(), &PrinterLine::connected, this, &WebPrinter::updateState);
}

QJsonObject WebPrinter::state() const
{
    std::lock_guard lock(mutex_);
    return state_;
}

// Builds the whole state afresh, stores it for readers and decides whether to publish it now,
// later or not at all. It runs on the host's signals, after each receipt and when the timer for
// late counts fires.
void WebPrinter::updateState()
{
    QJsonObject state;
    state[QStringLiteral("name")] = name_;
    state[QStringLiteral("line")] = line_;
    const PrinterStatus& status = host_.printer().status();
    state[QStringLiteral("status")] = statusWords(status);
    QJsonArray faults;
    for (int i = 0; i < PrinterStatus::FaultCount; ++i)
        if (status.has(static_cast<PrinterStatus::Fault>(i)))
            faults.append(PrinterStatus::name(static_cast<PrinterStatus::Fault>(i)));
    state[QStringLiteral("faults")] = faults;
    state[QStringLiteral("receipts")] = index_.count();
    state[QStringLiteral("bytes")] = host_.bytesReceived();
    state[QStringLiteral("connections")] = host_.line().connections();
    state[QStringLiteral("held")] = host_.printer().heldCommands();
    bool changed = false;
    {
        std::lock_guard lock(mutex_);
        // The comparison leaves out the two counters, which move with nearly every slice of a job;
        // they are judged by time further down. The stored state still gets their newest values.
        QJsonObject before = state_;
        QJsonObject after = state;
        for (const QString& counter : {QStringLiteral("bytes"), QStringLiteral("connections")}) {
            before.remove(counter);
            after.remove(counter);
        }
        changed = before != after;
        state_ = state;
    }
    // Compared with what was last published, not last stored, so counts held back by the interval
    // are still known to be owed.
    const bool counted =
        host_.bytesReceived() != publishedBytes_ || host_.line().connections() != publishedConnections_;
    // With an interval of 100 ms, a state sent at 0 and bytes arriving at 30 start the timer,
    // which fires at about 130 and sends the final count. Should it fire too early, the branch
    // below starts it again.
    if (changed || (counted && sinceState_.elapsed() >= ProgressIntervalMs)) {
        sinceState_.restart();
        publishedBytes_ = host_.bytesReceived();
        publishedConnections_ = host_.line().connections();
        events_.publish(QByteArrayLiteral("state"), compact(state));
    } else if (counted && !bytesLater_.isActive()) {
        bytesLater_.start();
    }
}

void WebPrinter::progress(const QStringList& lines)
{
    // Lines gather here between events. Beyond 200 the oldest are dropped: 230 lines lose their
    // first 30.
    progressLines_ += lines;
    if (progressLines_.size() > MaxProgressLines)
        progressLines_ = progressLines_.mid(progressLines_.size() - MaxProgressLines);
    // The lines stay pending for the next call; if the receipt ends first, its own event carries
    // the log and written clears them.
    if (sinceProgress_.elapsed() < ProgressIntervalMs)
        return;
    sinceProgress_.restart();
    QJsonObject event;
    event[QStringLiteral("printer")] = name_;
    event[QStringLiteral("lines")] = QJsonArray::fromStringList(progressLines_);
    event[QStringLiteral("height")] = host_.printer().currentPaper().height();
    progressLines_.clear();
    events_.publish(QByteArrayLiteral("progress"), compact(event));
}

// Files come first, then the index, then the event, so that a reader who learns of the receipt
// either way asks after the writes were tried. The station calls this through the callback set
// when the page opens.
void WebPrinter::written(int number, const Receipt& receipt, const QString& verdict)
{
    ReceiptIndex::Entry entry;
    entry.number = number;
    entry.timeMs = QDateTime::currentMSecsSinceEpoch();
    entry.client = receipt.client;
    entry.bytes = receipt.bytes.size();
    entry.durationMs = receipt.durationMs;
    entry.width = receipt.paper.width();
    entry.height = receipt.paper.height();
    if (compared_) {
        // Takes the count out of the verdict's words: "12 dots" gives 12, and a verdict without
        // such a number gives 0 and still counts as different. The expression is static so that it
        // is compiled once.
        static const QRegularExpression dots(QStringLiteral("(\\d+) dots"));
        const auto match = dots.match(verdict);
        entry.compare =
            verdict.isEmpty() ? ReceiptIndex::Entry::Compare::Match : ReceiptIndex::Entry::Compare::Differ;
        entry.dots = match.hasMatch() ? match.captured(1).toLongLong() : 0;
    }
    // The facts go last: a receipt whose facts are there has its bytes there too.
    (void)writeWhole(index_.filePath(number, QStringLiteral(".bin")), receipt.bytes);
    (void)writeWhole(index_.filePath(number, QStringLiteral(".json")), entry.toJson());
    index_.add(entry);
    // printJob reads this list to tell which receipts its bytes made.
    made_.push_back(number);
    // The pending lines belong to the receipt that has just ended and would otherwise show up in
    // the progress of the next.
    progressLines_.clear();
    QJsonObject event = receiptJson(entry, receipt.log);
    event[QStringLiteral("printer")] = name_;
    events_.publish(QByteArrayLiteral("receipt"), compact(event));
    // The receipt count has grown, which is a change beyond the counters, so a new state goes out
    // at once.
    updateState();
}

// Safe for the server's threads as far as it uses the entry, the fixed name and the index. The log
// passed in by written saves reading back a file that was in memory a moment ago.
QJsonObject WebPrinter::receiptJson(const ReceiptIndex::Entry& entry,
                                    const std::optional<QStringList>& given) const
{
    QJsonObject o;
    o[QStringLiteral("number")] = entry.number;
    o[QStringLiteral("time")] =
        QDateTime::fromMSecsSinceEpoch(entry.timeMs, Qt::UTC).toString(Qt::ISODateWithMs);
    o[QStringLiteral("client")] = entry.client;
    o[QStringLiteral("bytes")] = entry.bytes;
    o[QStringLiteral("duration_ms")] = entry.durationMs;
    o[QStringLiteral("width")] = entry.width;
    o[QStringLiteral("height")] = entry.height;
    const QStringList log = given ? *given : index_.log(entry.number);
    o[QStringLiteral("text")] = QJsonArray::fromStringList(ReceiptIndex::textRuns(log));
    o[QStringLiteral("lines")] = QJsonArray::fromStringList(ReceiptIndex::printedLines(log));
    o[QStringLiteral("unknown")] = QJsonArray::fromStringList(ReceiptIndex::unknownCommands(log));
    // Null tells a reader that no comparison was made, as opposed to an object whose match is
    // false.
    if (entry.compare == ReceiptIndex::Entry::Compare::None) {
        o[QStringLiteral("compare")] = QJsonValue::Null;
    } else {
        QJsonObject compare;
        compare[QStringLiteral("match")] = entry.compare == ReceiptIndex::Entry::Compare::Match;
        compare[QStringLiteral("dots")] = entry.dots;
        o[QStringLiteral("compare")] = compare;
    }
    const QString base = QStringLiteral("/api/printers/%1/receipts/%2")
                             .arg(QString::fromLatin1(QUrl::toPercentEncoding(name_)))
                             .arg(entry.number);
    for (const char* kind : {"png", "pdf", "log", "bin"})
        o[QLatin1String(kind)] = base + QLatin1Char('.') + QLatin1String(kind);
    // The link to the difference picture is offered only where the comparison found one.
    if (entry.compare == ReceiptIndex::Entry::Compare::Differ)
        o[QStringLiteral("diff")] = base + QStringLiteral(".diff.png");
    return o;
}

// Reads the printer's live paper, so the server calls it through the printer's thread and not
// directly.
QByteArray WebPrinter::paperInProgress() const
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    QImage paper = host_.printer().currentPaper();
    // Nothing printed yet: a blank line of paper, so that the page has a picture to show.
    if (paper.isNull()) {
        paper = QImage(host_.printer().model().paperDots, 1, QImage::Format_Grayscale8);
        paper.fill(Qt::white);
    }
    (void)paper.save(&buffer, "PNG");
    return png;
}

// Works in two passes: all words are looked up first and applied afterwards, so one unknown word
// leaves every fault as it was.
bool WebPrinter::changeFaults(const QStringList& set, const QStringList& clear, QString* error)
{
    std::vector<std::pair<PrinterStatus::Fault, bool>> changes;
    for (const auto& [words, on] : {std::pair{&set, true}, std::pair{&clear, false}}) {
        for (const QString& word : *words) {
            const auto fault = PrinterStatus::fromName(word);
            if (!fault) {
                *error = QStringLiteral("no such fault: %1 (the faults: %2)")
                             .arg(word, PrinterStatus::names().join(QStringLiteral(", ")));
                return false;
            }
            changes.emplace_back(*fault, on);
        }
    }
    // The changes to set come before those to clear, so a fault named in both lists ends up
    // cleared.
    for (const auto& [fault, on] : changes)
        host_.setFault(fault, on, QStringLiteral("at %1 by the web page").arg(host_.clock()));
    return true;
}

void WebPrinter::feed()
{
    ControlCommand command;
    command.action = ControlCommand::Action::Feed;
    (void)host_.control(command);
}

// Feeds the bytes in through the line's own signals, so the job takes the same way as one from a
// client. The numbers returned are those of the receipts written by the time the ended signal has
// been handled.
std::vector<int> WebPrinter::printJob(const QByteArray& bytes)
{
    // Receipts from ordinary clients add to this list too, so it is emptied before the job starts.
    made_.clear();
    // As if a client had sent the bytes and gone: the job ends as a connection's does.
    emit host_.line().received(bytes);
    emit host_.line().ended();
    // Hands the numbers over and leaves the list empty for the next job.
    return std::exchange(made_, {});
}

} // namespace qv::printer
