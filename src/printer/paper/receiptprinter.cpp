#include "printer/paper/receiptprinter.h"

// status
#include "status/statusdecoder.h"

// std
#include <algorithm>
#include <iterator>
#include <utility>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;

// Two digits, padded with a zero: 5 gives "05", 171 gives "AB".
QString hexByte(unsigned char b)
{
    return QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0')).toUpper();
}

QString spacedHex(QByteArrayView bytes)
{
    QStringList parts;
    // Through unsigned char, so that a byte from 0x80 up does not turn negative where char is
    // signed.
    for (char c : bytes)
        parts << hexByte(static_cast<unsigned char>(c));
    return parts.join(QLatin1Char(' '));
}

// A command the printer answers once it prints it: its sender waits while it is held.
bool answersWhenPrinted(const EscPosCommand& command)
{
    return command.kind == EscPosCommand::Kind::StatusTransmit ||
           command.kind == EscPosCommand::Kind::PrinterId;
}

using Answer = status::StatusDecoder::Answer;
using status::StatusDecoder;

// DLE EOT n asks for one of four answers.
Answer realTimeAnswer(int n)
{
    // n = 4 has no case of its own: whatever is not 1 to 3 is described as the paper roll answer.
    switch (n) {
    case 1:
        return Answer::Printer;
    case 2:
        return Answer::OfflineCause;
    case 3:
        return Answer::ErrorCause;
    default:
        return Answer::PaperRoll;
    }
}

// "answered 12: online": the byte sent and the state in words, read back as a host would read it.
QString answered(Answer kind, QByteArrayView reply)
{
    return QStringLiteral("answered ") + spacedHex(reply) + QStringLiteral(": ") +
           StatusDecoder::describe(kind, reply);
}

// What a held command costs in memory, roughly: the command itself and what its arrays and strings hold.
qsizetype footprint(const EscPosCommand& command)
{
    // Strings count two bytes a character (UTF-16). The same command must give the same figure
    // when it is queued and when it is taken out, or heldBytes_ drifts away from what held_ really
    // holds.
    return static_cast<qsizetype>(sizeof(EscPosCommand)) + 64 + command.raw.size() + command.data.size() +
           2 * (command.text.size() + command.name.size() + command.note.size());
}

} // namespace

bool ReceiptPrinter::hasInk(const QImage& paper)
{
    if (paper.isNull())
        return false;
    if (paper.format() == QImage::Format_Mono || paper.format() == QImage::Format_MonoLSB) {
        // One bit a dot: a row of white is a row of white bytes, read without unpacking the picture.
        const int white = qGray(paper.color(0)) > 127 ? 0 : 1;
        // The byte that eight white dots make, whichever of the two colours the table puts first.
        const uchar blank = white == 0 ? 0x00 : 0xFF;
        const int whole = paper.width() / 8;
        for (int y = 0; y < paper.height(); ++y) {
            const uchar* row = paper.constScanLine(y);
            for (int i = 0; i < whole; ++i)
                if (row[i] != blank)
                    return true;
            // The dots after the last whole byte are read one by one, because the padding bits
            // behind them are no part of the picture. At a width of 12, byte 0 covers dots 0 to 7
            // and this loop dots 8 to 11.
            for (int x = whole * 8; x < paper.width(); ++x)
                if (paper.pixelIndex(x, y) != white)
                    return true;
        }
        return false;
    }
    // In other formats the slightest grey counts as ink; only pure white is blank.
    for (int y = 0; y < paper.height(); ++y)
        for (int x = 0; x < paper.width(); ++x)
            if (qGray(paper.pixel(x, y)) < 255)
                return true;
    return false;
}

void ReceiptPrinter::setModel(const PrinterModel& model)
{
    renderer_ = ReceiptRenderer(model);
    setCommandSet(model.commandSet());
}

void ReceiptPrinter::send(QByteArray& answer, QByteArrayView bytes) const
{
    // Without a back channel the bytes are dropped here, so callers need no check of their own
    // except for the wording of the log.
    if (canAnswer_)
        answer.append(bytes);
}

void ReceiptPrinter::addLog(const QString& line)
{
    // The note goes in just before the first line of the new receipt. It is written directly, so
    // it does not count towards logChars_.
    if (continued_ && log_.isEmpty()) {
        const QString from = QStringLiteral("[goes on from the receipt before, cut at the paper limit]");
        log_ << from;
        newLines_ << from;
    }
    continued_ = false;
    // A receipt of a million commands keeps its first lines and their count, not a million lines.
    if (logFull()) {
        // Lines past the limit are missing from newLines_ as well; closeReceipt reports how many
        // there were.
        ++unlogged_;
        return;
    }
    // The limit is tested before a line is added, so the last line kept may go beyond MaxLogChars.
    logChars_ += line.size();
    log_ << line;
    newLines_ << line;
}

void ReceiptPrinter::setCommandSet(const CommandSet& set)
{
    star_ = &set == &CommandSet::star();
    decoder_ = CommandDecoder(star_ ? CharacterMode::International : CharacterMode::Korean, set);
}

QByteArray ReceiptPrinter::statusBlock() const
{
    return star_ ? status_.starStatus(jobs_) : status_.automaticStatus();
}

QString ReceiptPrinter::starStatus(const EscPosCommand& command, QByteArray& answer)
{
    QString remark;
    if (command.kind == Kind::JobEnd) {
        jobs_ = (jobs_ + 1) % 32;
        remark = QStringLiteral("job %1").arg(jobs_);
        if (!(automaticKinds_ & 0x02))
            return remark;
        remark += QStringLiteral(", ");
    } else if (command.kind == Kind::AutomaticStatusBack) {
        automaticKinds_ = command.n & 0x03;
        // Enabling sends the status at once, as ESC/POS's GS a does.
        if (!(automaticKinds_ & 0x01))
            return QString();
    }
    if (!canAnswer_)
        return remark + QStringLiteral("not sent: no back channel");
    const QByteArray block = statusBlock();
    send(answer, block);
    return remark + QStringLiteral("sent ") + spacedHex(block) + QStringLiteral(": ") + status_.words();
}

QByteArray ReceiptPrinter::receive(QByteArrayView bytes)
{
    // Star has no real-time requests inside other commands: its status request is a command of its own.
    if (star_) {
        QByteArray answer;
        decode(bytes, answer);
        return answer;
    }
    // The stream is decoded up to the last byte of each real-time request before it is answered, so that
    // the log keeps the order of the bytes and knows whether the request stands inside another command.
    QByteArray answer;
    qsizetype from = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        const QByteArray request = scanner_.push(bytes[i]);
        if (request.isEmpty())
            continue;
        decode(bytes.sliced(from, i - from), answer);
        from = i;
        answerRealTime(request, answer);
    }
    decode(bytes.sliced(from), answer);
    return answer;
}

void ReceiptPrinter::decode(QByteArrayView bytes, QByteArray& answer)
{
    // Happens when a request is completed by the first byte of a read.
    if (bytes.isEmpty())
        return;
    for (const EscPosCommand& command : decoder_.feed(bytes))
        handle(command, answer);
}

void ReceiptPrinter::answerRealTime(const QByteArray& request, QByteArray& answer)
{
    received_ = true;
    // The scanner found a whole request: the table reads it as the decoder would.
    const EscPosCommand command = decoder_.commandSet().parse(request).command;
    QString line = command.describe();
    // Unless the decoder holds just this request's own first bytes, it is inside another command.
    if (decoder_.inCommand() && decoder_.pending() != QByteArrayView(request).chopped(1))
        line += QStringLiteral(" inside a command");
    QString remark;
    const QByteArray before = statusBlock();
    if (!canAnswer_ && command.kind == Kind::StatusRequest) {
        remark = QStringLiteral("not answered: no back channel");
    } else if (command.kind == Kind::StatusRequest) {
        const char reply = status_.realTimeStatus(command.n);
        send(answer, QByteArrayView(&reply, 1));
        remark = answered(realTimeAnswer(command.n), QByteArrayView(&reply, 1));
    } else if (request.at(1) == 0x05) {
        if (command.n == 0) {
            remark = QStringLiteral("ignored");
        } else if (!status_.recover()) {
            remark = QStringLiteral("ignored: no recoverable error");
        } else {
            remark =
                command.n == 2 ? QStringLiteral("recovered, buffers cleared") : QStringLiteral("recovered");
            if (command.n == 2)
                dropHeld();
        }
    } else {
        dropHeld();
        static const char cleared[] = {0x37, 0x25, 0x00};
        send(answer, QByteArrayView(cleared, 3));
        remark = canAnswer_ ? QStringLiteral("buffers cleared, answered 37 25 00")
                            : QStringLiteral("buffers cleared, not answered: no back channel");
    }
    addLog(line + QStringLiteral(" [") + remark + QLatin1Char(']'));
    sendStatusChange(before, answer);
    if (status_.printing())
        releaseHeld(answer);
}

void ReceiptPrinter::handle(const EscPosCommand& command, QByteArray& answer)
{
    received_ = true;
    // Every byte reaches the decoder in order and leaves it in one command, so the commands' own bytes
    // are the receipt's job as it arrived. Past the bound the job is only cut short, not the receipt.
    if (bytes_.size() + command.raw.size() <= MaxReceiptBytes)
        bytes_ += command.raw;
    // The real-time requests were answered as they arrived (see receive).
    if (star_ && command.kind == Kind::StatusRequest) {
        // ESC ACK SOH is answered as it arrives, also while printing is stopped.
        const QString remark = starStatus(command, answer);
        addLog(command.describe() + QStringLiteral(" [") + remark + QLatin1Char(']'));
        return;
    }
    if (command.kind == Kind::StatusRequest ||
        (command.kind == Kind::RealTimeRequest && RealTimeScanner::recognises(command.raw)))
        return;
    if (!status_.printing()) {
        if (held_.empty())
            addLog(QStringLiteral("[printing stopped by %1: holding what arrives]")
                       .arg(status_.stoppingFaults()));
        heldBytes_ += footprint(command);
        held_.push_back(command);
        if (answersWhenPrinted(command))
            ++heldRequests_;
        return;
    }
    execute(command, answer);
}

void ReceiptPrinter::execute(const EscPosCommand& command, QByteArray& answer)
{
    QString remark = renderer_.apply(command);
    clipped_ += renderer_.takeClipped();
    // A command the printer could not use counts as unknown, whether it belongs to another language or came
    // malformed (a Star QR code's data without its header).
    if (command.kind == Kind::Unknown || command.kind == Kind::Malformed)
        ++unknown_;
    if (command.kind == Kind::StatusTransmit) {
        // GS r 1 and ESC v: the paper sensors; GS r 2: the drawer.
        const bool drawer = command.n == 2 || command.n == '2';
        const char reply = drawer ? PrinterStatus::drawerStatus() : status_.paperSensorStatus();
        if (canAnswer_) {
            answer.append(reply);
            remark = answered(drawer ? Answer::Drawer : Answer::PaperSensor, QByteArrayView(&reply, 1));
        } else {
            remark = QStringLiteral("not answered: no back channel");
        }
    } else if (command.kind == Kind::PrinterId) {
        const QByteArray reply = printerId(command.n);
        if (!canAnswer_) {
            remark = QStringLiteral("not answered: no back channel");
        } else if (reply.isEmpty()) {
            remark = QStringLiteral("not answered: no such ID");
        } else {
            answer.append(reply);
            remark = QStringLiteral("answered ") + spacedHex(reply);
        }
    } else if (star_ && (command.kind == Kind::AutomaticStatusBack || command.kind == Kind::JobEnd)) {
        remark = starStatus(command, answer);
    } else if (command.kind == Kind::AutomaticStatusBack) {
        // Enabling sends the status at once; from then on each change of an enabled kind sends it again.
        automaticKinds_ = command.n & 0x0F;
        if (automaticKinds_ != 0) {
            const QByteArray block = status_.automaticStatus();
            send(answer, block);
            remark = canAnswer_ ? QStringLiteral("sent ") + spacedHex(block) + QStringLiteral(": ") +
                                      StatusDecoder::describe(Answer::Automatic, block)
                                : QStringLiteral("not sent: no back channel");
        }
    } else if (command.kind == Kind::RealTimeRequest) {
        remark = QStringLiteral("ignored: no such request");
    }
    // Past the log's room a line is only counted: it is not even written out.
    if (logFull()) {
        ++unlogged_;
    } else {
        QString line = command.describe();
        if (!remark.isEmpty())
            line += QStringLiteral(" [") + remark + QLatin1Char(']');
        addLog(line);
    }
    if (command.kind == Kind::Cut) {
        closeReceipt();
    } else if (renderer_.printedHeight() >= MaxReceiptHeight) {
        // One picture holds at most so much paper: the rest goes on as the next receipt, and both say so.
        addLog(QStringLiteral("[paper limit: %1 dots (%2 m) printed, the receipt goes on as the next one]")
                   .arg(renderer_.printedHeight())
                   .arg(renderer_.printedHeight() / 8000.0, 0, 'f', 2));
        closeReceipt();
        continued_ = true;
    }
}

QByteArray ReceiptPrinter::printerId(int n) const
{
    // As the model would say it: one byte for the IDs of 1 to 3 (or '1' to '3'), a block "_...NUL" for
    // the information of 65 to 69.
    const PrinterModel& model = this->model();
    const auto models = PrinterModel::all();
    const qsizetype index =
        std::distance(models.begin(), std::find_if(models.begin(), models.end(), [&](const PrinterModel& m) {
                          return qstrcmp(m.name, model.name) == 0;
                      }));
    const auto block = [](const QByteArray& text) { return '_' + text + '\0'; };
    switch (n) {
    case 1:
    case '1':
        return QByteArray(1, static_cast<char>(0x20 + index));
    case 2:
    case '2':
        // Multi-byte characters (Korean) and an autocutter.
        return QByteArray(1, '\x03');
    case 3:
    case '3':
        return QByteArray(1, '\x10');
    case 'A':
        return block("1.00");
    case 'B':
        return block("QUORVANE");
    case 'C':
        return block(QByteArray(model.name).toUpper());
    case 'D':
        return block("000000000001");
    case 'E':
        return block("KOREAN");
    default:
        return {};
    }
}

void ReceiptPrinter::releaseHeld(QByteArray& answer)
{
    if (held_.empty())
        return;
    addLog(QStringLiteral("[printing again: %1 commands held]").arg(held_.size()));
    while (!held_.empty() && status_.printing()) {
        const EscPosCommand command = std::move(held_.front());
        held_.pop_front();
        heldBytes_ -= footprint(command);
        if (answersWhenPrinted(command))
            --heldRequests_;
        execute(command, answer);
    }
}

void ReceiptPrinter::dropHeld()
{
    if (!held_.empty())
        addLog(QStringLiteral("[%1 held commands dropped]").arg(held_.size()));
    held_.clear();
    heldBytes_ = 0;
    heldRequests_ = 0;
    renderer_.clearLineBuffer();
}

void ReceiptPrinter::sendStatusChange(const QByteArray& before, QByteArray& answer)
{
    const QByteArray after = statusBlock();
    const bool changed = star_ ? (automaticKinds_ & 0x01) && before != after
                               : (automaticKinds_ & PrinterStatus::changedKinds(before, after)) != 0;
    if (changed)
        send(answer, after);
}

QByteArray ReceiptPrinter::setFault(Fault fault, bool on, const QString& cause)
{
    QByteArray answer;
    const QByteArray before = statusBlock();
    status_.set(fault, on);
    const QString change =
        QStringLiteral("fault %1 %2").arg(PrinterStatus::name(fault), on ? "set" : "cleared");
    addLog(QLatin1Char('[') + change + (cause.isEmpty() ? QString() : QLatin1Char(' ') + cause) +
           QLatin1Char(']'));
    sendStatusChange(before, answer);
    if (status_.printing())
        releaseHeld(answer);
    return answer;
}

void ReceiptPrinter::closeReceipt()
{
    if (unlogged_ > 0) {
        const qsizetype count = unlogged_;
        log_ << QStringLiteral("[%1 more lines not logged: a receipt's log keeps %2 lines or %3 characters]")
                    .arg(count)
                    .arg(MaxLogLines)
                    .arg(MaxLogChars);
        newLines_ << log_.last();
    }
    // What the receipt lost, for whoever reads its log (and --fail-on) without reading every line.
    if (clipped_ > 0 || unknown_ > 0) {
        log_ << QStringLiteral("[summary: %1 clipped, %2 unknown]").arg(clipped_).arg(unknown_);
        newLines_ << log_.last();
    }
    unlogged_ = 0;
    logChars_ = 0;
    Receipt receipt;
    clippedTotal_ += std::exchange(clipped_, 0);
    unknownTotal_ += std::exchange(unknown_, 0);
    receipt.paper = renderer_.takeReceipt();
    if (!hasInk(receipt.paper))
        receipt.paper = QImage();
    else
        ++receiptCount_;
    receipt.log = log_;
    log_.clear();
    receipt.bytes = std::exchange(bytes_, QByteArray());
    finished_.push_back(std::move(receipt));
    newReceiptEnds_.push_back(newLines_.size());
    received_ = false;
    if (receiptReady_)
        receiptReady_();
}

void ReceiptPrinter::pressFeed()
{
    if (!status_.printing()) {
        addLog(QStringLiteral("[feed button: nothing fed, printing stopped by %1]")
                   .arg(status_.stoppingFaults()));
        return;
    }
    EscPosCommand feed;
    feed.kind = Kind::FeedLines;
    feed.n = 1;
    (void)renderer_.apply(feed);
    addLog(QStringLiteral("[feed button: one line fed]"));
}

bool ReceiptPrinter::endReceipt()
{
    QByteArray ignored;
    for (const EscPosCommand& command : decoder_.flushText())
        handle(command, ignored);
    // Printing stopped: commands held, or paper printed before the fault, belong to this receipt, which goes
    // on once printing does. A job of status requests alone has nothing to wait for: it ends, and its lines
    // reach the log.
    if (!received_ || (!status_.printing() && (!held_.empty() || hasInk(renderer_.paper()))))
        return false;
    closeReceipt();
    return true;
}

bool ReceiptPrinter::switchOff()
{
    if (finish())
        return true;
    if (held_.empty()) {
        // Fault changes since the last receipt, nothing received after them: the last lines of the log.
        if (log_.isEmpty())
            return false;
        closeReceipt();
        return true;
    }
    addLog(QStringLiteral("[%1 held commands not printed: printing stopped by %2]")
               .arg(held_.size())
               .arg(status_.stoppingFaults()));
    held_.clear();
    heldBytes_ = 0;
    heldRequests_ = 0;
    closeReceipt();
    return true;
}

bool ReceiptPrinter::finish()
{
    QByteArray ignored;
    for (const EscPosCommand& command : decoder_.finish())
        handle(command, ignored);
    // Half a request at the end of this stream must not join with the first bytes of the next one.
    scanner_.reset();
    return endReceipt();
}

std::vector<Receipt> ReceiptPrinter::takeReceipts()
{
    std::vector<Receipt> out;
    out.swap(finished_);
    return out;
}

QStringList ReceiptPrinter::takeNewLogLines(std::vector<qsizetype>* receiptEnds)
{
    QStringList out;
    out.swap(newLines_);
    if (receiptEnds)
        *receiptEnds = std::move(newReceiptEnds_);
    // A vector moved from is not sure to be empty. Without receiptEnds the positions are dropped
    // too, since they count lines that have now been handed out.
    newReceiptEnds_.clear();
    return out;
}

} // namespace qv::printer
