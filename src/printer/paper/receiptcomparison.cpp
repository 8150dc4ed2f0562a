/*
 * Both pictures are reduced to dots of equal row width, their rows are hashed and aligned, and the
 * rows left over between equal ones are paired by position. The constructor does all of this and
 * counts the differences, leaving the paired rows and the mask row of each in `rows_` and
 * `maskRow_`. The side-by-side picture is drawn later from those two lists, entry by entry, so
 * they must stay the same length.
 */
#include "printer/paper/receiptcomparison.h"

// printer
#include "printer/paper/rowalignment.h"

// Qt
#include <QHash>

// std
#include <algorithm>
#include <cstring>

namespace qv::printer
{
namespace
{

constexpr uchar Black = 0;
constexpr uchar White = 255;
constexpr uchar NoPaper = 128; // beyond the narrower picture's width

// The picture's dots, black or white, `width` wide.
QImage asDots(const QImage& image, int width)
{
    // A null picture has no rows, so each row of the other one ends up added or missing.
    if (image.isNull())
        return QImage();
    const QImage grey = image.convertToFormat(QImage::Format_Grayscale8);
    QImage dots(width, grey.height(), QImage::Format_Grayscale8);
    for (int y = 0; y < grey.height(); ++y) {
        const uchar* from = grey.constScanLine(y);
        uchar* to = dots.scanLine(y);
        for (int x = 0; x < width; ++x)
            to[x] = x >= grey.width() ? NoPaper : from[x] < 128 ? Black : White;
    }
    return dots;
}

// Only `width` bytes of a row are hashed: scan lines are padded to four bytes, and the padding was
// never written.
std::vector<size_t> rowHashes(const QImage& dots)
{
    std::vector<size_t> hashes(size_t(dots.height()));
    for (int y = 0; y < dots.height(); ++y)
        hashes[size_t(y)] = qHashBits(dots.constScanLine(y), size_t(dots.width()));
    return hashes;
}

// The colours of the side-by-side picture.
enum Colour : uchar { Paper, Ink, NoRow, Differs, OnlyOne, LeftOut, Divider };
constexpr int Gap = 8;

// A missing row and dots beyond the narrower picture both come out as `NoRow`.
uchar dotColour(const QImage& dots, int row, int x)
{
    if (row < 0)
        return NoRow;
    const uchar dot = dots.constScanLine(row)[x];
    return dot == Black ? Ink : dot == White ? Paper : NoRow;
}

} // namespace

ReceiptComparison::ReceiptComparison(const QImage& printed, const QImage& golden, const QImage& mask)
    : width_(std::max(printed.width(), golden.width()))
{
    printed_ = asDots(printed, width_);
    golden_ = asDots(golden, width_);
    if (!mask.isNull())
        mask_ = mask.convertToFormat(QImage::Format_Grayscale8);
    const std::vector<size_t> goldenHashes = rowHashes(golden_);
    const std::vector<size_t> printedHashes = rowHashes(printed_);
    // The hashes reject most unequal rows cheaply; the byte comparison rules out a collision. If
    // the widths differ, no two rows are equal, since `NoPaper` matches neither black nor white.
    const RowAlignment alignment(golden_.height(), printed_.height(), [&](int g, int p) {
        return goldenHashes[size_t(g)] == printedHashes[size_t(p)] &&
               std::memcmp(golden_.constScanLine(g), printed_.constScanLine(p), size_t(width_)) == 0;
    });

    // Between two rows that are the same, the rows only one of them has are lined up with each other as far
    // as they go: a line printed differently is compared with the golden one, not shown as new.
    std::vector<int> goldenOnly;
    std::vector<int> printedOnly;
    // Golden rows 10, 11, 12 against printed rows 10, 11 give {10, 10}, {11, 11}, {12, -1}. It has
    // to run before an equal row is added, or `rows_` would lose its order.
    const auto pairUp = [&] {
        const size_t both = std::min(goldenOnly.size(), printedOnly.size());
        for (size_t i = 0; i < both; ++i)
            rows_.push_back({goldenOnly[i], printedOnly[i]});
        for (size_t i = both; i < goldenOnly.size(); ++i)
            rows_.push_back({goldenOnly[i], -1});
        for (size_t i = both; i < printedOnly.size(); ++i)
            rows_.push_back({-1, printedOnly[i]});
        goldenOnly.clear();
        printedOnly.clear();
    };
    for (const RowAlignment::Step& step : alignment.steps()) {
        if (step.golden >= 0 && step.printed >= 0) {
            pairUp();
            rows_.push_back({step.golden, step.printed});
        } else if (step.golden >= 0) {
            goldenOnly.push_back(step.golden);
        } else {
            printedOnly.push_back(step.printed);
        }
    }
    // Rows after the last equal pair are still waiting here.
    pairUp();

    // Printed-only rows after golden row 4 use mask row 4; those before the first golden row get
    // -1 and are never masked.
    int lastGolden = -1;
    for (const Row& row : rows_) {
        if (row.golden >= 0)
            lastGolden = row.golden;
        maskRow_.push_back(lastGolden);
        qint64 dots = 0;
        for (int x = 0; x < width_; ++x) {
            if (masked(lastGolden, x))
                continue;
            if (row.golden < 0 || row.printed < 0) {
                ++dots;
                continue;
            }
            const uchar g = golden_.constScanLine(row.golden)[x];
            dots += g != printed_.constScanLine(row.printed)[x] || g == NoPaper;
        }
        differing_ += dots;
        // The conditional picks the counter to increment. A row whose differences are all masked
        // counts nowhere.
        if (dots > 0)
            ++(row.golden < 0 ? added_ : row.printed < 0 ? missing_ : changed_);
    }
}

// Dots outside the mask are compared as usual, so a null mask, with height 0, leaves nothing out.
bool ReceiptComparison::masked(int goldenRow, int x) const
{
    return goldenRow >= 0 && goldenRow < mask_.height() && x < mask_.width() &&
           mask_.constScanLine(goldenRow)[x] < 128;
}

QImage ReceiptComparison::sideBySide() const
{
    // With no rows the picture is still one blank line high, not null.
    const int height = std::max<int>(1, int(rows_.size()));
    QImage out(std::max(1, 3 * width_ + 2 * Gap), height, QImage::Format_Indexed8);
    // The entries follow the order of `Colour`, whose values are the pixel indexes.
    out.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0), qRgb(190, 190, 190), qRgb(255, 0, 0),
                       qRgb(255, 200, 200), qRgb(180, 210, 255), qRgb(90, 90, 90)});
    out.fill(Paper);
    for (int i = 0; i < int(rows_.size()); ++i) {
        const Row& row = rows_[size_t(i)];
        uchar* line = out.scanLine(i);
        uchar* const goldenPanel = line;
        uchar* const printedPanel = line + width_ + Gap;
        // For a width of 576 the panels start at 0, 584 and 1168, in a picture 1744 wide.
        uchar* const differencePanel = line + 2 * (width_ + Gap);
        std::fill(line + width_, line + width_ + Gap, uchar(Divider));
        std::fill(printedPanel + width_, differencePanel, uchar(Divider));
        for (int x = 0; x < width_; ++x) {
            const uchar g = dotColour(golden_, row.golden, x);
            const uchar p = dotColour(printed_, row.printed, x);
            goldenPanel[x] = g;
            printedPanel[x] = p;
            // The mask is tested first, so it also covers dots that only one side has.
            if (masked(maskRow_[size_t(i)], x))
                differencePanel[x] = LeftOut;
            else if (g == NoRow || p == NoRow)
                differencePanel[x] = g == Ink || p == Ink ? Differs : OnlyOne;
            else
                differencePanel[x] = g != p ? uchar(Differs) : g;
        }
    }
    return out;
}

} // namespace qv::printer
