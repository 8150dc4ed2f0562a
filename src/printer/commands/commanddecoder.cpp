#include "printer/commands/commanddecoder.h"

// platform
#include "platform/codepage.h"

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;
using Step = CommandStep;

bool isCp949Lead(unsigned b)
{
    return b >= 0x81 && b <= 0xFE;
}

} // namespace

void CommandDecoder::emitText(std::vector<EscPosCommand>& out)
{
    if (text_.isEmpty())
        return;
    EscPosCommand c;
    c.kind = Kind::Text;
    c.raw = text_;
    c.n = korean_ ? EscPosCommand::KoreanTable : codeTable_->number;
    c.text = korean_ ? qv::codepage::fromAnsi(text_) : codeTable_->decode(text_);
    if (qrSettings_)
        qrStrayText_ += text_.size();
    out.push_back(std::move(c));
    text_.clear();
    textLead_ = false;
}

void CommandDecoder::setStartMode(CharacterMode start)
{
    start_ = start;
    korean_ = start == CharacterMode::Korean;
}

void CommandDecoder::follow(EscPosCommand& command)
{
    // The commands that change how text bytes read.
    if (command.kind == Kind::Initialize) {
        korean_ = start_ == CharacterMode::Korean;
        codeTable_ = &CodeTable::standard();
        set_ = base_;
        qrStored_ = false;
    } else if (command.kind == Kind::TwoDimensionCode && command.n == 49) {
        followQrCode(command);
    } else if (command.kind == Kind::RasterMode) {
        if (const CommandSet* mode = set_->mode())
            set_ = mode;
    } else if (command.kind == Kind::CodeTable) {
        // A table the printer does not have leaves the one before in place, as printers do.
        if (const CodeTable* table = CodeTable::find(command.n)) {
            codeTable_ = table;
            // Korean mode reads text as CP949 whatever table is chosen: a client that expects its table at
            // once is told why its text reads otherwise.
            if (korean_)
                command.note = QStringLiteral("takes effect only after FS . (Korean mode reads CP949)");
        } else {
            command.note = QStringLiteral("table not built in: %1 kept").arg(QLatin1String(codeTable_->name));
        }
    } else if (command.kind == Kind::CharacterMode) {
        korean_ = command.n == 1;
    }
}

void CommandDecoder::followQrCode(EscPosCommand& command)
{
    // A client that sends the settings and then the data without the command that stores it gets its
    // data printed as text and no code: the print says so rather than print nothing silently.
    if (command.m == 65 || command.m == 67 || command.m == 69) {
        qrSettings_ = true;
        qrStrayText_ = 0;
    } else if (command.m == 80) {
        qrStored_ = true;
        qrSettings_ = false;
    } else if (command.m == 81 && !qrStored_ && qrStrayText_ > 0) {
        const bool star = command.raw.startsWith('\x1b');
        command.kind = Kind::Malformed;
        command.name = command.row ? command.row->name() : QString();
        command.note =
            QStringLiteral("no QR code data stored: the %1 bytes after the settings came without %2 "
                           "before them and were printed as text")
                .arg(qrStrayText_)
                .arg(star ? QStringLiteral("ESC GS y D 1 0 nL nH") : QStringLiteral("GS ( k pL pH 31 50 30"));
        qrSettings_ = false;
    }
}

std::vector<EscPosCommand> CommandDecoder::feed(QByteArrayView bytes)
{
    std::vector<EscPosCommand> out;
    qsizetype i = 0;
    const qsizetype size = bytes.size();
    while (i < size) {
        if (skipRemaining_ > 0) {
            const qsizetype take = static_cast<qsizetype>(std::min<qint64>(skipRemaining_, size - i));
            skipRemaining_ -= take;
            i += take;
            continue;
        }
        if (pending_.isEmpty()) {
            const auto b = static_cast<unsigned char>(bytes[i]);
            if (b >= 0x20 && set_->text()) {
                text_.append(static_cast<char>(b));
                textLead_ = korean_ && !textLead_ && isCp949Lead(b);
                ++i;
                if (text_.size() >= MaxTextRun && !textLead_)
                    emitText(out);
                continue;
            }
            emitText(out);
        }
        // Take one byte, or as many as the command is known to still need.
        pending_.append(bytes[i]);
        ++i;
        while (true) {
            Step step = set_->parse(pending_);
            if (!step.done) {
                if (step.need > pending_.size() && i < size) {
                    const qsizetype take = std::min(step.need - pending_.size(), size - i);
                    pending_.append(bytes.sliced(i, take).data(), take);
                    i += take;
                    continue;
                }
                break;
            }
            follow(step.command);
            out.push_back(std::move(step.command));
            skipRemaining_ = step.skip;
            skipTotal_ = step.skip;
            // A command may end before the bytes taken so far (a rejected bar code gives its control byte
            // back): those bytes are read again from the start.
            const QByteArray rest = pending_.mid(step.consumed);
            pending_.clear();
            if (!rest.isEmpty()) {
                std::vector<EscPosCommand> again = feed(rest);
                for (auto& c : again)
                    out.push_back(std::move(c));
            }
            break;
        }
    }
    return out;
}

std::vector<EscPosCommand> CommandDecoder::flushText()
{
    std::vector<EscPosCommand> out;
    emitText(out);
    return out;
}

std::vector<EscPosCommand> CommandDecoder::finish()
{
    std::vector<EscPosCommand> out;
    emitText(out);
    if (!pending_.isEmpty() || skipRemaining_ > 0) {
        EscPosCommand c;
        c.kind = Kind::Truncated;
        c.raw = pending_;
        if (skipRemaining_ > 0) {
            c.skipped = skipTotal_ - skipRemaining_;
            c.note = QStringLiteral("%1 of %2 data bytes missing").arg(skipRemaining_).arg(skipTotal_);
        }
        out.push_back(std::move(c));
    }
    pending_.clear();
    skipRemaining_ = 0;
    skipTotal_ = 0;
    return out;
}

} // namespace qv::printer
