#pragma once

// printer
#include "printer/commands/escposcommand.h"
#include "printer/commands/escposdecoder.h"
#include "printer/commands/printerstatus.h"
#include "printer/commands/realtimescanner.h"
#include "printer/paper/receipt.h"
#include "printer/paper/receiptrenderer.h"

// Qt
#include <QByteArrayView>

// std
#include <deque>
#include <vector>

namespace qv::printer
{

// The simulated printer without its line: bytes in, answers and receipts out. A receipt ends with a cut,
// with a pause on the line (endReceipt) or once its paper reaches MaxReceiptHeight (the command that got
// it there may take it further, up to ReceiptRenderer::MaxPaperHeight).
//
// Real-time requests are answered as their last byte arrives, wherever they stand in the stream. While a
// fault stops printing, everything else is decoded and held, and printed in order once the fault clears.
class ReceiptPrinter
{
public:
    using Fault = PrinterStatus::Fault;
    using CharacterMode = EscPosDecoder::CharacterMode;
    static constexpr int MaxReceiptHeight = 120000; // 15 m

    // Without a back channel (a parallel port) status requests are logged but not answered.
    explicit ReceiptPrinter(bool canAnswer = true) : canAnswer_(canAnswer) {}

    // The memory switch: how text reads at power-on and after ESC @ (Korean by default). Before the first
    // byte.
    void setStartMode(CharacterMode mode) { decoder_.setStartMode(mode); }

    // Takes bytes from the line; returns what the printer sends back.
    QByteArray receive(QByteArrayView bytes);
    // A pause on the line: the text received so far is logged and printed, and a receipt that holds
    // anything ends (not while printing is stopped: what is held belongs to it). True when a receipt ended.
    bool endReceipt();
    // The end of the stream: a command left incomplete is logged as truncated, then the receipt ends.
    bool finish();
    // The printer is switched off: as finish, and a receipt whose commands wait behind a fault ends too,
    // with a line saying what was not printed.
    bool switchOff();

    [[nodiscard]] const PrinterStatus& status() const { return status_; }
    // Puts the printer into a fault or out of it; returns what it sends (automatic status back). Once
    // nothing stops printing any more, what was held is printed.
    QByteArray setFault(Fault fault, bool on);
    // Commands received while printing was stopped, waiting to be printed.
    [[nodiscard]] qsizetype heldCommands() const { return static_cast<qsizetype>(held_.size()); }

    [[nodiscard]] std::vector<Receipt> takeReceipts();
    // Log lines decoded since the last call (for a live view). `receiptEnds` receives, for each receipt
    // that ended meanwhile, the number of these lines that came before its end.
    [[nodiscard]] QStringList takeNewLogLines(std::vector<qsizetype>* receiptEnds = nullptr);
    [[nodiscard]] const QStringList& currentLog() const { return log_; }
    [[nodiscard]] QImage currentPaper() const { return renderer_.paper(); }
    [[nodiscard]] int receiptCount() const { return receiptCount_; }

private:
    void decode(QByteArrayView bytes, QByteArray& answer);
    void answerRealTime(const QByteArray& request, QByteArray& answer);
    void handle(const EscPosCommand& command, QByteArray& answer);
    void execute(const EscPosCommand& command, QByteArray& answer);
    void releaseHeld(QByteArray& answer);
    void dropHeld();
    // After a change of state: the automatic status, when a kind that GS a enabled changed.
    void sendStatusChange(const QByteArray& before, QByteArray& answer);
    void send(QByteArray& answer, QByteArrayView bytes) const;
    void addLog(const QString& line);
    void closeReceipt();

    bool canAnswer_;
    EscPosDecoder decoder_;
    RealTimeScanner scanner_;
    ReceiptRenderer renderer_;
    PrinterStatus status_;
    std::deque<EscPosCommand> held_;
    int automaticKinds_ = 0; // GS a n
    bool received_ = false;  // something arrived since the receipt began (not just a fault set or cleared)
    bool continued_ = false; // the receipt before ended at the paper limit: this one goes on from it
    QStringList log_;
    QStringList newLines_;
    std::vector<qsizetype> newReceiptEnds_;
    std::vector<Receipt> finished_;
    int receiptCount_ = 0;
};

} // namespace qv::printer
