#include "printer/paper/rowalignment.h"

// std
#include <algorithm>

namespace qv::printer
{

RowAlignment::RowAlignment(int goldenRows, int printedRows, const std::function<bool(int, int)>& same)
{
    int head = 0;
    while (head < goldenRows && head < printedRows && same(head, head))
        ++head;
    int tail = 0;
    while (tail < goldenRows - head && tail < printedRows - head &&
           same(goldenRows - 1 - tail, printedRows - 1 - tail))
        ++tail;
    for (int i = 0; i < head; ++i)
        steps_.push_back({i, i});
    alignMiddle(head, goldenRows - tail, head, printedRows - tail, same);
    for (int i = tail; i > 0; --i)
        steps_.push_back({goldenRows - i, printedRows - i});
}

void RowAlignment::alignMiddle(int g0, int g1, int p0, int p1, const std::function<bool(int, int)>& same)
{
    const int n = g1 - g0;
    const int m = p1 - p0;
    if (n == 0 || m == 0) {
        for (int g = g0; g < g1; ++g)
            steps_.push_back({g, -1});
        for (int p = p0; p < p1; ++p)
            steps_.push_back({-1, p});
        return;
    }
    // Myers: v[k] is the furthest golden row reached on diagonal k = x - y with d differences; the v of
    // every round is kept to walk the path back.
    const int limit = std::min(n + m, MaxDifferences);
    std::vector<std::vector<int>> rounds;
    std::vector<int> v(size_t(2 * limit + 3), 0);
    const int offset = limit + 1;
    int found = -1;
    for (int d = 0; d <= limit && found < 0; ++d) {
        for (int k = -d; k <= d; k += 2) {
            int x = (k == -d || (k != d && v[size_t(offset + k - 1)] < v[size_t(offset + k + 1)]))
                        ? v[size_t(offset + k + 1)]
                        : v[size_t(offset + k - 1)] + 1;
            int y = x - k;
            while (x < n && y < m && same(g0 + x, p0 + y)) {
                ++x;
                ++y;
            }
            v[size_t(offset + k)] = x;
            if (x >= n && y >= m) {
                found = d;
                break;
            }
        }
        rounds.emplace_back(v.begin() + (offset - d), v.begin() + (offset + d + 1));
    }
    if (found < 0) {
        // Too different to line up at a bounded cost: row by row, the longer one's rest alone.
        for (int i = 0; i < std::max(n, m); ++i)
            steps_.push_back({i < n ? g0 + i : -1, i < m ? p0 + i : -1});
        return;
    }
    // Back from the end: each round took one row of one picture, after a run of equal rows.
    std::vector<Step> path;
    int x = n;
    int y = m;
    for (int d = found; d > 0; --d) {
        const std::vector<int>& before = rounds[size_t(d - 1)]; // k in [-(d-1), d-1] at index k + d - 1
        const auto at = [&](int k) { return before[size_t(k + d - 1)]; };
        const int k = x - y;
        const bool down = k == -d || (k != d && at(k - 1) < at(k + 1));
        const int previousK = down ? k + 1 : k - 1;
        const int previousX = at(previousK);
        const int previousY = previousX - previousK;
        while (x > previousX + (down ? 0 : 1) && y > previousY + (down ? 1 : 0)) {
            --x;
            --y;
            path.push_back({g0 + x, p0 + y});
        }
        if (down) {
            --y;
            path.push_back({-1, p0 + y});
        } else {
            --x;
            path.push_back({g0 + x, -1});
        }
    }
    while (x > 0 && y > 0) {
        --x;
        --y;
        path.push_back({g0 + x, p0 + y});
    }
    steps_.insert(steps_.end(), path.rbegin(), path.rend());
}

} // namespace qv::printer
