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

    // Opens the printer's line as the options say (the job file, the FIFO, the TCP port or the
    // pseudo-terminal); null with `error` set when it cannot be opened.
    [[nodiscard]] static std::unique_ptr<Station>
    open(const RunOptions& options, const PrinterOptions::Printer& printer, QString* error);

    explicit Station(std::unique_ptr<PrinterLine> line);
    ~Station();
    Station(const Station&) = delete;
    Station& operator=(const Station&) = delete;

    [[nodiscard]] PrinterLine& line() { return *line_; }
    // The TCP port the line listens on, 0 for a line that is no TCP port.
    [[nodiscard]] quint16 port() const { return port_; }
    // Valid once started.
    [[nodiscard]] PrinterHost& host() { return *host_; }

    // Starts the printer on the line. Without a display its receipts are written into `folder` and held
    // against the golden folder of `paper`.
    void start(const RunOptions::Paper& paper, const QString& folder, const Display& display);
    // The exit status, once the event loop has ended with `status`: a golden receipt that differed or was
    // not printed makes it 1.
    [[nodiscard]] int finish(int status);

private:
    void take(const Receipt& receipt);
    void written(int number, const Receipt& receipt);

    std::unique_ptr<PrinterLine> line_;
    quint16 port_ = 0;
    std::unique_ptr<PrinterHost> host_;
    std::unique_ptr<ReceiptWriter> writer_;
    std::unique_ptr<GoldenFolder> golden_;
    std::unique_ptr<QObject> display_;
    RunOptions::Paper paper_;
    int receipts_ = 0;
};

} // namespace qv::printer
