/*
 * Bytes from the line go into the simulated printer and its answer goes straight back; then new
 * log lines and finished receipts are signalled. Each arrival restarts a single-shot timer, whose
 * expiry ends the receipt.
 */
#include "printerhost.h"

#include "printerline.h"

namespace qv::printer
{

PrinterHost::PrinterHost(PrinterLine& line, QObject* parent)
    : QObject(parent), line_(line), printer_(line.canAnswer())
{
    idle_.setSingleShot(true);
    idle_.setInterval(IdleMs);
    connect(&line_, &PrinterLine::received, this, &PrinterHost::take);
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
    idle_.start();
    publish();
}

void PrinterHost::publish()
{
    // Log lines go out before receipts, also when one chunk of bytes brought both.
    const QStringList lines = printer_.takeNewLogLines();
    if (!lines.isEmpty())
        emit printed(lines);
    for (const Receipt& receipt : printer_.takeReceipts())
        emit receiptFinished(receipt);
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
    // Comes after the drained bytes, which may still complete a command that finish() would
    // otherwise close.
    printer_.finish();
    publish();
}

} // namespace qv::printer
