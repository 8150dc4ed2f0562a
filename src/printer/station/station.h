#pragma once

// printer
#include "printer/station/printeroptions.h"
#include "printer/station/runoptions.h"

// Qt
#include <QObject>
#include <QString>

// std
#include <functional>
#include <memory>
#include <utility>

namespace qv::printer
{

class GoldenFolder;
class PrinterHost;
class PrinterLine;
class ReceiptWriter;
struct Receipt;

// One printer of the run: its line, the host that runs the printer on it, and where its receipts go. Each
// receipt the host finishes comes here once: headless, it is written into the station's folder, then held
// against its golden one, then counted towards --stop-after; with a display, the display shows it.
class Station
{
public:
    // What shows a printer that runs with a window: made for the host once it runs, kept as long as the
    // station.
    using Display = std::function<std::unique_ptr<QObject>(PrinterHost& host, const QString& linePath)>;
    // Told of each receipt once it is written, with its number and what its golden comparison said (empty
    // when it matched or there is none).
    using Written = std::function<void(int number, const Receipt& receipt, const QString& verdict)>;

    // Opens the printer's line as the options say (the job file, the FIFO, the TCP port or the
    // pseudo-terminal); null with `error` set when it cannot be opened.
    [[nodiscard]] static std::unique_ptr<Station>
    open(const RunOptions& options, const PrinterOptions::Printer& printer, QString* error);

    Station(std::unique_ptr<PrinterLine> line, const QString& name);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    [[nodiscard]] PrinterLine& line() { return *line_; }
    // The TCP port the line listens on, 0 for a line that is no TCP port.
    [[nodiscard]] quint16 port() const { return port_; }
    // The printer's name: its --name, else its port, else "printer" (the one printer of a pseudo-terminal,
    // a FIFO or a job file).
    [[nodiscard]] QString name() const;
    // Whether --name named it.
    [[nodiscard]] bool named() const { return !name_.isEmpty(); }
    // Valid once started.
    [[nodiscard]] PrinterHost& host() { return *host_; }

    // Starts the printer on the line. Without a display its receipts are written into `folder` and held
    // against the golden folder of `paper`. `ended` is called once the printer has done what the run asks
    // of it (see ended()).
    void start(const RunOptions::Paper& paper, const QString& folder, const Display& display,
               std::function<void()> ended, bool write = false);
    // With `write` the receipts are written beside the display too. Where it writes them (empty when it
    // does not), whether it compares them, and who else is told of each (set before the event loop runs).
    [[nodiscard]] QString folder() const;
    [[nodiscard]] bool compared() const { return golden_ != nullptr; }
    void setWritten(Written written) { written_ = std::move(written); }
    // The printer has done what the run asks of it: its --stop-after receipts have ended (it takes no
    // more jobs), or its job file is read to its end and printed, or given up on when what it holds can no
    // longer be released (no clearing of the timeline is still to come).
    [[nodiscard]] bool ended() const { return ended_; }
    // What the printer has not done yet of what the run asks, for a run cut short; empty when nothing.
    [[nodiscard]] QString missing() const;
    // The exit status, once the event loop has ended with `status`: a file of the run that could not be
    // written makes it 3, else a golden receipt that differed or was not printed 1, and so do commands still
    // held at the end of a job file.
    [[nodiscard]] int finish(int status);

private:
    void take(const Receipt& receipt);
    // Receipt `number` is written: held against its golden one, and the others told.
    void written(int number, const Receipt& receipt);
    // At the end of a job file, and after each change while it waits: ends the printer once nothing is
    // held, or nothing still to come of the timeline may release it.
    void settleInput();
    void end();

    std::unique_ptr<PrinterLine> line_;
    QString name_;
    quint16 port_ = 0;
    std::unique_ptr<PrinterHost> host_;
    std::unique_ptr<ReceiptWriter> writer_;
    std::unique_ptr<GoldenFolder> golden_;
    std::unique_ptr<QObject> display_;
    Written written_;
    RunOptions::Paper paper_;
    int receipts_ = 0;
    std::function<void()> onEnded_;
    bool inputEnded_ = false;
    bool settling_ = false;
    bool heldAtEnd_ = false;
    bool ended_ = false;
};

} // namespace qv::printer
