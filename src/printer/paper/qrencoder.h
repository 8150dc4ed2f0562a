#pragma once

// printer
#include "printer/paper/qrsymbol.h"

// Qt
#include <QByteArrayView>

namespace qv::printer
{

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
