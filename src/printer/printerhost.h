#pragma once

#include "receipt.h"
#include "receiptprinter.h"

#include <QObject>
#include <QTimer>

namespace qv::printer
{

class PrinterLine;

// Runs the simulated printer on a line: feeds it what arrives, sends its answers back, and ends a
// receipt after a pause of IdleMs without bytes.
class PrinterHost : public QObject
{
    Q_OBJECT
public:
    static constexpr int IdleMs = 2000;

    explicit PrinterHost(PrinterLine& line, QObject* parent = nullptr);

    [[nodiscard]] ReceiptPrinter& printer() { return printer_; }
    // Before exiting: reads what is still waiting on the line, then ends the receipt in progress.
    void shutDown();

signals:
    // New log lines and paper (the current receipt's paper is printer().currentPaper()).
    void printed(const QStringList& newLogLines);
    void receiptFinished(const qv::printer::Receipt& receipt);

private:
    void take(const QByteArray& bytes);
    void publish();

    PrinterLine& line_;
    ReceiptPrinter printer_;
    QTimer idle_;
};

} // namespace qv::printer
