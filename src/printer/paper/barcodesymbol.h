#pragma once

// Qt
#include <QString>

// std
#include <vector>

namespace qv::printer
{

// A one-dimensional bar code ready to print: its modules from the first bar to the last (true = bar),
// each module one GS w unit wide, and the human-readable text. `error` says why nothing can be printed.
struct BarcodeSymbol {
    std::vector<bool> modules;
    QString hri;
    QString error;
    // The light margin each side needs so that a reader finds the symbol, in modules.
    int quietModules = 10;

    [[nodiscard]] bool ok() const { return error.isEmpty() && !modules.empty(); }
};

} // namespace qv::printer
