/*
 * Connects a line to the simulated printer: arriving bytes go into the printer, its answers go
 * back on the line, and publish() emits the log lines and receipts that resulted. A receipt is
 * ended by the idle timer, by the line's ended signal or by shutDown(). Each of these paths
 * finishes with publish(), the one place where results reach listeners.
 */
#include "printer/lines/printerhost.h"

// printer
#include "printer/lines/printerline.h"

namespace qv::printer
{

PrinterHost::PrinterHost(PrinterLine& line, QObject* parent)
    : QObject(parent), line_(line), printer_(line.canAnswer())
{
    idle_.setSingleShot(true);
    idle_.setInterval(IdleMs);
    connect(&line_, &PrinterLine::received, this, &PrinterHost::take);
    connect(&line_, &PrinterLine::ended, this, &PrinterHost::endJob);
    connect(&idle_, &QTimer::timeout, this, [this] {
        printer_.endReceipt();
        publish();
    });
}

void PrinterHost::take(const QByteArray& bytes)
{
    const QByteArray answer = printer_.receive(bytes);
    if (!answer.isEmpty())
        line_.write(answer);
    // Starting a running timer begins its interval again, so a receipt ends only after a full 2000
    // ms without bytes.
    idle_.start();
    publish();
}

void PrinterHost::endJob()
{
    idle_.stop();
    printer_.finish();
    publish();
}

void PrinterHost::setFault(ReceiptPrinter::Fault fault, bool on)
{
    const QByteArray answer = printer_.setFault(fault, on);
    if (!answer.isEmpty())
        line_.write(answer);
    // What was held and is printed now ends as any receipt does, after a pause.
    idle_.start();
    publish();
}

void PrinterHost::publish()
{
    // In the order it happened: the lines of a receipt, its end, then the lines after it.
    std::vector<qsizetype> ends;
    const QStringList lines = printer_.takeNewLogLines(&ends);
    const std::vector<Receipt> receipts = printer_.takeReceipts();
    qsizetype from = 0;
    for (size_t i = 0; i < receipts.size(); ++i) {
        const qsizetype end = i < ends.size() ? ends[i] : from;
        if (end > from)
            emit printed(lines.mid(from, end - from));
        emit receiptFinished(receipts[i]);
        from = std::max(from, end);
    }
    if (from < lines.size())
        emit printed(lines.mid(from));
    emit statusChanged();
}

void PrinterHost::shutDown()
{
    idle_.stop();
    const QByteArray waiting = line_.drain();
    if (!waiting.isEmpty()) {
        const QByteArray answer = printer_.receive(waiting);
        if (!answer.isEmpty())
            line_.write(answer);
    }
    printer_.switchOff();
    publish();
}

} // namespace qv::printer
