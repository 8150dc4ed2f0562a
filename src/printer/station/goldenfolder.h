#pragma once

// printer
#include "printer/paper/receipt.h"

// Qt
#include <QDir>
#include <QImage>
#include <QMap>
#include <QStringList>

// std
#include <optional>
#include <vector>

namespace qv::printer
{

// The golden receipts a headless run is held against (--compare DIR): each receipt written as receipt-NNN.png
// is compared with DIR/receipt-NNN.png, its picture after lining up the rows and its commands (the log, times
// and addresses left out) with DIR/receipt-NNN.log. One that differs leaves receipt-NNN.diff.png beside it
// (golden | printed | differences) and a line for each: the count of differing dots, the commands that
// differ. DIR/receipt-NNN.mask.png and --mask-rows leave parts of the golden picture out, and then the texts
// of the commands too. With --update-golden the receipts of the run become the golden ones instead.
class GoldenFolder
{
public:
    enum class Mode { Compare, Update };

    // Rows [from, to] of the golden picture left out, of one receipt or (receipt 0) of every one.
    struct MaskedRows {
        int receipt = 0;
        int from = 0;
        int to = 0;
        friend bool operator==(const MaskedRows&, const MaskedRows&) = default;
    };
    // "[N:]FROM-TO", several with commas: "0-40", "3:120-160,3:300-310". Nothing, with `error` set, for a
    // mistake.
    [[nodiscard]] static std::optional<std::vector<MaskedRows>> parseMaskedRows(const QString& text,
                                                                                QString* error);

    GoldenFolder(const QString& folder, Mode mode, std::vector<MaskedRows> masked = {});

    // Receipt `number` was written into `out`: compares it (or makes it golden). Returns what to tell: why it
    // differs, one line each; nothing when it matched.
    [[nodiscard]] QStringList take(int number, const Receipt& receipt, const QDir& out);
    // When the printer ends: golden receipts that no receipt of the run met differ (compare). Update: the
    // run's receipts become the golden ones and the golden receipts no receipt met are removed, unless the
    // run could not write all its receipts: then the golden folder is left as it was. One line each.
    [[nodiscard]] QStringList finish(bool runWroteAll = true);

    [[nodiscard]] bool allMatched() const { return differing_ == 0 && unprinted_ == 0; }
    // Files of the folder (or pictures of differences) that could not be written or removed.
    [[nodiscard]] int failedWrites() const { return failedWrites_; }
    // The last line of a run: how many were compared and how many differ.
    [[nodiscard]] QString summary() const;

    [[nodiscard]] static QString stem(int number);
    // A log line as the comparison sees it: without the times and addresses that change from run to run,
    // and without the printed text when `textToo` (a masked receipt, whose text the picture judges).
    [[nodiscard]] static QString command(const QString& logLine, bool textToo);
    // Where two logs' commands differ, in words; empty when they do not.
    [[nodiscard]] static QString commandDifference(const QStringList& golden, const QStringList& printed,
                                                   bool withoutText);

private:
    [[nodiscard]] QStringList compare(int number, const Receipt& receipt, const QDir& out);
    // The mask of golden receipt `number`: its mask picture and the rows asked for, over `size`.
    [[nodiscard]] QImage mask(int number, QSize size, QString* error) const;
    // Update: the run's receipts, copied into the golden folder.
    [[nodiscard]] QStringList makeGolden();

    QDir dir_;
    Mode mode_;
    std::vector<MaskedRows> masked_;
    // The receipts of the run, by number: where they were written (without .png and .log).
    QMap<int, QString> taken_;
    int compared_ = 0;
    int differing_ = 0;
    int unprinted_ = 0;
    int failedWrites_ = 0;
};

} // namespace qv::printer
