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
// printer.log, appended to. Each file is written whole or not at all, and a receipt with both of its files
// or neither, through no symbolic link planted in the folder; what could not be written is named and
// counted.
class ReceiptWriter
{
public:
    explicit ReceiptWriter(const QString& folder);

    // False with `error` set (the file and the system's reason) when the folder or a file cannot be written.
    bool write(const Receipt& receipt, QString* error);
    // Appends to printer.log; false with `error` set when it cannot be written.
    bool appendToPrinterLog(const QStringList& lines, QString* error);
    [[nodiscard]] int nextNumber() const { return next_; }
    // The highest number of a receipt in the folder before this run, 0 for none.
    [[nodiscard]] int numberedBefore() const { return before_; }
    // Files that could not be written.
    [[nodiscard]] int failures() const { return failures_; }
    [[nodiscard]] QString folder() const { return dir_.path(); }

private:
    bool fail(const QString& file, const QString& why, QString* error);

    QDir dir_;
    int next_ = 1;
    int before_ = 0;
    int failures_ = 0;
};

} // namespace qv::printer
