#pragma once

// Qt
#include <QImage>

namespace qv::printer
{

// A printed receipt against the golden one: how many dots differ (a dot is black or not), and a picture
// of both with the differences in red. Receipts of different lengths differ by every dot of the longer
// one's extra paper (pink where it is white).
class ReceiptComparison
{
public:
    ReceiptComparison(const QImage& printed, const QImage& golden);

    [[nodiscard]] qint64 differingDots() const { return differing_; }
    [[nodiscard]] bool matches() const { return differing_ == 0; }
    // The dots both have in black, those only one has in red, on white; as wide and long as the larger.
    [[nodiscard]] QImage differences() const;

private:
    [[nodiscard]] bool onBoth(int x, int y) const;

    QImage printed_;
    QImage golden_;
    qint64 differing_ = 0;
};

} // namespace qv::printer
