#pragma once

// printer
#include "printer/commands/codetable.h"
#include "printer/commands/commandset.h"
#include "printer/commands/escposcommand.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>

// std
#include <vector>

namespace qv::printer
{

// Turns the bytes a receipt printer receives into commands, by the table of its command set. Incremental and
// pure: bytes may arrive in
// chunks of any size, and a command split across chunks decodes exactly as if it had come in one piece.
// Every byte ends up in exactly one command; bytes that start nothing the printer knows become Unknown
// commands of the command's documented length (or one byte), and decoding goes on after them.
class CommandDecoder
{
public:
    // Data longer than this is skipped unread rather than kept (a header may announce gigabytes).
    static constexpr qsizetype MaxData = 1 << 20;
    // A text run without a control byte is handed out in pieces of about this size.
    static constexpr qsizetype MaxTextRun = 4096;

    // How text reads at power-on and after ESC @, as a printer's memory switch sets it: Korean character
    // mode (CP949) or the ESC t table.
    enum class CharacterMode { Korean, International };

    explicit CommandDecoder(CharacterMode start = CharacterMode::Korean,
                            const CommandSet& set = CommandSet::escPos())
        : base_(&set), set_(&set)
    {
        setStartMode(start);
    }
    // Also the mode from now on: meant for before the first byte.
    void setStartMode(CharacterMode start);

    [[nodiscard]] std::vector<EscPosCommand> feed(QByteArrayView bytes);
    // A pause on the line: hand out the text received so far (a pending command stays pending).
    [[nodiscard]] std::vector<EscPosCommand> flushText();
    // The end of the stream: the pending text, and a Truncated command for a command left incomplete.
    [[nodiscard]] std::vector<EscPosCommand> finish();
    // True when no text, no partial command and no data to skip are pending.
    [[nodiscard]] bool idle() const { return pending_.isEmpty() && text_.isEmpty() && skipRemaining_ == 0; }
    // True while a command has begun and not ended (its parameters or data are being received).
    [[nodiscard]] bool inCommand() const { return !pending_.isEmpty() || skipRemaining_ > 0; }
    // The bytes of the command being received.
    [[nodiscard]] QByteArrayView pending() const { return pending_; }

    [[nodiscard]] const CommandSet& commandSet() const { return *base_; }

private:
    void emitText(std::vector<EscPosCommand>& out);
    void follow(EscPosCommand& command);
    void followQrCode(EscPosCommand& command);

    const CommandSet* base_; // the printer's language
    const CommandSet* set_;  // the one read now: the base, or a mode of it
    QByteArray pending_;     // the command being received, from its first byte
    QByteArray text_;        // the text run being received
    bool textLead_ = false;  // the last text byte is a CP949 lead byte waiting for its trail byte
    qint64 skipRemaining_ = 0;
    qint64 skipTotal_ = 0;
    // Text bytes read as CP949 in Korean character mode (FS &, on at power-on unless the start mode is
    // international), else by the ESC t table.
    CharacterMode start_ = CharacterMode::Korean;
    bool korean_ = true;
    const CodeTable* codeTable_ = &CodeTable::standard();
    // The QR code's commands so far: data stored since ESC @, settings sent since, and the text bytes that
    // came after the settings.
    bool qrStored_ = false;
    bool qrSettings_ = false;
    qsizetype qrStrayText_ = 0;
};

} // namespace qv::printer
