#pragma once

// printer
#include "printer/station/runoptions.h"
#include "printer/station/station.h"

// Qt
#include <QObject>
#include <QString>

// std
#include <functional>
#include <memory>
#include <vector>

namespace qv::printer
{

class ControlChannel;

// The simulated printer's run: every printer of the command line, from its line to its files.
//
// Principles of operation
// - What flows where. Bytes arrive on a line (lines/: a pseudo-terminal, a FIFO, a TCP port and its
//   connections, a job file). The station's PrinterHost takes them off the line in slices of
//   PrinterHost::Slice bytes and feeds the paper's ReceiptPrinter (paper/), which decodes them (commands/)
//   and draws them; its answers to status requests go back on the same line. A receipt ends with a cut,
//   after PrinterHost::IdleMs without a byte, when the sender goes away, or when the run ends; the host
//   then hands the finished Receipt to its Station (receiptFinished), once. Headless, the station writes it
//   (ReceiptWriter: receipt-NNN.png and .log into its folder), then holds the written receipt against its
//   golden one (GoldenFolder), then counts it towards --stop-after. With a window, the window (the
//   display) is given the host and shows its receipts itself. Nothing flows back: the files never reach
//   the paper, and the paper reaches the line only as answers.
// - Who owns what. The run owns the stations, the control channel and the termination signal; a station
//   owns its line, its host, its writer, its golden folder and its display; the host owns the printer and
//   the receipt in progress. A finished Receipt is a value (its paper an implicitly shared image) that the
//   station writes and lets go; nothing of the run keeps a receipt once it is written.
// - The bounds. While a fault stops printing, the printer holds at most ReceiptPrinter::MaxHeldBytes of
//   decoded commands; once full, the host stops reading the line, and the sender is held back by the line
//   itself (the TCP window, a blocked writer on the pty or FIFO). A receipt is at most
//   ReceiptPrinter::MaxReceiptHeight dots long, its log ReceiptPrinter::MaxLogLines lines. A TCP line keeps
//   TcpLine::MaxWaiting clients waiting and TcpLine::ReservedDescriptors descriptors in reserve.
// - Faults reach a printer from its timeline (--fault, --faults: applied by the host at the start, at a
//   byte, after receipts or after a time), from the control channel (to the printers it names, by name or
//   port),
//   and from the window's fault panel; the host answers each change on the line as the printer would.
// - The order of a run. The termination signal is armed before the first address is printed, so that
//   whoever starts the printer may stop it as soon as it knows where it listens. The out folder is made
//   and tried first, then every line is opened, each printer's folder made and the control channel opened;
//   only then is every address printed on standard output, one a line, in the order of the options, and
//   do the printers run. The faults of the start are set once the writers are connected (they are in the
//   first receipt's log); the companion (the web page, whose address is printed after the lines') starts
//   next, and the ready file is written last, once everything listens. The companion ends as soon as the
//   event loop does, so that no request reaches a printer that is going away.
// - The end. A printer has done its part once its --stop-after receipts are written (it then takes no
//   more jobs) or its job file is read and printed; the run ends when every printer has, at a signal, or
//   at its deadline (--timeout), which names what was missing.
// - The exit status: 1 when a line or the control channel cannot be opened, a golden receipt differed
//   (or was not printed) or commands were still held at the end of a job file; FilesStatus when a folder
//   or file of the run cannot be made or written; TimeoutStatus at the deadline; otherwise that of the
//   event loop.
class PrinterRun
{
public:
    // A folder or file of the run that could not be made or written: --out, a printer's folder, the ready
    // file.
    static constexpr int FilesStatus = 3;
    // The run's deadline passed (--timeout): as a shell says of a program SIGALRM ended.
    static constexpr int TimeoutStatus = 128 + 14;

    explicit PrinterRun(const RunOptions& options);
    ~PrinterRun();
    PrinterRun(const PrinterRun&) = delete;
    PrinterRun& operator=(const PrinterRun&) = delete;

    // Runs every printer until the run ends and returns the exit status. Without a display the printers
    // are headless. The application object must exist.
    // What runs beside the printers (their web page): made once every station has started, before the
    // event loop; ended as soon as the loop has, before any station. Null with `error` set when it cannot
    // start.
    using Companion =
        std::function<std::unique_ptr<QObject>(const std::vector<Station*>& stations, QString* error)>;

    // With a companion the receipts are written beside the display too.
    [[nodiscard]] int exec(const Station::Display& display, const Companion& companion = {});

private:
    // One line of the control channel, for the printers it names (by name or port) or all of them.
    QString control(const QString& text);
    // A printer has done what it was asked: the run ends once every one has.
    void stationEnded();
    // Makes `folder` and sees that a file can be written into it; false with `error` set.
    [[nodiscard]] static bool prepareFolder(const QString& folder, QString* error);
    // --ready-file: each printer's name, address, host and port, one printer a line.
    [[nodiscard]] bool writeReadyFile(QString* error) const;
    // Whether each printer has a folder of its own under --out and --compare, named by the printer.
    [[nodiscard]] bool ownFolders() const;
    // Golden folders of printers that are not in this run: each is named; 1 when that fails a comparison.
    [[nodiscard]] int goldenPrintersNotRun() const;

    const RunOptions& options_;
    std::vector<std::unique_ptr<Station>> stations_;
    std::unique_ptr<ControlChannel> channel_;
};

} // namespace qv::printer
