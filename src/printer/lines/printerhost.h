#pragma once

// printer
#include "printer/paper/receipt.h"
#include "printer/paper/receiptprinter.h"

// Qt
#include <QObject>
#include <QTimer>

namespace qv::printer
{

class PrinterLine;

// Runs the simulated printer on a line: feeds it what arrives, sends its answers back, and ends a
// receipt after a pause of IdleMs without bytes, or when the sender goes away.
class PrinterHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int IdleMs = 2000;

    explicit PrinterHost(PrinterLine& line, QObject* parent = nullptr);

    [[nodiscard]] ReceiptPrinter& printer() { return printer_; }
    // The fault panel and --fault: sets or clears a fault and sends what the printer answers to it.
    void setFault(ReceiptPrinter::Fault fault, bool on);
    // Before exiting: reads what is still waiting on the line, then ends the receipt in progress.
    void shutDown();

signals:
    // New log lines and paper (the current receipt's paper is printer().currentPaper()).
    void printed(const QStringList& newLogLines);
    void receiptFinished(const qv::printer::Receipt& receipt);
    // The faults may have changed (a DLE ENQ recovers from errors) or commands were held or released.
    void statusChanged();

private:
    void take(const QByteArray& bytes);
    void endJob();
    void publish();

    PrinterLine& line_;
    ReceiptPrinter printer_;
    QTimer idle_;
};

} // namespace qv::printer
