/*
 * Turns the data of a barcode command into rows of dark and light modules by way of libzint. Each
 * public method first applies the printer's own checks to the data, then hands what passes to one
 * shared helper that owns the libzint symbol and turns its failures into text. The modules are
 * copied out before that symbol is freed, so a result holds nothing of the library's. Refusals and
 * encoding failures come back in the result's error field; one-dimensional results also carry the
 * text to print and, for some kinds, a quiet zone.
 */
#include "printer/paper/zintencoder.h"

// printer
#include "printer/paper/barcodeencoder.h"

// std
#include <algorithm>
#include <memory>
#include <string_view>

// system
#include <zint.h>

namespace qv::printer
{
namespace
{

// Lets unique_ptr free the symbol through libzint, which allocated it, on every way out of a
// function.
struct SymbolDeleter {
    void operator()(zint_symbol* symbol) const { ZBarcode_Delete(symbol); }
};
using Symbol = std::unique_ptr<zint_symbol, SymbolDeleter>;

// Column 11, for example, is byte 1 (11 >> 3), bit 3 (11 & 7). Row and column must lie within the
// symbol's rows and width; nothing is checked here.
bool moduleSet(const zint_symbol& symbol, int row, int column)
{
    // libzint keeps eight modules a byte, the first in the lowest bit.
    return (symbol.encoded_data[row][column >> 3] >> (column & 7)) & 1;
}

// Gives the encoded symbol, or null with `error` set; on success `error` is left alone. The
// options mean something different for each symbology, and 0 leaves the choice to libzint.
// `result` receives libzint's code whenever encoding was tried, but stays untouched when no symbol
// could be created.
Symbol encoded(int symbology, const QByteArray& data, QString* error, int option1 = 0, int option2 = 0,
               int option3 = 0, int* result = nullptr)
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
    // The bytes are encoded as they are, without being read as UTF-8 text.
    symbol->input_mode = DATA_MODE;
    const int code = ZBarcode_Encode(symbol.get(), reinterpret_cast<const unsigned char*>(data.constData()),
                                     static_cast<int>(data.size()));
    if (result)
        *result = code;
    // Codes below ZINT_ERROR are success or warnings, and a symbol with a warning is still used.
    if (code >= ZINT_ERROR) {
        // libzint's messages start with a number in brackets ("Error 206: ...").
        QString message = QString::fromUtf8(symbol->errtxt);
        // Keeps what follows the first ": " so the user reads the reason without the number; a
        // message without one is kept whole.
        if (const qsizetype colon = message.indexOf(QLatin1String(": ")); colon >= 0)
            message = message.mid(colon + 2);
        *error = message.isEmpty() ? QStringLiteral("not encodable") : message;
        return nullptr;
    }
    return symbol;
}

// One row of modules is enough, since the caller sets the height when drawing. On failure the
// modules stay empty and the error is set.
BarcodeSymbol linear(int symbology, const QByteArray& data, const QString& hri)
{
    BarcodeSymbol out;
    const Symbol symbol = encoded(symbology, data, &out.error);
    if (!symbol)
        return out;
    out.modules.reserve(static_cast<size_t>(symbol->width));
    for (int x = 0; x < symbol->width; ++x)
        out.modules.push_back(moduleSet(*symbol, 0, x));
    // Null, not merely empty, is what asks for libzint's own text; upcE relies on this to see the
    // check digit the library worked out.
    out.hri = hri.isNull() ? QString::fromUtf8(reinterpret_cast<const char*>(symbol->text)) : hri;
    return out;
}

// The rows of a two-dimensional symbol, row by row.
void takeModules(const zint_symbol& symbol, MatrixSymbol* out)
{
    // Modules lie row after row, so the one at (x, y) has index y * columns + x.
    out->columns = symbol.width;
    out->rows = symbol.rows;
    out->modules.reserve(static_cast<size_t>(out->columns * out->rows));
    for (int y = 0; y < out->rows; ++y)
        for (int x = 0; x < out->columns; ++x)
            out->modules.push_back(moduleSet(symbol, y, x));
}

// True for empty data too, so callers must check the size themselves.
bool onlyDigits(const QByteArray& data)
{
    return std::all_of(data.begin(), data.end(), [](char c) { return c >= '0' && c <= '9'; });
}

BarcodeSymbol refused(const QString& error)
{
    BarcodeSymbol symbol;
    symbol.error = error;
    return symbol;
}

// libzint draws a wide element of CODE39 two modules wide; the printer three.
std::vector<bool> wideAsThree(const std::vector<bool>& modules)
{
    // Works on runs of equal modules, bars and spaces alike: a run of two becomes three and a run
    // of one stays. So 1 1 0 1 becomes 1 1 1 0 1. An empty input, as after a failed encoding,
    // gives an empty output.
    std::vector<bool> out;
    // Upper bound: at worst every run is two modules long and grows by half.
    out.reserve(modules.size() * 3 / 2);
    for (size_t i = 0; i < modules.size();) {
        size_t run = 1;
        while (i + run < modules.size() && modules[i + run] == modules[i])
            ++run;
        out.insert(out.end(), run == 2 ? 3 : run, modules[i]);
        i += run;
    }
    return out;
}

} // namespace

BarcodeSymbol ZintEncoder::ean(const QByteArray& digits, int length)
{
    // The size check comes first so that the left() below really yields length - 1 digits.
    if (!onlyDigits(digits) || (digits.size() != length && digits.size() != length - 1))
        return refused(QStringLiteral("needs %1 or %2 digits").arg(length - 1).arg(length));
    QByteArray number = digits.left(length - 1);
    // The check digit is worked out here as well, both to compare it with a given one and to show
    // it in the HRI. A number given without it gets the same symbol as one given with it.
    const QByteArray withCheck = number + static_cast<char>('0' + BarcodeEncoder::eanCheckDigit(number));
    if (digits.size() == length && digits != withCheck)
        return refused(QStringLiteral("wrong check digit"));
    // libzint adds the check digit to the number without it.
    BarcodeSymbol symbol =
        linear(length == 12 ? BARCODE_UPCA : BARCODE_EANX, number, QString::fromLatin1(withCheck));
    symbol.quietModules = 11;
    return symbol;
}

BarcodeSymbol ZintEncoder::code39(const QByteArray& data)
{
    // Given "*AB*", the body is "AB" and the HRI shows "*AB*" again. "**" leaves nothing and is
    // refused as no data, while a lone "*" is too short to strip and fails the character check.
    QByteArray body = data;
    // The start/stop character may be given; it is added when missing.
    if (body.size() >= 2 && body.startsWith('*') && body.endsWith('*'))
        body = body.mid(1, body.size() - 2);
    if (body.isEmpty())
        return refused(QStringLiteral("no data"));
    // Capitals only, and no asterisk: one left inside the data would read as a stop character.
    static constexpr std::string_view characters = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%";
    if (!std::all_of(body.begin(), body.end(),
                     [](char c) { return characters.find(c) != std::string_view::npos; }))
        return refused(QStringLiteral("character not in CODE39"));
    BarcodeSymbol symbol =
        linear(BARCODE_CODE39, body, QLatin1Char('*') + QString::fromLatin1(body) + QLatin1Char('*'));
    symbol.modules = wideAsThree(symbol.modules);
    return symbol;
}

BarcodeSymbol ZintEncoder::itf(const QByteArray& digits)
{
    // libzint would put a 0 before an odd number of digits; the printer refuses them.
    if (!onlyDigits(digits) || digits.isEmpty() || digits.size() % 2 != 0)
        return refused(QStringLiteral("needs an even number of digits"));
    return linear(BARCODE_C25INTER, digits, QString::fromLatin1(digits));
}

// Works on the number system digit, five maker digits and five product digits. The last of the six
// digits tells a reader where the dropped zeros belong, so the order of the cases matters: the
// first that fits wins.
QByteArray ZintEncoder::zeroSuppressed(const QByteArray& upcA)
{
    if (upcA.size() != 11 || !onlyDigits(upcA) || (upcA[0] != '0' && upcA[0] != '1'))
        return QByteArray();
    const QByteArray maker = upcA.mid(1, 5);
    const QByteArray product = upcA.mid(6, 5);
    QByteArray six;
    // Maker 12000 with product 00345 gives "12" + "345" + "0", so 01200000345 becomes 0123450.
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
    // All accepted lengths are brought to number system plus six digits, which is what libzint is
    // given.
    QByteArray seven;
    switch (digits.size()) {
    case 6:
        seven = '0' + digits;
        break;
    case 7:
    case 8:
        seven = digits.left(7);
        break;
    case 11:
    case 12:
        // A UPC-E number has the check digit of its UPC-A form, so it is tested here, before the
        // zeros are dropped.
        if (digits.size() == 12 && BarcodeEncoder::eanCheckDigit(digits.left(11)) != digits[11] - '0')
            return refused(QStringLiteral("wrong check digit"));
        seven = zeroSuppressed(digits.left(11));
        if (seven.isEmpty())
            return refused(QStringLiteral("%1 has no UPC-E form").arg(QString::fromLatin1(digits.left(11))));
        break;
    default:
        return refused(QStringLiteral("UPC-E takes 6, 7, 8, 11 or 12 digits, not %1").arg(digits.size()));
    }
    if (seven[0] != '0' && seven[0] != '1')
        return refused(QStringLiteral("UPC-E's number system is 0 or 1"));
    BarcodeSymbol symbol = linear(BARCODE_UPCE, seven, QString());
    // With 8 digits the check digit can be tested only after encoding, against the last digit of
    // libzint's text. ok() comes first so that an encoding error is not replaced by this message.
    if (digits.size() == 8 && symbol.ok() && !symbol.hri.endsWith(QLatin1Char(digits[7])))
        return refused(QStringLiteral("wrong check digit"));
    symbol.quietModules = 9;
    return symbol;
}

BarcodeSymbol ZintEncoder::codabar(const QByteArray& data)
{
    // The printer takes the start and stop characters in either case; libzint in capitals.
    const QByteArray upper = data.toUpper();
    // Only the two ends and the length are checked here; a character libzint rejects in between
    // comes back as its error. The HRI keeps the letters as they were sent.
    const auto startStop = [](char c) { return c >= 'A' && c <= 'D'; };
    if (upper.size() < 3 || !startStop(upper.front()) || !startStop(upper.back()))
        return refused(QStringLiteral("CODABAR data begin and end with A, B, C or D"));
    return linear(BARCODE_CODABAR, upper, QString::fromLatin1(data));
}

BarcodeSymbol ZintEncoder::code93(const QByteArray& data)
{
    // The cast matters where char is signed: byte 0x80 would otherwise be negative and pass as
    // below 127.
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
    // A level of 0 or more wins over the ratio. With neither given, -1 goes on to libzint, which
    // then chooses.
    int level = options.level;
    if (level < 0 && options.ratio > 0) {
        // As the printer reckons: enough error correction words for the ratio, as the nearest level.
        const qsizetype wanted = data.size() * options.ratio / 10;
        level = 0;
        // Level n has 2 << n correction words. For 300 bytes at ratio 1, 30 are wanted: level 3
        // has 16, level 4 has 32, so 4 is taken. Level 8, with 512 words, is the ceiling however
        // many are wanted.
        while (level < 8 && (2 << level) < wanted)
            ++level;
    }
    const Symbol symbol = encoded(options.truncated ? BARCODE_PDF417COMP : BARCODE_PDF417, data, &out.error,
                                  level, options.columns, options.rows);
    if (symbol)
        takeModules(*symbol, &out);
    return out;
}

MatrixSymbol ZintEncoder::qr(const QByteArray& data, int level)
{
    MatrixSymbol out;
    if (data.isEmpty()) {
        out.error = QStringLiteral("no data stored");
        return out;
    }
    // Starts at 0 because a failed allocation leaves it untouched, and must not look like data
    // that is too long.
    int result = 0;
    // libzint numbers the levels from 1.
    const Symbol symbol =
        encoded(BARCODE_QRCODE, data, &out.error, std::clamp(level, 0, 3) + 1, 0, 0, &result);
    // Replaces the message already taken from libzint; the symbol is null in this case, so no
    // modules are added.
    if (result == ZINT_ERROR_TOO_LONG)
        out.error = QStringLiteral("%1 bytes do not fit a symbol at this level").arg(data.size());
    if (symbol)
        takeModules(*symbol, &out);
    return out;
}

} // namespace qv::printer
