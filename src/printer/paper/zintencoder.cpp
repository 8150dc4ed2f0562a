/*
 * Turns the printer's barcode data into bare modules with libzint. Each encoder first checks or
 * rewrites its bytes, then passes through encoded(), which makes the library call and owns its
 * result. linear() copies one row of modules for the bar codes, while pdf417() copies the whole
 * grid. A failure comes back as text in the returned symbol's error field, and no state is kept
 * between calls.
 */
#include "printer/paper/zintencoder.h"

// printer
#include "printer/paper/barcodeencoder.h"

// std
#include <algorithm>
#include <memory>

// system
#include <zint.h>

namespace qv::printer
{
namespace
{

// The symbol must go back through libzint's own call, which also frees what the library attached
// to it.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Column 10, for example, is bit 2 of byte 1. The caller keeps row and column within the symbol.
bool moduleSet(const zint_symbol& symbol, int row, int column)
{
    // libzint keeps eight modules a byte, the first in the lowest bit.
    return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Returns null with *error set on failure; on success *error is left untouched. What the three
// options mean depends on the symbology.
Symbol encoded(int symbology, const QByteArray& data, QString* error, int option1 = 0, int option2 = 0,
               int option3 = 0)
{
    Symbol symbol(ZBarcode_Create());
    if (!symbol) {
        *error = QStringLiteral("out of memory");
        return nullptr;
    }
    symbol->symbology = symbology;
    symbol->option_1 = option1;
    symbol->option_2 = option2;
    symbol->option_3 = option3;
    symbol->input_mode = DATA_MODE;
    const int result = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                       static_cast<int>(data.size()));
    // Results below ZINT_ERROR are warnings, and the symbol is still usable.
    if (result >= ZINT_ERROR) {
        // libzint's messages start with a number in brackets ("Error 206: ...").
        QString message = QString::fromUtf8(symbol->errtxt);
        if (const qsizetype colon = message.indexOf(QLatin1String(": ")); colon >= 0)
            message = message.mid(colon + 2);
        *error = message.isEmpty() ? QStringLiteral("not encodable") : message;
        return nullptr;
    }
    return symbol;
}

BarcodeSymbol linear(int symbology, const QByteArray& data, const QString& hri)
{
    BarcodeSymbol out;
    const Symbol symbol = encoded(symbology, data, &out.error);
    if (!symbol)
        return out;
    out.modules.reserve(static_cast<size_t>(symbol->width));
    for (int x = 0; x < symbol->width; ++x)
        out.modules.push_back(moduleSet(*symbol, 0, x));
    // A null hri asks for the library's own text; an empty one that is not null is kept as given.
    out.hri = hri.isNull() ? QString::fromUtf8(reinterpret_cast<const char*>(symbol->text)) : hri;
    return out;
}

bool onlyDigits(const QByteArray& data)
{
    // Empty data passes too, so callers check the size themselves.
    return std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

BarcodeSymbol refused(const QString& error)
{
    BarcodeSymbol symbol;
    symbol.error = error;
    return symbol;
}

} // namespace

QByteArray ZintEncoder::zeroSuppressed(const QByteArray& upcA)
{
    if (upcA.size() != 11 || !onlyDigits(upcA) || (upcA[0] != '0' && upcA[0] != '1'))
        return QByteArray();
    const QByteArray maker = upcA.mid(1, 5);
    const QByteArray product = upcA.mid(6, 5);
    QByteArray six;
    // The last of the six digits tells which zeros were dropped: 0 to 2, 3, 4, or 5 to 9.
    // 01200000345 has maker 12000 and product 00345, giving 123450. In the last case the product
    // digit is itself that mark, so it must be 5 or more: 12345 with 00003 would give 123453,
    // which stands for 12300 with 00045.
    if (maker.endsWith("00") && maker[2] <= '2' && product.startsWith("00"))
        six = maker.left(2) + product.right(3) + maker[2];
    else if (maker.endsWith("00") && product.startsWith("000"))
        six = maker.left(3) + product.right(2) + '3';
    else if (maker.endsWith('0') && product.startsWith("0000"))
        six = maker.left(4) + product.right(1) + '4';
    else if (product.startsWith("0000") && product[4] >= '5')
        six = maker + product.right(1);
    else
        return QByteArray();
    return upcA.left(1) + six;
}

BarcodeSymbol ZintEncoder::upcE(const QByteArray& digits)
{
    if (!onlyDigits(digits))
        return refused(QStringLiteral("UPC-E takes digits only"));
    QByteArray seven;
    switch (digits.size()) {
    case 6:
        seven = '0' + digits;
        break;
    case 7:
    case 8:
        // An eighth digit is the check digit, compared only after encoding.
        seven = digits.left(7);
        break;
    case 11:
    case 12:
        if (digits.size() == 12 && BarcodeEncoder::eanCheckDigit(digits.left(11)) != digits[11] - '0')
            return refused(QStringLiteral("wrong check digit"));
        seven = zeroSuppressed(digits.left(11));
        if (seven.isEmpty())
            return refused(QStringLiteral("%1 has no UPC-E form").arg(QString::fromLatin1(digits.left(11))));
        break;
    default:
        return refused(QStringLiteral("UPC-E takes 6, 7, 8, 11 or 12 digits, not %1").arg(digits.size()));
    }
    // Only 7 or 8 digits can fail here; the other sizes already have 0 or 1 in front.
    if (seven[0] != '0' && seven[0] != '1')
        return refused(QStringLiteral("UPC-E's number system is 0 or 1"));
    BarcodeSymbol symbol = linear(BARCODE_UPCE, seven, QString());
    // The null HRI above makes linear() return the library's text, whose last character is the
    // check digit. Testing ok() first keeps an encoding error from being replaced by this one.
    if (digits.size() == 8 && symbol.ok() && !symbol.hri.endsWith(QLatin1Char(digits[7])))
        return refused(QStringLiteral("wrong check digit"));
    symbol.quietModules = 9;
    return symbol;
}

BarcodeSymbol ZintEncoder::codabar(const QByteArray& data)
{
    // The printer takes the start and stop characters in either case; libzint in capitals.
    const QByteArray upper = data.toUpper();
    const auto startStop = [](char c) { return c >= 'A' && c <= 'D'; };
    // The size test comes first because front() and back() need data that is not empty.
    if (upper.size() < 3 || !startStop(upper.front()) || !startStop(upper.back()))
        return refused(QStringLiteral("CODABAR data begin and end with A, B, C or D"));
    // The HRI keeps the letter case that was sent.
    return linear(BARCODE_CODABAR, upper, QString::fromLatin1(data));
}

BarcodeSymbol ZintEncoder::code93(const QByteArray& data)
{
    // The cast matters where char is signed: bytes above 127 would be negative and pass.
    for (char c : data)
        if (static_cast<unsigned char>(c) > 127)
            return refused(QStringLiteral("CODE93 takes bytes 0 to 127"));
    // The HRI shows the data, a control character as a blank.
    QString hri;
    for (char c : data)
        hri += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? QChar(u' ') : QChar(QLatin1Char(c));
    return linear(BARCODE_CODE93, data, hri);
}

MatrixSymbol ZintEncoder::pdf417(const QByteArray& data, const Pdf417Options& options)
{
    MatrixSymbol out;
    if (data.isEmpty()) {
        out.error = QStringLiteral("no data stored");
        return out;
    }
    int level = options.level;
    // An explicit level wins over the ratio; with neither, -1 goes on to the library, which
    // chooses.
    if (level < 0 && options.ratio > 0) {
        // As the printer reckons: enough error correction words for the ratio, as the nearest level.
        const qsizetype wanted = data.size() * options.ratio / 10;
        level = 0;
        // Level n gives 2 << n correction words, so this stops at the first level with enough, or
        // at 8. With 200 bytes and ratio 1, 20 words are wanted: 16 at level 3 are too few, so
        // level 4 with 32 is taken.
        while (level < 8 && (2 << level) < wanted)
            ++level;
    }
    const Symbol symbol = encoded(options.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, data, &out.error,
                                  level, options.columns, options.rows);
    if (!symbol)
        return out;
    out.columns = symbol->width;
    out.rows = symbol->rows;
    out.modules.reserve(static_cast<size_t>(out.columns * out.rows));
    // Modules are stored row by row, so module (x, y) is at y * columns + x.
    for (int y = 0; y < out.rows; ++y)
        for (int x = 0; x < out.columns; ++x)
            out.modules.push_back(moduleSet(*symbol, y, x));
    return out;
}

} // namespace qv::printer
