#pragma once

// printer
#include "printer/paper/barcodesymbol.h"

// Qt
#include <QByteArray>

namespace qv::printer
{

// The bar code systems of GS k: UPC-A, EAN13, EAN8, CODE39, ITF and CODE128 encoded here (a wide element
// is three narrow ones), UPC-E, CODABAR and CODE93 by libzint (ZintEncoder).
class BarcodeEncoder
{
public:
    // `system` is GS k's m in either form (4 or 69 for CODE39).
    [[nodiscard]] static BarcodeSymbol encode(int system, const QByteArray& data);

    [[nodiscard]] static BarcodeSymbol code39(const QByteArray& data);
    [[nodiscard]] static BarcodeSymbol ean(const QByteArray& digits, int length); // 13, 12 (UPC-A) or 8
    [[nodiscard]] static BarcodeSymbol itf(const QByteArray& digits);
    [[nodiscard]] static BarcodeSymbol code128(const QByteArray& data);

    // The check digit of an EAN/UPC number (the digits without it).
    [[nodiscard]] static int eanCheckDigit(const QByteArray& digits);
};

} // namespace qv::printer
