/*
 * Turns the data of a barcode command into a symbol, a row of modules with its readable text, or
 * into one that carries only an error. encode() chooses by system number: CODE128 is built here
 * from its width table, and the other supported systems go to ZintEncoder. code128() first
 * translates the data into a list of symbol values, then adds the check value, and only then draws
 * the bars, so bad data never leave a half-drawn symbol.
 */
#include "printer/paper/barcodeencoder.h"

// printer
#include "printer/commands/escposcommand.h"
#include "printer/paper/zintencoder.h"

// std
#include <array>
#include <string_view>
#include <vector>

namespace qv::printer
{
namespace
{

// Appends elements alternating bar and space, starting with a bar, each `width` modules wide.
void appendWidths(std::vector<bool>& modules, std::string_view widths)
{
    // Each call starts with a bar, so patterns can follow one another only if the one before ended
    // in a space. The six-element patterns do. "212222" gives 11011001100, which is 11 modules.
    bool bar = true;
    for (char w : widths) {
        modules.insert(modules.end(), static_cast<size_t>(w - '0'), bar);
        bar = !bar;
    }
}

BarcodeSymbol failed(const QString& error)
{
    BarcodeSymbol s;
    s.error = error;
    return s;
}

// CODE128: six element widths for each value 0..105, bar first; the stop symbol has seven.
constexpr std::array<std::string_view, 106> code128Patterns = {
    "212222", "222122", "222221", "121223", "121322", "131222", "122213", "122312", "132212", "221213",
    "221312", "231212", "112232", "122132", "122231", "113222", "123122", "123221", "223211", "221132",
    "221231", "213212", "223112", "312131", "311222", "321122", "321221", "312212", "322112", "322211",
    "212123", "212321", "232121", "111323", "131123", "131321", "112313", "132113", "132311", "211313",
    "231113", "231311", "112133", "112331", "132131", "113123", "113321", "133121", "313121", "211331",
    "231131", "213113", "213311", "213131", "311123", "311321", "331121", "312113", "312311", "332111",
    "314111", "221411", "431111", "111224", "111422", "121124", "121421", "141122", "141221", "112214",
    "112412", "122114", "122411", "142112", "142211", "241211", "221114", "413111", "241112", "134111",
    "111242", "121142", "121241", "114212", "124112", "124211", "411212", "421112", "421211", "212141",
    "214121", "412121", "111143", "111341", "131141", "114113", "114311", "411113", "411311", "113141",
    "114131", "311141", "411131", "211412", "211214", "211232"};
// The seventh element closes the symbol with a bar; the widths add up to 13 modules.
constexpr std::string_view code128Stop = "2331112";

} // namespace

// Takes the digits without their check digit, and ASCII digits only. For "123456789012" the
// weighted sum is 3 * 22 + 26 = 92, so the result is 8. The outer % 10 turns 10 into 0 when the
// sum is a multiple of ten.
int BarcodeEncoder::eanCheckDigit(const QByteArray& digits)
{
    // Weights 3 and 1 alternate from the rightmost digit.
    int sum = 0;
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const int d = digits[digits.size() - 1 - i] - '0';
        sum += (i % 2 == 0) ? 3 * d : d;
    }
    return (10 - sum % 10) % 10;
}

BarcodeSymbol BarcodeEncoder::code128(const QByteArray& data)
{
    // The data choose their code set with "{A", "{B" or "{C" first; "{S" shifts one character, "{1" to
    // "{4" are FNC1 to FNC4, "{{" is '{'. In code set C each byte is a value 0..99 (two digits).
    enum Set { A, B, C };
    if (data.size() < 2 || data[0] != '{' || (data[1] != 'A' && data[1] != 'B' && data[1] != 'C'))
        return failed(QStringLiteral("must start with {A, {B or {C"));
    Set set = data[1] == 'A' ? A : data[1] == 'B' ? B : C;
    // The values double as indexes into code128Patterns. The start codes are 103 for A, 104 for B
    // and 105 for C, which relies on the order of the enum.
    std::vector<int> values{103 + static_cast<int>(set)};
    QString hri;
    bool shifted = false;
    for (qsizetype i = 2; i < data.size(); ++i) {
        const auto b = static_cast<unsigned char>(data[i]);
        // A brace followed by anything but a second brace is a function, in every code set. In set
        // C this cannot hide data, because '{' is 123 and the values there end at 99. Functions
        // add nothing to the readable text.
        if (b == '{' && i + 1 < data.size() && data[i + 1] != '{') {
            const char f = data[++i];
            switch (f) {
            case 'A':
                values.push_back(101);
                set = A;
                break;
            case 'B':
                values.push_back(100);
                set = B;
                break;
            case 'C':
                values.push_back(99);
                set = C;
                break;
            case 'S':
                if (set == C)
                    return failed(QStringLiteral("no shift in code set C"));
                values.push_back(98);
                shifted = true;
                break;
            case '1':
                // FNC1 has the same value in all three code sets, so it needs no check of the set.
                values.push_back(102);
                break;
            case '2':
            case '3':
                if (set == C)
                    return failed(QStringLiteral("FNC2 and FNC3 need code set A or B"));
                values.push_back(f == '2' ? 97 : 96);
                break;
            case '4':
                if (set == C)
                    return failed(QStringLiteral("FNC4 needs code set A or B"));
                // The value of FNC4 depends on the code set in force.
                values.push_back(set == A ? 101 : 100);
                break;
            default:
                return failed(QStringLiteral("unknown code set function"));
            }
            continue;
        }
        if (b == '{') {
            if (i + 1 >= data.size())
                return failed(QStringLiteral("data end with a lone {"));
            ++i; // "{{" stands for '{'
        }
        // A shift swaps A and B for one data byte and leaves the set itself as it was.
        const Set current = shifted ? (set == A ? B : A) : set;
        shifted = false;
        if (current == C) {
            if (b > 99)
                return failed(QStringLiteral("code set C takes values 0 to 99"));
            values.push_back(b);
            // Padded to two digits, so that byte 7 reads "07", the pair it stands for.
            hri += QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
        } else if (current == A) {
            if (b > 0x5F)
                return failed(QStringLiteral("character not in code set A"));
            // Set A puts the control characters after the printable ones: 'A' (65) becomes 33 and
            // a line feed (10) becomes 74. Control characters are encoded but left out of the
            // readable text.
            values.push_back(b < 0x20 ? b + 64 : b - 0x20);
            if (b >= 0x20)
                hri += QLatin1Char(static_cast<char>(b));
        } else {
            if (b < 0x20 || b > 0x7F)
                return failed(QStringLiteral("character not in code set B"));
            // Set B runs from the space at 0 to DEL at 95; DEL has no readable form and is left
            // out of the text.
            values.push_back(b - 0x20);
            if (b < 0x7F)
                hri += QLatin1Char(static_cast<char>(b));
        }
    }
    // The start code is in the list from the beginning, so a single value means that nothing
    // followed it.
    if (values.size() < 2)
        return failed(QStringLiteral("no data"));
    // The start code counts once, and each later value is multiplied by its position. For "{BA"
    // that is 104 + 1 * 33 = 137, and 137 % 103 = 34. Start, data, check and stop then make 3 * 11
    // + 13 = 46 modules.
    int check = values[0];
    for (size_t i = 1; i < values.size(); ++i)
        check += static_cast<int>(i) * values[i];
    values.push_back(check % 103);
    BarcodeSymbol s;
    for (int v : values)
        appendWidths(s.modules, code128Patterns[static_cast<size_t>(v)]);
    appendWidths(s.modules, code128Stop);
    s.hri = hri;
    return s;
}

BarcodeSymbol BarcodeEncoder::encode(int system, const QByteArray& data)
{
    // Systems 0 to 6 have a twin 65 higher, which shares the encoder; 72 and 73 have none. Only 4
    // and 69 differ, in whether the data may hold '*'.
    switch (system) {
    case 0:
    case 65:
        return ZintEncoder::ean(data, 12);
    case 2:
    case 67:
        return ZintEncoder::ean(data, 13);
    case 3:
    case 68:
        return ZintEncoder::ean(data, 8);
    case 4:
        // The NUL-ended form takes no start/stop character in its data; the length form may hold it.
        if (data.contains('*'))
            return failed(QStringLiteral("* is not allowed in GS k 4 data"));
        return ZintEncoder::code39(data);
    case 69:
        return ZintEncoder::code39(data);
    case 5:
    case 70:
        return ZintEncoder::itf(data);
    case 73:
        return code128(data);
    case 1:
    case 66:
        return ZintEncoder::upcE(data);
    case 6:
    case 71:
        return ZintEncoder::codabar(data);
    case 72:
        return ZintEncoder::code93(data);
    default:
        // An unsupported number still yields a symbol, whose error names the system.
        return failed(barcodeSystemName(system) + QStringLiteral(" is not simulated"));
    }
}

} // namespace qv::printer
