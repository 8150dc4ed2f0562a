/*
 * Encodes bytes as a QR symbol in byte mode. encode() picks the smallest version that holds the
 * data, builds the bit stream, and has addErrorCorrection() turn it into interleaved blocks, which
 * Grid then places. Grid keeps two arrays of the same size: the colour of each module, and whether
 * it belongs to a fixed pattern. The fixed patterns must be drawn first, because placing codewords
 * and masking both skip the marked modules. At the end all eight masks are tried and the one with
 * the lowest penalty is kept.
 */
#include "printer/paper/qrencoder.h"

// std
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstdlib>

namespace qv::printer
{
namespace
{

using Level = QrEncoder::Level;

// Error correction codewords per block and number of blocks, by level (L, M, Q, H) and version (1..40).
constexpr std::array<std::array<int8_t, 41>, 4> EccPerBlock = {{
    {-1, 7,  10, 15, 20, 26, 18, 20, 24, 30, 18, 20, 24, 26, 30, 22, 24, 28, 30, 28, 28,
     28, 28, 30, 30, 26, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 10, 16, 26, 18, 24, 16, 18, 22, 22, 26, 30, 22, 22, 24, 24, 28, 28, 26, 26, 26,
     26, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28, 28},
    {-1, 13, 22, 18, 26, 18, 24, 18, 22, 20, 24, 28, 26, 24, 20, 30, 24, 28, 28, 26, 30,
     28, 30, 30, 30, 30, 28, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
    {-1, 17, 28, 22, 16, 22, 28, 26, 26, 24, 28, 24, 28, 22, 24, 24, 30, 28, 28, 26, 28,
     30, 24, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30, 30},
}};
// As in the table above, entry 0 is a filler so that the version is the index. The two tables are
// used together: their product is the number of check codewords in a symbol.
constexpr std::array<std::array<int8_t, 41>, 4> BlockCount = {{
    {-1, 1, 1, 1,  1,  1,  2,  2,  2,  2,  4,  4,  4,  4,  4,  6,  6,  6,  6,  7, 8,
     8,  9, 9, 10, 12, 12, 12, 13, 14, 15, 16, 17, 18, 19, 19, 20, 21, 22, 24, 25},
    {-1, 1,  1,  1,  2,  2,  4,  4,  4,  5,  5,  5,  8,  9,  9,  10, 10, 11, 13, 14, 16,
     17, 17, 18, 20, 21, 23, 25, 26, 28, 29, 31, 33, 35, 37, 38, 40, 43, 45, 47, 49},
    {-1, 1,  1,  2,  2,  4,  4,  6,  6,  8,  8,  8,  10, 12, 16, 12, 17, 16, 18, 21, 20,
     23, 23, 25, 27, 29, 34, 34, 35, 38, 40, 43, 45, 48, 51, 53, 56, 59, 62, 65, 68},
    {-1, 1,  1,  2,  4,  4,  4,  5,  6,  8,  8,  11, 11, 16, 16, 18, 16, 19, 21, 25, 25,
     25, 34, 30, 32, 35, 37, 40, 42, 45, 48, 51, 54, 57, 60, 63, 66, 70, 74, 77, 81},
}};

// The two bits of a level in the format information.
int formatBits(Level level)
{
    // The codes do not follow the order of the levels, so the enum's value, which indexes the
    // tables, cannot stand in for them.
    switch (level) {
    case Level::L:
        return 1;
    case Level::M:
        return 0;
    case Level::Q:
        return 3;
    case Level::H:
        return 2;
    }
    return 0;
}

// The modules left for codewords once the fixed patterns, format and version areas are taken out.
// Version 1 has 208, which is 26 codewords; version 2 has 359, which is 44 codewords and 7 modules
// over.
int rawDataModules(int version)
{
    int result = (16 * version + 128) * version + 64;
    if (version >= 2) {
        const int align = version / 7 + 2;
        result -= (25 * align - 10) * align - 55;
        // The two version blocks of 3 x 6 modules that drawVersion() draws from version 7 on.
        if (version >= 7)
            result -= 36;
    }
    return result;
}

// Dividing by 8 drops the modules that do not fill a codeword. Version 1 at level L: 26 - 7 * 1 =
// 19.
int dataCodewords(int version, Level level)
{
    const auto l = static_cast<size_t>(level);
    return rawDataModules(version) / 8 -
           EccPerBlock[l][static_cast<size_t>(version)] * BlockCount[l][static_cast<size_t>(version)];
}

// Byte mode: mode indicator, character count (8 bits up to version 9, else 16), the bytes.
int dataBits(int version, qsizetype length)
{
    return 4 + (version <= 9 ? 8 : 16) + 8 * static_cast<int>(length);
}

// Multiplication in GF(2^8) modulo x^8 + x^4 + x^3 + x^2 + 1.
uint8_t multiply(uint8_t x, uint8_t y)
{
    // Goes through y from its highest bit, doubling z each time and folding bit 8 back with 0x11D,
    // so z stays within a byte. 0x80 times 2 becomes 0x100 and folds to 0x1D.
    int z = 0;
    for (int i = 7; i >= 0; --i) {
        z = (z << 1) ^ ((z >> 7) * 0x11D);
        z ^= ((y >> i) & 1) * x;
    }
    return static_cast<uint8_t>(z);
}

// The generator polynomial of the given degree, highest coefficient (always 1) left out.
std::vector<uint8_t> generator(int degree)
{
    // Starts from the polynomial 1 and multiplies it by (x - root) for the roots 1, 2, 4 and so
    // on, each the double of the last in the field. Degree 2 goes from {0, 1} through {1, 1} to
    // {3, 2}, that is x^2 + 3x + 2.
    std::vector<uint8_t> result(static_cast<size_t>(degree), 0);
    result.back() = 1;
    uint8_t root = 1;
    for (int i = 0; i < degree; ++i) {
        for (size_t j = 0; j < result.size(); ++j) {
            result[j] = multiply(result[j], root);
            if (j + 1 < result.size())
                result[j] ^= result[j + 1];
        }
        root = multiply(root, 0x02);
    }
    return result;
}

// Long division done as a shift register. The divisor's missing leading 1 is what cancels the
// front byte, which is why that byte is simply erased. The result is as long as the divisor: the
// single byte 1 divided by {3, 2} leaves {3, 2}.
std::vector<uint8_t> remainder(const std::vector<uint8_t>& data, const std::vector<uint8_t>& divisor)
{
    std::vector<uint8_t> result(divisor.size(), 0);
    for (uint8_t b : data) {
        const uint8_t factor = b ^ result.front();
        result.erase(result.begin());
        result.push_back(0);
        for (size_t i = 0; i < result.size(); ++i)
            result[i] ^= multiply(divisor[i], factor);
    }
    return result;
}

// The data codewords split into blocks, each followed by its error correction, and interleaved.
std::vector<uint8_t> addErrorCorrection(const std::vector<uint8_t>& data, int version, Level level)
{
    const auto l = static_cast<size_t>(level);
    const int blocks = BlockCount[l][static_cast<size_t>(version)];
    const int ecc = EccPerBlock[l][static_cast<size_t>(version)];
    const int raw = rawDataModules(version) / 8;
    // Blocks differ by at most one data codeword, the shorter ones first. Version 5 at level Q has
    // 134 codewords in 4 blocks with 18 check codewords each: 2 short blocks of 33 - 18 = 15 data
    // codewords and 2 of 16, together 62. At least one block is always short, since the remainder
    // is less than the number of blocks.
    const int shortBlocks = blocks - raw % blocks;
    const int shortLength = raw / blocks;
    const std::vector<uint8_t> divisor = generator(ecc);
    std::vector<std::vector<uint8_t>> all;
    size_t k = 0;
    for (int i = 0; i < blocks; ++i) {
        const size_t length = static_cast<size_t>(shortLength - ecc + (i < shortBlocks ? 0 : 1));
        std::vector<uint8_t> block(data.begin() + static_cast<long>(k),
                                   data.begin() + static_cast<long>(k + length));
        k += length;
        const std::vector<uint8_t> check = remainder(block, divisor);
        // Makes all blocks equally long, so that the check codewords of short and long blocks
        // stand at the same index.
        if (i < shortBlocks)
            block.push_back(0); // a place holder, left out when interleaving
        block.insert(block.end(), check.begin(), check.end());
        all.push_back(std::move(block));
    }
    std::vector<uint8_t> result;
    // Takes the first codeword of each block, then the second, and so on, passing over the place
    // holders. In the version 5 example index 15 is skipped for blocks 0 and 1, which leaves the
    // 134 codewords.
    for (size_t i = 0; i < all.front().size(); ++i)
        for (size_t j = 0; j < all.size(); ++j)
            if (i != static_cast<size_t>(shortLength - ecc) || j >= static_cast<size_t>(shortBlocks))
                result.push_back(all[j][i]);
    return result;
}

// The symbol under construction, x counting columns and y rows from the top left. The side grows
// by 4 modules a version, from 21 to 177, and is always odd, which penalty() relies on.
class Grid
{
public:
    explicit Grid(int version) : version_(version), size_(version * 4 + 17)
    {
        dark_.assign(static_cast<size_t>(size_ * size_), false);
        function_.assign(dark_.size(), false);
    }

    [[nodiscard]] int size() const { return size_; }
    [[nodiscard]] bool dark(int x, int y) const { return dark_[index(x, y)]; }
    // The mark is permanent, as no method clears it. The colour may still be set again, as
    // drawFormat() does for every mask.
    void setFunction(int x, int y, bool dark)
    {
        dark_[index(x, y)] = dark;
        function_[index(x, y)] = true;
    }

    void drawFunctionPatterns()
    {
        // The timing lines run the full length of row and column 6 and so must come before the
        // finders, which overwrite their ends; the other way round they would break the finders'
        // edges.
        for (int i = 0; i < size_; ++i) {
            setFunction(6, i, i % 2 == 0);
            setFunction(i, 6, i % 2 == 0);
        }
        drawFinder(3, 3);
        drawFinder(size_ - 4, 3);
        drawFinder(3, size_ - 4);
        const std::vector<int> positions = alignmentPositions();
        const size_t n = positions.size();
        // The three combinations left out would fall on the finders. Version 2 has positions 6 and
        // 18, so of four combinations only (18, 18) is drawn; version 1 has none.
        for (size_t i = 0; i < n; ++i)
            for (size_t j = 0; j < n; ++j)
                if (!((i == 0 && j == 0) || (i == 0 && j == n - 1) || (i == n - 1 && j == 0)))
                    drawAlignment(positions[i], positions[j]);
        drawFormat(Level::L, 0); // reserved now, written for real once the mask is chosen
        drawVersion();
    }

    void drawCodewords(const std::vector<uint8_t>& codewords)
    {
        size_t bit = 0;
        // Fills strips two modules wide from right to left, alternately upwards and downwards, the
        // right module of each pair first.
        for (int right = size_ - 1; right >= 1; right -= 2) {
            // Column 6 is the vertical timing line; the strips beyond it move one column to the
            // left.
            if (right == 6)
                right = 5;
            for (int vertical = 0; vertical < size_; ++vertical) {
                for (int j = 0; j < 2; ++j) {
                    const int x = right - j;
                    // The side is one more than a multiple of 4, so the first strip gives 0 here
                    // and runs upwards. The shift past column 6 keeps the alternation intact: 8
                    // runs up, 5 down, 3 up, 1 down.
                    const bool upward = ((right + 1) & 2) == 0;
                    const int y = upward ? size_ - 1 - vertical : vertical;
                    // Modules left after the last bit stay light, such as the 7 of version 2, but
                    // they are not marked, so the mask still applies to them.
                    if (function_[index(x, y)] || bit >= codewords.size() * 8)
                        continue;
                    dark_[index(x, y)] = (codewords[bit >> 3] >> (7 - (bit & 7))) & 1;
                    ++bit;
                }
            }
        }
    }

    // Applying a mask twice undoes it.
    void applyMask(int mask)
    {
        for (int y = 0; y < size_; ++y) {
            for (int x = 0; x < size_; ++x) {
                bool invert = false;
                switch (mask) {
                case 0:
                    invert = (x + y) % 2 == 0;
                    break;
                case 1:
                    invert = y % 2 == 0;
                    break;
                case 2:
                    invert = x % 3 == 0;
                    break;
                case 3:
                    invert = (x + y) % 3 == 0;
                    break;
                case 4:
                    invert = (x / 3 + y / 2) % 2 == 0;
                    break;
                case 5:
                    invert = x * y % 2 + x * y % 3 == 0;
                    break;
                case 6:
                    invert = (x * y % 2 + x * y % 3) % 2 == 0;
                    break;
                // Mask 7, as encode() passes 0 to 7.
                default:
                    invert = ((x + y) % 2 + x * y % 3) % 2 == 0;
                    break;
                }
                if (invert && !function_[index(x, y)])
                    dark_[index(x, y)] = !dark_[index(x, y)];
            }
        }
    }

    void drawFormat(Level level, int mask)
    {
        // Five bits of level and mask, followed by ten check bits from a division by 0x537. The
        // final XOR keeps the field from being blank: level M with mask 0 has data and remainder
        // 0, and is drawn as 0x5412.
        const int data = formatBits(level) << 3 | mask;
        int rem = data;
        for (int i = 0; i < 10; ++i)
            rem = (rem << 1) ^ ((rem >> 9) * 0x537);
        const int bits = (data << 10 | rem) ^ 0x5412;
        const auto bitAt = [bits](int i) { return ((bits >> i) & 1) != 0; };
        // The first copy runs down column 8 and then left along row 8 around the top-left finder,
        // stepping over the timing lines at 6.
        for (int i = 0; i <= 5; ++i)
            setFunction(8, i, bitAt(i));
        setFunction(8, 7, bitAt(6));
        setFunction(8, 8, bitAt(7));
        setFunction(7, 8, bitAt(8));
        for (int i = 9; i < 15; ++i)
            setFunction(14 - i, 8, bitAt(i));
        // The second copy is split between the right end of row 8 and the bottom of column 8, so
        // the format can be read even if one copy is damaged.
        for (int i = 0; i < 8; ++i)
            setFunction(size_ - 1 - i, 8, bitAt(i));
        for (int i = 8; i < 15; ++i)
            setFunction(8, size_ - 15 + i, bitAt(i));
        // Part of neither copy: this module is dark whatever the level and mask.
        setFunction(8, size_ - 8, true);
    }

    // The penalty of the current modules: long runs, 2×2 blocks, finder-like patterns, and imbalance.
    [[nodiscard]] long penalty() const
    {
        long result = 0;
        // The first pass reads rows, the second columns.
        for (int pass = 0; pass < 2; ++pass) {
            for (int a = 0; a < size_; ++a) {
                int run = 0;
                bool colour = false;
                for (int b = 0; b < size_; ++b) {
                    const bool d = pass == 0 ? dark(b, a) : dark(a, b);
                    if (b > 0 && d == colour) {
                        ++run;
                    } else {
                        // A run of 5 costs 3 and each further module 1, so a run of 7 costs 5.
                        if (run >= 5)
                            result += 3 + run - 5;
                        colour = d;
                        run = 1;
                    }
                }
                // The last run ends at the edge and not at a change of colour, so the loop has not
                // counted it.
                if (run >= 5)
                    result += 3 + run - 5;
                result += 40 * finderLike(pass, a);
            }
        }
        // Overlapping blocks each count: a solid 3 x 3 area contains four and costs 12.
        for (int y = 0; y + 1 < size_; ++y)
            for (int x = 0; x + 1 < size_; ++x) {
                const bool d = dark(x, y);
                if (d == dark(x + 1, y) && d == dark(x, y + 1) && d == dark(x + 1, y + 1))
                    result += 3;
            }
        long darkCount = 0;
        for (bool d : dark_)
            darkCount += d ? 1 : 0;
        const long total = static_cast<long>(dark_.size());
        // Ten points for each full 5 % by which the dark share is away from half, in integers: 250
        // dark of 441 is 56.7 % and costs 10. The total is odd, so the share is never exactly half
        // and the term never drops below 0.
        result += 10 * ((std::labs(darkCount * 20 - total * 10) + total - 1) / total - 1);
        return result;
    }

    [[nodiscard]] std::vector<bool> modules() const { return dark_; }

private:
    [[nodiscard]] size_t index(int x, int y) const { return static_cast<size_t>(y * size_ + x); }

    void drawFinder(int cx, int cy)
    {
        // Rings by distance from the centre: dark at 0 and 1, light at 2, dark at 3, and light at
        // 4 for the separator. The separator sticks out of the symbol on the outer sides, hence
        // the bounds check.
        for (int dy = -4; dy <= 4; ++dy)
            for (int dx = -4; dx <= 4; ++dx) {
                const int distance = std::max(std::abs(dx), std::abs(dy));
                const int x = cx + dx, y = cy + dy;
                if (x >= 0 && x < size_ && y >= 0 && y < size_)
                    setFunction(x, y, distance != 2 && distance != 4);
            }
    }

    void drawAlignment(int cx, int cy)
    {
        // Needs no bounds check: the centres lie between 6 and size_ - 7, so the pattern stays
        // well inside.
        for (int dy = -2; dy <= 2; ++dy)
            for (int dx = -2; dx <= 2; ++dx)
                setFunction(cx + dx, cy + dy, std::max(std::abs(dx), std::abs(dy)) != 1);
    }

    void drawVersion()
    {
        if (version_ < 7)
            return;
        // Six bits of version and twelve check bits. For version 7 the remainder is 0xC94, which
        // makes the field 0x7C94.
        int rem = version_;
        for (int i = 0; i < 12; ++i)
            rem = (rem << 1) ^ ((rem >> 11) * 0x1F25);
        const long bits = static_cast<long>(version_) << 12 | rem;
        for (int i = 0; i < 18; ++i) {
            const bool bit = ((bits >> i) & 1) != 0;
            // The same bits go to two blocks that mirror each other across the diagonal, one left
            // of the top-right finder and one above the bottom-left finder.
            const int a = size_ - 11 + i % 3, b = i / 3;
            setFunction(a, b, bit);
            setFunction(b, a, bit);
        }
    }

    [[nodiscard]] std::vector<int> alignmentPositions() const
    {
        if (version_ == 1)
            return {};
        const int count = version_ / 7 + 2;
        // Dividing before doubling makes the step even, which keeps the centres on dark modules of
        // the timing lines. Positions are counted back from the far edge, so any unevenness lands
        // in the first gap: version 32 has a step of 26 and gives 6, 34, 60, 86, 112, 138.
        const int step = (version_ * 8 + count * 3 + 5) / (count * 4 - 4) * 2;
        std::vector<int> result(static_cast<size_t>(count));
        result[0] = 6;
        for (int i = count - 1, pos = size_ - 7; i >= 1; --i, pos -= step)
            result[static_cast<size_t>(i)] = pos;
        return result;
    }

    // Dark-light-dark×3-light-dark with four light modules on one side (outside the symbol is light).
    [[nodiscard]] int finderLike(int pass, int line) const
    {
        const auto at = [&](int i) {
            if (i < 0 || i >= size_)
                return false;
            return pass == 0 ? dark(i, line) : dark(line, i);
        };
        static constexpr std::array<bool, 7> core = {true, false, true, true, true, false, true};
        int count = 0;
        for (int start = 0; start + 7 <= size_; ++start) {
            bool match = true;
            for (int k = 0; k < 7 && match; ++k)
                match = at(start + k) == core[static_cast<size_t>(k)];
            if (!match)
                continue;
            const auto lightRun = [&](int from, int direction) {
                for (int k = 0; k < 4; ++k)
                    if (at(from + direction * k))
                        return false;
                return true;
            };
            // Light on both sides still counts once. At the edge the modules outside read as
            // light, so a pattern touching it counts too.
            if (lightRun(start - 1, -1) || lightRun(start + 7, 1))
                ++count;
        }
        return count;
    }

    int version_;
    int size_;
    std::vector<bool> dark_;
    std::vector<bool> function_;
};

} // namespace

// What version 40 holds after 4 bits of mode and 16 of count: 2953 bytes at level L, 1273 at level
// H.
int QrEncoder::capacity(Level level)
{
    return (dataCodewords(40, level) * 8 - 4 - 16) / 8;
}

QrSymbol QrEncoder::encode(QByteArrayView data, Level level)
{
    QrSymbol symbol;
    if (data.isEmpty()) {
        symbol.error = QStringLiteral("no data stored");
        return symbol;
    }
    int version = 1;
    // The version is tested first, so the tables are never read past entry 40. At level L 17 bytes
    // need 148 of the 152 bits of version 1, while 18 need 156 and move on to version 2.
    while (version <= 40 && dataBits(version, data.size()) > dataCodewords(version, level) * 8)
        ++version;
    if (version > 40) {
        symbol.error = QStringLiteral("%1 bytes do not fit a symbol (at most %2 at this level)")
                           .arg(data.size())
                           .arg(capacity(level));
        return symbol;
    }

    // The bit stream: mode, count, data, terminator, padding to a byte, then the pad codewords.
    const int capacityBits = dataCodewords(version, level) * 8;
    std::vector<bool> bits;
    const auto append = [&bits](unsigned value, int count) {
        for (int i = count - 1; i >= 0; --i)
            bits.push_back(((value >> i) & 1) != 0);
    };
    append(0x4, 4);
    append(static_cast<unsigned>(data.size()), version <= 9 ? 8 : 16);
    for (char c : data)
        append(static_cast<unsigned char>(c), 8);
    // Mode and count leave the stream 4 bits past a byte boundary, and the capacity is whole
    // bytes, so the four terminator bits always fit and end on a boundary.
    append(0, std::min(4, capacityBits - static_cast<int>(bits.size())));
    append(0, static_cast<int>((8 - bits.size() % 8) % 8));
    // The XOR switches between 0xEC and 0x11. A single byte in version 1 at level L fills 3
    // codewords, and 16 pads make up the 19.
    for (unsigned pad = 0xEC; static_cast<int>(bits.size()) < capacityBits; pad ^= 0xEC ^ 0x11)
        append(pad, 8);
    std::vector<uint8_t> codewords(bits.size() / 8, 0);
    for (size_t i = 0; i < bits.size(); ++i)
        if (bits[i])
            codewords[i >> 3] |= static_cast<uint8_t>(0x80 >> (i & 7));

    Grid grid(version);
    grid.drawFunctionPatterns();
    grid.drawCodewords(addErrorCorrection(codewords, version, level));
    long best = -1;
    int bestMask = 0;
    // The format bits are drawn before scoring because they count in the penalty. The second
    // applyMask() restores the plain data for the next mask. Penalties are never negative, so -1
    // can mean "none yet", and on a tie the lower mask stays.
    for (int mask = 0; mask < 8; ++mask) {
        grid.applyMask(mask);
        grid.drawFormat(level, mask);
        const long p = grid.penalty();
        if (best < 0 || p < best) {
            best = p;
            bestMask = mask;
        }
        grid.applyMask(mask);
    }
    // The trials end with unmasked data and the format of mask 7, so both must be set again;
    // otherwise the format would name a mask that the data do not carry.
    grid.applyMask(bestMask);
    grid.drawFormat(level, bestMask);

    symbol.size = grid.size();
    symbol.version = version;
    symbol.mask = bestMask;
    symbol.modules = grid.modules();
    return symbol;
}

} // namespace qv::printer
