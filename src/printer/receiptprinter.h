#pragma once

#include "escposcommand.h"
#include "escposdecoder.h"
#include "receipt.h"
#include "receiptrenderer.h"

#include <QByteArrayView>
#include <vector>

namespace qv::printer
{

// The simulated printer without its line: bytes in, answers and receipts out. A receipt ends with a cut,
// with a pause on the line (endReceipt) or once its paper reaches MaxReceiptHeight (the command that got
// it there may take it further, up to ReceiptRenderer::MaxPaperHeight).
class ReceiptPrinter
{
public:
    static constexpr int MaxReceiptHeight = 30000;

    // Without a back channel (a parallel port) status requests are logged but not answered.
    explicit ReceiptPrinter(bool canAnswer = true) : canAnswer_(canAnswer) {}

    // The bytes of an idle, on-line printer with paper: the answer to DLE EOT n (n 1..4).
    [[nodiscard]] static char statusByte(int n);

    // Takes bytes from the line; returns what the printer sends back.
    QByteArray receive(QByteArrayView bytes);
    // A pause on the line: the text received so far is logged and printed, and a receipt that holds
    // anything ends. Returns true when a receipt ended.
    bool endReceipt();
    // The end of the stream: a command left incomplete is logged as truncated, then the receipt ends.
    bool finish();

    [[nodiscard]] std::vector<Receipt> takeReceipts();
    // Log lines decoded since the last call (for a live view). `receiptEnds` receives, for each receipt
    // that ended meanwhile, the number of these lines that came before its end.
    [[nodiscard]] QStringList takeNewLogLines(std::vector<qsizetype>* receiptEnds = nullptr);
    [[nodiscard]] const QStringList& currentLog() const { return log_; }
    [[nodiscard]] QImage currentPaper() const { return renderer_.paper(); }
    [[nodiscard]] int receiptCount() const { return receiptCount_; }

private:
    void handle(const EscPosCommand& command, QByteArray& answer);
    void closeReceipt();

    bool canAnswer_;
    EscPosDecoder decoder_;
    ReceiptRenderer renderer_;
    QStringList log_;
    QStringList newLines_;
    std::vector<qsizetype> newReceiptEnds_;
    std::vector<Receipt> finished_;
    int receiptCount_ = 0;
};

} // namespace qv::printer
