#pragma once

// Qt
#include <QImage>

// std
#include <vector>

namespace qv::printer
{

// A printed receipt against the golden one, dot by dot (a dot is black or not), after lining up their rows:
// an inserted or a missing line shifts what is below it instead of making it all differ. A row only one of
// them has differs in every dot, blank or not, so that a receipt that grew by a blank line is not the golden
// one. A mask (dots darker than mid grey in a picture of the golden receipt's size) leaves those dots of the
// golden receipt out, and rows only the printed one has out where the golden row above them is left out:
// what changes on every run, a date or an order number.
class ReceiptComparison
{
public:
    ReceiptComparison(const QImage& printed, const QImage& golden, const QImage& mask = QImage());

    [[nodiscard]] qint64 differingDots() const { return differing_; }
    [[nodiscard]] bool matches() const { return differing_ == 0; }
    // Rows only the printed receipt has, only the golden one has, and rows lined up that differ.
    [[nodiscard]] int addedRows() const { return added_; }
    [[nodiscard]] int missingRows() const { return missing_; }
    [[nodiscard]] int changedRows() const { return changed_; }
    // Golden | printed | differences, side by side, their rows lined up (grey where one has no row). The
    // differences: the dots both have in black, those only one has in red, rows only one has in pink, what
    // the mask leaves out in blue, on white.
    [[nodiscard]] QImage sideBySide() const;

private:
    // A lined-up row: a row of each picture, -1 where one has none.
    struct Row {
        int golden = -1;
        int printed = -1;
    };
    [[nodiscard]] bool masked(int goldenRow, int x) const;

    QImage printed_;
    QImage golden_;
    QImage mask_;
    int width_ = 0;
    std::vector<Row> rows_;
    // For each lined-up row, the golden row whose mask holds for it (-1: none).
    std::vector<int> maskRow_;
    qint64 differing_ = 0;
    int added_ = 0;
    int missing_ = 0;
    int changed_ = 0;
};

} // namespace qv::printer
