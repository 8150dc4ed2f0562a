#pragma once

// printer
#include "printer/paper/barcodesymbol.h"

// Qt
#include <QByteArray>

namespace qv::printer
{

// The bar code systems of GS k. libzint (ZintEncoder) encodes all but CODE128, which is encoded here: its
// data choose their own code sets ("{A", "{B", "{C", shifts, FNC1 to FNC4), and libzint chooses its own.
class BarcodeEncoder
{
public:
    // `system` is GS k's m in either form (4 or 69 for CODE39).
    [[nodiscard]] static BarcodeSymbol encode(int system, const QByteArray& data);

    [[nodiscard]] static BarcodeSymbol code128(const QByteArray& data);

    // The check digit of an EAN/UPC number (the digits without it).
    [[nodiscard]] static int eanCheckDigit(const QByteArray& digits);
};

} // namespace qv::printer
