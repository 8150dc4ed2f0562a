#pragma once

// printer
#include "printer/commands/commandset.h"
#include "printer/paper/printermodel.h"
#include "printer/paper/receiptprinter.h"
#include "printer/station/goldenfolder.h"
#include "printer/station/printeroptions.h"

// Qt
#include <QString>
#include <QStringList>

class QCommandLineParser;

namespace qv::printer
{

// The command line of a run, past what the program answers by itself (help, version, the command list):
// which lines the printers listen on, and what becomes of their paper. Read whole before anything opens,
// so that a mistake on the command line costs nothing but its message.
class RunOptions
{
public:
    // What the paper's options ask: the character mode at power-on, golden receipts, an end after N
    // receipts.
    struct Paper {
        PrinterModel model = PrinterModel::standard();
        ReceiptPrinter::CharacterMode mode = ReceiptPrinter::CharacterMode::Korean;
        // --command-set: the language instead of the model's.
        const CommandSet* commandSet = nullptr;
        // --fail-on: the exit status is 1 when print ran past the head, or a command was unknown.
        bool failOnClipped = false;
        bool failOnUnknown = false;
        QString golden; // --compare DIR
        bool updateGolden = false;
        std::vector<GoldenFolder::MaskedRows> masked; // --mask-rows
        int stopAfter = 0;                            // 0: runs until stopped
    };

    // The options of the lines (--link, --lpt, --tcp, --input), the printers' and the paper's.
    static void addTo(QCommandLineParser& parser);
    // Reads the paper's options (the model, the language, the mode, golden receipts, --stop-after): what
    // listing the commands needs. False with `error` set for a mistake on the command line.
    bool readPaper(const QCommandLineParser& parser, QString* error);
    // Reads the rest, once the paper's are read; `arguments` (the command line as given) tell which printer
    // each --fault and --faults belong to. False with `error` set for a mistake on the command line.
    bool read(const QCommandLineParser& parser, const QStringList& arguments, QString* error);

    [[nodiscard]] bool headless() const { return headless_; }
    // The folder the receipts are written into (headless).
    [[nodiscard]] const QString& out() const { return out_; }
    // Where the pseudo-terminal is linked, or empty.
    [[nodiscard]] const QString& link() const { return link_; }
    // The FIFO of --lpt, or empty.
    [[nodiscard]] const QString& lpt() const { return lpt_; }
    // The job file of --input ("-" for standard input), or empty.
    [[nodiscard]] const QString& input() const { return input_; }
    // --ready-file: written once every line and the control channel listen; or empty.
    [[nodiscard]] const QString& readyFile() const { return readyFile_; }
    // --timeout in milliseconds: the run's deadline; 0 for none.
    [[nodiscard]] qint64 timeoutMs() const { return timeoutMs_; }
    [[nodiscard]] const PrinterOptions& printers() const { return printers_; }
    [[nodiscard]] const Paper& paper() const { return paper_; }

private:
    bool headless_ = false;
    QString out_;
    QString link_;
    QString lpt_;
    QString input_;
    QString readyFile_;
    qint64 timeoutMs_ = 0;
    PrinterOptions printers_;
    Paper paper_;
};

} // namespace qv::printer
