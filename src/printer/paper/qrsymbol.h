#pragma once

// Qt
#include <QString>

// std
#include <vector>

namespace qv::printer
{

// A QR code (model 2) ready to print: `size` × `size` modules, row by row (true = dark), without the
// quiet zone. `error` says why no symbol could be made.
struct QrSymbol {
    int size = 0;
    int version = 0;
    int mask = -1;
    std::vector<bool> modules;
    QString error;

    [[nodiscard]] bool ok() const { return error.isEmpty() && size > 0; }
    [[nodiscard]] bool dark(int x, int y) const { return modules[static_cast<size_t>(y * size + x)]; }
};

} // namespace qv::printer
