#include "printer/paper/receiptcomparison.h"

// std
#include <algorithm>

namespace qv::printer
{
namespace
{

QImage asDots(const QImage& image)
{
    return image.isNull() ? QImage() : image.convertToFormat(QImage::Format_Grayscale8);
}

bool blackDot(const QImage& image, int x, int y)
{
    return x < image.width() && y < image.height() && image.constScanLine(y)[x] < 128;
}

} // namespace

ReceiptComparison::ReceiptComparison(const QImage& printed, const QImage& golden)
    : printed_(asDots(printed)), golden_(asDots(golden))
{
    // Paper that only one of them has differs in every dot, white or not: a receipt that grew by a blank
    // line is not the golden one.
    const int width = std::max(printed_.width(), golden_.width());
    const int height = std::max(printed_.height(), golden_.height());
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            differing_ += !onBoth(x, y) || blackDot(printed_, x, y) != blackDot(golden_, x, y);
}

bool ReceiptComparison::onBoth(int x, int y) const
{
    return x < printed_.width() && x < golden_.width() && y < printed_.height() && y < golden_.height();
}

QImage ReceiptComparison::differences() const
{
    const int width = std::max(printed_.width(), golden_.width());
    const int height = std::max(printed_.height(), golden_.height());
    QImage out(std::max(width, 1), std::max(height, 1), QImage::Format_RGB32);
    out.fill(Qt::white);
    for (int y = 0; y < height; ++y) {
        auto* line = reinterpret_cast<QRgb*>(out.scanLine(y));
        for (int x = 0; x < width; ++x) {
            const bool a = blackDot(printed_, x, y);
            const bool b = blackDot(golden_, x, y);
            // The dots of paper only one of them has: red for black ones, pink for white.
            if (a != b)
                line[x] = qRgb(255, 0, 0);
            else if (!onBoth(x, y))
                line[x] = qRgb(255, 200, 200);
            else if (a)
                line[x] = qRgb(0, 0, 0);
        }
    }
    return out;
}

} // namespace qv::printer
