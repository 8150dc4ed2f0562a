/*
 * Turns the data of a barcode command into a row of modules, true for a bar and false for a space,
 * together with the text to print beside it. encode() picks the symbology by its system number and
 * hands the data to one of the encoders here or to ZintEncoder. Each encoder here checks its data,
 * then builds the row from constant tables through the small append helpers. Data it cannot encode
 * give a fresh symbol with only `error` set, so a half-built row is never returned. Nothing is
 * kept between calls.
 */
#include "printer/paper/barcodeencoder.h"

// printer
#include "printer/commands/escposcommand.h"
#include "printer/paper/zintencoder.h"

// std
#include <array>
#include <string_view>

namespace qv::printer
{
namespace
{

// Appends elements alternating bar and space, starting with a bar, each `width` modules wide.
void appendWidths(std::vector<bool>& modules, std::string_view widths)
{
    bool bar = true;
    for (char w : widths) {
        // Each digit is a count of modules: "311" gives three of bar, one of space and one of bar.
        // Since every call starts with a bar, the row must be empty or end in a space before it,
        // or two bars would run together.
        modules.insert(modules.end(), static_cast<size_t>(w - '0'), bar);
        bar = !bar;
    }
}

void appendBits(std::vector<bool>& modules, std::string_view bits)
{
    for (char b : bits)
        modules.push_back(b == '1');
}

// True for empty data as well, so callers check the size themselves.
bool allDigits(const QByteArray& data)
{
    for (char c : data)
        if (c < '0' || c > '9')
            return false;
    return true;
}

BarcodeSymbol failed(const QString& error)
{
    BarcodeSymbol s;
    s.error = error;
    return s;
}

// CODE39: nine elements a character, bar first, n narrow and w wide; three of the nine are wide.
constexpr std::string_view code39Chars = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-. $/+%*";
// In the order of code39Chars, so that a character's position there is its index here; the two
// must be changed together. The last of the 44 is the start/stop character.
constexpr std::array<std::string_view, 44> code39Patterns = {
    "nnnwwnwnn", "wnnwnnnnw", "nnwwnnnnw", "wnwwnnnnn", "nnnwwnnnw", "wnnwwnnnn", "nnwwwnnnn", "nnnwnnwnw",
    "wnnwnnwnn", "nnwwnnwnn", "wnnnnwnnw", "nnwnnwnnw", "wnwnnwnnn", "nnnnwwnnw", "wnnnwwnnn", "nnwnwwnnn",
    "nnnnnwwnw", "wnnnnwwnn", "nnwnnwwnn", "nnnnwwwnn", "wnnnnnnww", "nnwnnnnww", "wnwnnnnwn", "nnnnwnnww",
    "wnnnwnnwn", "nnwnwnnwn", "nnnnnnwww", "wnnnnnwwn", "nnwnnnwwn", "nnnnwnwwn", "wwnnnnnnw", "nwwnnnnnw",
    "wwwnnnnnn", "nwnnwnnnw", "wwnnwnnnn", "nwwnwnnnn", "nwnnnnwnw", "wwnnnnwnn", "nwwnnnwnn", "nwnwnwnnn",
    "nwnwnnnwn", "nwnnnwnwn", "nnnwnwnwn", "nwnnwnwnn"};

// A wide element is three modules, so a character takes 6 * 1 + 3 * 3 = 15. It begins and ends
// with a bar, which is why the caller has to put a gap between two of them.
void appendCode39(std::vector<bool>& modules, qsizetype index)
{
    bool bar = true;
    for (char e : code39Patterns[static_cast<size_t>(index)]) {
        modules.insert(modules.end(), e == 'w' ? 3 : 1, bar);
        bar = !bar;
    }
}

// EAN/UPC: the left-hand odd (L) patterns; even (G) patterns are the right-hand (R) ones reversed, and
// R is L with bars and spaces swapped.
constexpr std::array<std::string_view, 10> eanL = {"0001101", "0011001", "0010011", "0111101", "0100011",
                                                   "0110001", "0101111", "0111011", "0110111", "0001011"};
// The first of the 13 digits has no bars of its own: it is told by which of the six digits after
// it use L and which use G. Digit 0 gives L throughout, the row that UPC-A uses.
constexpr std::array<std::string_view, 10> eanParity = {"LLLLLL", "LLGLGG", "LLGGLG", "LLGGGL", "LGLLGG",
                                                        "LGGLLG", "LGGGLL", "LGLGLG", "LGLGGL", "LGGLGL"};

// For digit 0, "0001101" becomes "1110010".
std::string eanR(int digit)
{
    std::string r(eanL[static_cast<size_t>(digit)]);
    for (char& c : r)
        c = c == '1' ? '0' : '1';
    return r;
}

// For digit 0, R is "1110010" and read backwards gives "0100111".
std::string eanG(int digit)
{
    std::string g = eanR(digit);
    return std::string(g.rbegin(), g.rend());
}

// ITF: five elements a digit, two of them wide.
constexpr std::array<std::string_view, 10> itfPatterns = {"nnwwn", "wnnnw", "nwnnw", "wwnnn", "nnwnw",
                                                          "wnwnn", "nwwnn", "nnnww", "wnnwn", "nwnwn"};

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
// Its seventh element is the closing bar; the other symbols end in a space.
constexpr std::string_view code128Stop = "2331112";

} // namespace

// Takes the digits without the check digit. For "1234567" the sum is 21 + 6 + 15 + 4 + 9 + 2 + 3 =
// 60 and the result 0; without the outer remainder it would be 10, which is no digit.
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

BarcodeSymbol BarcodeEncoder::code39(const QByteArray& data)
{
    QByteArray body = data;
    // The start/stop character may be given; it is added when missing.
    if (body.size() >= 2 && body.startsWith('*') && body.endsWith('*'))
        body = body.mid(1, body.size() - 2);
    // "**" is empty once its two stars are removed and ends here. A single "*" is too short to be
    // stripped and is refused in the loop.
    if (body.isEmpty())
        return failed(QStringLiteral("no data"));
    BarcodeSymbol s;
    appendCode39(s.modules, code39Chars.find('*'));
    for (char c : body) {
        // A star inside the data would read as the end of the symbol, so it is treated as not
        // found, although the table has it.
        const auto index = c == '*' ? std::string_view::npos : code39Chars.find(c);
        if (index == std::string_view::npos)
            return failed(QStringLiteral("character not in CODE39"));
        s.modules.push_back(false); // the gap between characters, one narrow element
        appendCode39(s.modules, static_cast<qsizetype>(index));
    }
    s.modules.push_back(false);
    appendCode39(s.modules, code39Chars.find('*'));
    s.hri = QLatin1Char('*') + QString::fromLatin1(body) + QLatin1Char('*');
    return s;
}

// `length` counts the check digit, which may be given or left out: for 13, both 12 and 13 digits
// are taken. A given one must agree with the computed one.
BarcodeSymbol BarcodeEncoder::ean(const QByteArray& digits, int length)
{
    if (!allDigits(digits) || (digits.size() != length && digits.size() != length - 1))
        return failed(QStringLiteral("needs %1 or %2 digits").arg(length - 1).arg(length));
    QByteArray number = digits.left(length - 1);
    number.append(static_cast<char>('0' + eanCheckDigit(number)));
    if (digits.size() == length && digits != number)
        return failed(QStringLiteral("wrong check digit"));
    BarcodeSymbol s;
    // Set before the zero is put in front, so that UPC-A shows its own 12 digits and not 13.
    s.hri = QString::fromLatin1(number);
    s.quietModules = 11;
    if (length == 12)
        number.prepend('0'); // UPC-A is EAN13 with a leading zero
    appendBits(s.modules, "101");
    // The short form has no leading digit to convey, so its left half is all L. It takes 3 + 4 * 7
    // + 5 + 4 * 7 + 3 = 67 modules.
    if (length == 8) {
        for (int i = 0; i < 4; ++i)
            appendBits(s.modules, eanL[static_cast<size_t>(number[i] - '0')]);
        appendBits(s.modules, "01010");
        for (int i = 4; i < 8; ++i)
            appendBits(s.modules, eanR(number[i] - '0'));
    } else {
        // Here `number` has 13 digits, for UPC-A too. The first only selects the parity row; the
        // other twelve are drawn, making 3 + 42 + 5 + 42 + 3 = 95 modules.
        const std::string_view parity = eanParity[static_cast<size_t>(number[0] - '0')];
        for (int i = 1; i <= 6; ++i) {
            const int d = number[i] - '0';
            appendBits(s.modules, parity[static_cast<size_t>(i - 1)] == 'L' ? std::string(eanL[d]) : eanG(d));
        }
        appendBits(s.modules, "01010");
        for (int i = 7; i <= 12; ++i)
            appendBits(s.modules, eanR(number[i] - '0'));
    }
    appendBits(s.modules, "101");
    return s;
}

BarcodeSymbol BarcodeEncoder::itf(const QByteArray& digits)
{
    // Digits are drawn in pairs, so an odd count cannot be encoded. Empty data would pass the
    // other two tests and need their own.
    if (!allDigits(digits) || digits.isEmpty() || digits.size() % 2 != 0)
        return failed(QStringLiteral("needs an even number of digits"));
    BarcodeSymbol s;
    appendWidths(s.modules, "1111");
    for (qsizetype i = 0; i < digits.size(); i += 2) {
        // The first digit of a pair sets the widths of five bars, the second those of the five
        // spaces between them. "12" has bars wnnnw and spaces nwnnw, giving widths 3 1, 1 3, 1 1,
        // 1 1, 3 3.
        const std::string_view bars = itfPatterns[static_cast<size_t>(digits[i] - '0')];
        const std::string_view spaces = itfPatterns[static_cast<size_t>(digits[i + 1] - '0')];
        for (size_t k = 0; k < 5; ++k) {
            s.modules.insert(s.modules.end(), bars[k] == 'w' ? 3 : 1, true);
            s.modules.insert(s.modules.end(), spaces[k] == 'w' ? 3 : 1, false);
        }
    }
    appendWidths(s.modules, "311");
    s.hri = QString::fromLatin1(digits);
    return s;
}

BarcodeSymbol BarcodeEncoder::code128(const QByteArray& data)
{
    // The data choose their code set with "{A", "{B" or "{C" first; "{S" shifts one character, "{1" to
    // "{4" are FNC1 to FNC4, "{{" is '{'. In code set C each byte is a value 0..99 (two digits).
    enum Set { A, B, C };
    if (data.size() < 2 || data[0] != '{' || (data[1] != 'A' && data[1] != 'B' && data[1] != 'C'))
        return failed(QStringLiteral("must start with {A, {B or {C"));
    Set set = data[1] == 'A' ? A : data[1] == 'B' ? B : C;
    // The start symbol is 103, 104 or 105 for A, B or C, so the order of the enum matters.
    std::vector<int> values{103 + static_cast<int>(set)};
    QString hri;
    bool shifted = false;
    for (qsizetype i = 2; i < data.size(); ++i) {
        // Unsigned, so that bytes from 0x80 up compare as large values and fail the range checks
        // below.
        const auto b = static_cast<unsigned char>(data[i]);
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
                // FNC4 shares its value with the switch to the set already in force: 101 in A and
                // 100 in B.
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
        // A shift swaps A and B for one data character only; `set` itself is unchanged.
        const Set current = shifted ? (set == A ? B : A) : set;
        shifted = false;
        if (current == C) {
            if (b > 99)
                return failed(QStringLiteral("code set C takes values 0 to 99"));
            values.push_back(b);
            // A byte of 5 is value 5 but stands for two digits, so the text gets "05".
            hri += QStringLiteral("%1").arg(b, 2, 10, QLatin1Char('0'));
        } else if (current == A) {
            if (b > 0x5F)
                return failed(QStringLiteral("character not in code set A"));
            // Set A puts the control characters after the printable ones: 'A' (0x41) is value 33,
            // and a carriage return (0x0D) is 77. Control characters are left out of the text.
            values.push_back(b < 0x20 ? b + 64 : b - 0x20);
            if (b >= 0x20)
                hri += QLatin1Char(static_cast<char>(b));
        } else {
            if (b < 0x20 || b > 0x7F)
                return failed(QStringLiteral("character not in code set B"));
            values.push_back(b - 0x20);
            // 0x7F is a valid value in set B but has no visible form, so the text omits it.
            if (b < 0x7F)
                hri += QLatin1Char(static_cast<char>(b));
        }
    }
    // Only the start symbol is there when nothing followed the choice of the code set.
    if (values.size() < 2)
        return failed(QStringLiteral("no data"));
    // The start symbol counts once, and each later value is multiplied by its position from 1. For
    // "{BA" that is 104 + 1 * 33 = 137, and 137 % 103 = 34.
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

// Most symbologies have two numbers, one from each form of the command, such as 2 and 67 for
// EAN13. Both lead to the same encoder; only CODE39 tells them apart. An unlisted number gives a
// symbol with an error naming the system.
BarcodeSymbol BarcodeEncoder::encode(int system, const QByteArray& data)
{
    switch (system) {
    case 0:
    case 65:
        return ean(data, 12);
    case 2:
    case 67:
        return ean(data, 13);
    case 3:
    case 68:
        return ean(data, 8);
    case 4:
        // The NUL-ended form takes no start/stop character in its data; the length form may hold it.
        if (data.contains('*'))
            return failed(QStringLiteral("* is not allowed in GS k 4 data"));
        return code39(data);
    case 69:
        return code39(data);
    case 5:
    case 70:
        return itf(data);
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
        return failed(barcodeSystemName(system) + QStringLiteral(" is not simulated"));
    }
}

} // namespace qv::printer
