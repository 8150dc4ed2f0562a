#pragma once

// printer
#include "printer/paper/receipt.h"

// Qt
#include <QDir>

namespace qv::printer
{

// Writes receipts into a folder as receipt-NNN.png and receipt-NNN.log (UTF-8, one command a line),
// numbered on from the highest number already there, so that no earlier receipt is overwritten. What
// printed nothing (a status request alone) is no receipt: its lines go to the printer's own log,
// printer.log, appended to.
class ReceiptWriter
{
public:
    explicit ReceiptWriter(const QString& folder);

    // False with `error` set when the folder or a file cannot be written.
    bool write(const Receipt& receipt, QString* error);
    // Appends to printer.log; false with `error` set when it cannot be written.
    bool appendToPrinterLog(const QStringList& lines, QString* error);
    [[nodiscard]] int nextNumber() const { return next_; }
    [[nodiscard]] QString folder() const { return dir_.path(); }

private:
    QDir dir_;
    int next_ = 1;
};

} // namespace qv::printer
