#pragma once

// printer
#include "printer/commands/commanddecoder.h"
#include "printer/commands/escposcommand.h"
#include "printer/commands/printerstatus.h"
#include "printer/commands/realtimescanner.h"
#include "printer/paper/receipt.h"
#include "printer/paper/receiptrenderer.h"

// Qt
#include <QByteArrayView>

// std
#include <deque>
#include <functional>
#include <vector>

namespace qv::printer
{

// The simulated printer without its line: bytes in, answers and receipts out. A receipt ends with a cut,
// with a pause on the line (endReceipt) or once its paper reaches MaxReceiptHeight (the command that got
// it there may take it further, up to ReceiptRenderer::MaxPaperHeight).
//
// Real-time requests are answered as their last byte arrives, wherever they stand in the stream. While a
// fault stops printing, everything else is decoded and held, and printed in order once the fault clears.
//
// Memory stays bounded whatever arrives: a receipt is handed on as soon as it ends (receiptReady), at most
// MaxHeldBytes of commands are held while printing is stopped (full() asks the line to stop reading), and a
// receipt's log keeps at most MaxLogLines lines and MaxLogChars characters. A receipt with nothing printed on
// it (a status request alone, an ESC @ or a line feed after the cut) has a null paper: it is no receipt, only
// log lines.
class ReceiptPrinter
{
public:
    using Fault = PrinterStatus::Fault;
    using CharacterMode = CommandDecoder::CharacterMode;
    static constexpr int MaxReceiptHeight = 120000; // 15 m
    static constexpr qsizetype MaxHeldBytes = 4 * 1024 * 1024;
    static constexpr qsizetype MaxLogLines = 100000;
    static constexpr qsizetype MaxLogChars = 4 * 1024 * 1024;
    // The most of a receipt's own bytes it keeps (as large as a job the web page imports).
    static constexpr qsizetype MaxReceiptBytes = 16 * 1024 * 1024;

    // Without a back channel (a parallel port) status requests are logged but not answered.
    explicit ReceiptPrinter(bool canAnswer = true) : canAnswer_(canAnswer) {}

    // The memory switch: how text reads at power-on and after ESC @ (Korean by default). Before the first
    // byte.
    void setStartMode(CharacterMode mode)
    {
        if (!star_)
            decoder_.setStartMode(mode);
    }
    // The language the printer speaks (ESC/POS by default). Before the first byte. A Star printer reads
    // text by its code tables, whatever the start mode.
    void setCommandSet(const CommandSet& set);
    // Which printer this is: its paper, its head and its command set (the 80 mm printer by default). Before
    // the first byte.
    void setModel(const PrinterModel& model);
    [[nodiscard]] const PrinterModel& model() const { return renderer_.model(); }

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
    // `cause`, when given, follows in the log line ("at 3.002 s by the timeline").
    QByteArray setFault(Fault fault, bool on, const QString& cause = QString());
    // Commands received while printing was stopped, waiting to be printed.
    [[nodiscard]] qsizetype heldCommands() const { return static_cast<qsizetype>(held_.size()); }
    // Among them, status requests that are answered once they are printed (GS r, ESC v): their sender
    // waits for the answer.
    [[nodiscard]] qsizetype heldRequests() const { return heldRequests_; }

    // True while the commands held behind a fault fill their room: the line should stop reading.
    [[nodiscard]] bool full() const { return heldBytes_ >= MaxHeldBytes; }
    [[nodiscard]] qsizetype heldBytes() const { return heldBytes_; }
    // Called each time a receipt ends (printed or not), before anything else is decoded: takeReceipts then
    // holds it, so that the receipts of one large read need not all wait in memory.
    void setReceiptReady(std::function<void()> ready) { receiptReady_ = std::move(ready); }
    // A line for the log from outside the byte stream (the line, the timeline, the control channel).
    void note(const QString& line) { addLog(line); }
    // The feed button: one line of blank paper, unless printing is stopped.
    void pressFeed();

    [[nodiscard]] std::vector<Receipt> takeReceipts();
    // Log lines decoded since the last call (for a live view). `receiptEnds` receives, for each receipt
    // that ended meanwhile, the number of these lines that came before its end.
    [[nodiscard]] QStringList takeNewLogLines(std::vector<qsizetype>* receiptEnds = nullptr);
    [[nodiscard]] const QStringList& currentLog() const { return log_; }
    [[nodiscard]] QImage currentPaper() const { return renderer_.paper(); }
    // Rows [from, from + rows) of currentPaper(), as far as it reaches, and its height.
    [[nodiscard]] QImage currentPaper(int from, int rows) const { return renderer_.paper(from, rows); }
    [[nodiscard]] int currentHeight() const { return renderer_.paperHeight(); }
    // Receipts with something printed on them.
    [[nodiscard]] int receiptCount() const { return receiptCount_; }
    // Over every receipt ended so far, printed or not: what ran past the print area, and the commands the
    // printer did not know.
    [[nodiscard]] int clippedTotal() const { return clippedTotal_; }
    [[nodiscard]] int unknownTotal() const { return unknownTotal_; }
    [[nodiscard]] static bool hasInk(const QImage& paper);

private:
    void decode(QByteArrayView bytes, QByteArray& answer);
    void answerRealTime(const QByteArray& request, QByteArray& answer);
    void handle(const EscPosCommand& command, QByteArray& answer);
    void execute(const EscPosCommand& command, QByteArray& answer);
    void releaseHeld(QByteArray& answer);
    // GS I n: what this printer answers, nothing for an n it does not know.
    [[nodiscard]] QByteArray printerId(int n) const;
    void dropHeld();
    // After a change of state: the automatic status, when a kind that GS a enabled changed.
    void sendStatusChange(const QByteArray& before, QByteArray& answer);
    // The block automatic status sends: ESC/POS's four bytes, or Star's.
    [[nodiscard]] QByteArray statusBlock() const;
    // ESC ACK SOH, ESC RS a and ETB: Star's status.
    [[nodiscard]] QString starStatus(const EscPosCommand& command, QByteArray& answer);
    void send(QByteArray& answer, QByteArrayView bytes) const;
    void addLog(const QString& line);
    [[nodiscard]] bool logFull() const { return log_.size() >= MaxLogLines || logChars_ >= MaxLogChars; }
    void closeReceipt();

    bool canAnswer_;
    CommandDecoder decoder_;
    RealTimeScanner scanner_;
    ReceiptRenderer renderer_;
    PrinterStatus status_;
    std::deque<EscPosCommand> held_;
    qsizetype heldBytes_ = 0;
    qsizetype heldRequests_ = 0;
    qsizetype unlogged_ = 0; // lines of this receipt beyond MaxLogLines or MaxLogChars
    qsizetype logChars_ = 0;
    std::function<void()> receiptReady_;
    bool star_ = false;      // the printer speaks Star
    int automaticKinds_ = 0; // GS a n, ESC RS a n
    int jobs_ = 0;           // ETB: the jobs counted
    bool received_ = false;  // something arrived since the receipt began (not just a fault set or cleared)
    bool continued_ = false; // the receipt before ended at the paper limit: this one goes on from it
    QStringList log_;
    QByteArray bytes_; // the bytes of the receipt in progress
    QStringList newLines_;
    std::vector<qsizetype> newReceiptEnds_;
    std::vector<Receipt> finished_;
    int receiptCount_ = 0;
    int unknown_ = 0; // commands of this receipt the printer did not know
    int clipped_ = 0; // what ran past the print area on this receipt
    int unknownTotal_ = 0;
    int clippedTotal_ = 0;
};

} // namespace qv::printer
