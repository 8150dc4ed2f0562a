#pragma once

// Qt
#include <QtGlobal>

// std
#include <functional>
#include <vector>

namespace qv::printer
{

// The rows of two pictures lined up: the longest run of equal rows both have in the same order, with the rows
// only one of them has in between (Myers' difference). A line inserted into a receipt then shifts the rows
// below it instead of making every one of them differ. Rows that both ends share are matched first; a middle
// that differs in more than MaxDifferences rows is lined up row by row instead, so that the cost stays
// bounded (O((n + m) d) time and O(d²) memory for d differing rows).
class RowAlignment
{
public:
    static constexpr int MaxDifferences = 2000;

    // One row of the lined-up pictures: a row of each (-1 where that picture has none here).
    struct Step {
        int golden = -1;
        int printed = -1;
        friend bool operator==(const Step&, const Step&) = default;
    };

    // `same(g, p)`: row g of the golden picture (of `goldenRows`) equals row p of the printed one.
    RowAlignment(int goldenRows, int printedRows, const std::function<bool(int, int)>& same);

    [[nodiscard]] const std::vector<Step>& steps() const { return steps_; }

private:
    // The middle rows [g0, g1) and [p0, p1), which differ at both ends.
    void alignMiddle(int g0, int g1, int p0, int p1, const std::function<bool(int, int)>& same);

    std::vector<Step> steps_;
};

} // namespace qv::printer
