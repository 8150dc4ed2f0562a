#pragma once

// printer
#include "printer/paper/paperroll.h"

// Qt
#include <QWidget>

// std
#include <functional>

namespace qv::printer
{

// The window's paper roll: the finished receipts its PaperRoll keeps, a cut line below each, then the
// receipt in progress. A paint draws only the rows it is asked for, from each receipt's own paper (never a
// picture of the whole roll), and a change to the receipt in progress asks only for that receipt's rows:
// what the window holds is the roll's budget and the rows on the screen.
class PaperView : public QWidget
{
    Q_OBJECT
public:
    // Rows [from, from + rows) of the receipt in progress.
    using CurrentRows = std::function<QImage(int from, int rows)>;

    // `paperWidth`: the roll's width in dots, the printer model's.
    PaperView(CurrentRows current, int paperWidth, QWidget* parent = nullptr);

    [[nodiscard]] const PaperRoll& roll() const { return roll_; }
    // The receipt in progress has changed and now has `height` rows. It only grows at its foot, as paper
    // leaves a printer: the rows it had are as they were.
    void setCurrentHeight(int height);
    // A receipt ended and joins the roll; the one in progress now has `currentHeight` rows.
    void addReceipt(const QImage& paper, int currentHeight);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fitHeight();

    PaperRoll roll_;
    CurrentRows current_;
    int paperWidth_;
    int currentHeight_ = 0;
};

} // namespace qv::printer
