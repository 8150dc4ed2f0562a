#pragma once

// printer
#include "printer/lines/printerline.h"

namespace qv::printer
{

// A line that only brings bytes: a parallel port, a job file. What the printer answers has nowhere to go
// and is dropped here, as a printer on such a port drops it.
class OneWayLine : public PrinterLine
{
    Q_OBJECT
public:
    using PrinterLine::PrinterLine;

    [[nodiscard]] QString path() const override { return path_; }
    [[nodiscard]] bool canAnswer() const override { return false; }
    void write(const QByteArray&) override {}

protected:
    // What the line was opened on, as given.
    QString path_;
};

} // namespace qv::printer
