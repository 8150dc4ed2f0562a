#pragma once

// printer
#include "printer/paper/barcodesymbol.h"
#include "printer/paper/matrixsymbol.h"

// Qt
#include <QByteArray>

namespace qv::printer
{

// The symbols libzint encodes for the printer: UPC-A, EAN13, EAN8, UPC-E, CODE39, ITF, CODABAR (NW-7),
// CODE93, PDF417 and QR. Only the modules come from the library, after the printer's own checks of the data
// (its messages, its rules for check digits); the printer draws them at its own module width and height, with
// its own HRI font.
class ZintEncoder
{
public:
    // 12 (UPC-A), 13 (EAN13) or 8 (EAN8) digits, or one fewer: the check digit is added (when given, it
    // must be right).
    [[nodiscard]] static BarcodeSymbol ean(const QByteArray& digits, int length);
    // A wide element is three narrow ones, as the printer draws it (libzint's is two); the start/stop
    // character may be given.
    [[nodiscard]] static BarcodeSymbol code39(const QByteArray& data);
    // An even number of digits; a wide element is three narrow ones.
    [[nodiscard]] static BarcodeSymbol itf(const QByteArray& digits);
    // GS k's UPC-E data: 6 to 8 digits (the number system 0 assumed for 6), or the 11 or 12 digits of a UPC-A
    // number that zero suppression shortens (the check digit, when given, must be right).
    [[nodiscard]] static BarcodeSymbol upcE(const QByteArray& digits);
    // Its data begin and end with a start/stop character A to D (or a to d).
    [[nodiscard]] static BarcodeSymbol codabar(const QByteArray& data);
    // Any byte 0 to 127; the two check characters are added.
    [[nodiscard]] static BarcodeSymbol code93(const QByteArray& data);

    struct Pdf417Options {
        int columns = 0; // data columns, 1 to 30; 0 chooses
        int rows = 0;    // 3 to 90; 0 chooses
        int level = -1;  // error correction level 0 to 8; -1 chooses from the data's size
        int ratio = 0;   // or error correction as 10 % steps of the data (1 to 40), when level is -1
        bool truncated = false;
    };
    [[nodiscard]] static MatrixSymbol pdf417(const QByteArray& data, const Pdf417Options& options);

    // A QR code (model 2) of the bytes at error correction level 0 L, 1 M, 2 Q or 3 H: the smallest version
    // that holds them, libzint choosing the modes (digits and capitals take less room than bytes) and the
    // mask, as the standard leaves it to the encoder; without the quiet zone.
    [[nodiscard]] static MatrixSymbol qr(const QByteArray& data, int level);

    // The UPC-E form (number system, six digits) of an 11-digit UPC-A number, or an empty array.
    [[nodiscard]] static QByteArray zeroSuppressed(const QByteArray& upcA);
};

} // namespace qv::printer
