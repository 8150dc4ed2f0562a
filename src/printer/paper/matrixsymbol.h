#pragma once

// Qt
#include <QString>

// std
#include <vector>

namespace qv::printer
{

// A stacked two-dimensional symbol (PDF417) ready to print: `rows` rows of `columns` modules each
// (true = bar), without the quiet zone. `error` says why no symbol could be made.
struct MatrixSymbol {
    int columns = 0;
    int rows = 0;
    std::vector<bool> modules;
    QString error;

    [[nodiscard]] bool ok() const { return error.isEmpty() && columns > 0 && rows > 0; }
    [[nodiscard]] bool dark(int x, int y) const { return modules[static_cast<size_t>(y * columns + x)]; }
};

} // namespace qv::printer
