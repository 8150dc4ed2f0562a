#pragma once

// printer
#include "printer/paper/receipt.h"

// Qt
#include <QDir>

namespace qv::printer
{

// Writes receipts into a folder as receipt-NNN.png and receipt-NNN.log (UTF-8, one command a line),
// numbered on from the highest number already there, so that no earlier receipt is overwritten.
class ReceiptWriter
{
public:
    explicit ReceiptWriter(const QString& folder);

    // False with `error` set when the folder or a file cannot be written.
    bool write(const Receipt& receipt, QString* error);
    [[nodiscard]] int nextNumber() const { return next_; }

private:
    QDir dir_;
    int next_ = 1;
};

} // namespace qv::printer
