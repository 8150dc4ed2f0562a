#pragma once

// Qt
#include <QDir>
#include <QImage>
#include <QSet>
#include <QStringList>

namespace qv::printer
{

// The golden receipts a headless run is held against (--compare DIR): each receipt written as receipt-NNN.png
// is compared with DIR/receipt-NNN.png, and one that differs leaves receipt-NNN.diff.png beside it (the
// differences in red) and a line with the count of differing dots. With --update-golden the receipts of the
// run become the golden ones instead.
class GoldenFolder
{
public:
    enum class Mode { Compare, Update };

    GoldenFolder(const QString& folder, Mode mode);

    // Receipt `number` was written into `out`: compares it (or makes it golden). Returns what to tell: why it
    // differs, or an empty string when it matched.
    [[nodiscard]] QString take(int number, const QImage& paper, const QDir& out);
    // When the printer ends: golden receipts that no receipt of the run met differ (compare), or are removed
    // (update). One line each.
    [[nodiscard]] QStringList finish();

    [[nodiscard]] bool allMatched() const { return differing_ == 0 && unprinted_ == 0; }
    // The last line of a run: how many were compared and how many differ.
    [[nodiscard]] QString summary() const;

    [[nodiscard]] static QString stem(int number);

private:
    QDir dir_;
    Mode mode_;
    QSet<int> taken_;
    int compared_ = 0;
    int differing_ = 0;
    int unprinted_ = 0;
};

} // namespace qv::printer
