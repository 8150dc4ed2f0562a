#pragma once

#include <QByteArrayView>
#include <QString>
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

// Encodes bytes as a QR code in byte mode: the smallest version 1..40 that holds them at the given error
// correction level, Reed-Solomon blocks interleaved, and the mask with the lowest penalty.
class QrEncoder
{
public:
    enum class Level { L, M, Q, H };

    // The most bytes a symbol holds at a level (version 40).
    [[nodiscard]] static int capacity(Level level);
    [[nodiscard]] static QrSymbol encode(QByteArrayView data, Level level);
};

} // namespace qv::printer
