#include "printer/paperview.h"

// Qt
#include <QPaintEvent>
#include <QPainter>

// std
#include <algorithm>

namespace qv::printer
{

PaperView::PaperView(CurrentRows current, int paperWidth, QWidget* parent)
    : QWidget(parent), current_(std::move(current)), paperWidth_(paperWidth)
{
    // Every row is painted and stays where it is as the roll grows below: a scroll or a longer roll moves
    // what is drawn and asks only for the rows it uncovers.
    setAttribute(Qt::WA_OpaquePaintEvent);
    setAttribute(Qt::WA_StaticContents);
    fitHeight();
}

void PaperView::setCurrentHeight(int height)
{
    const int before = currentHeight_;
    currentHeight_ = height;
    if (height != before)
        fitHeight();
    // A receipt only grows at its foot: the new rows are all that changed. When it is shorter (another
    // has begun) all of it is new.
    if (height > before)
        update(0, roll_.currentTop() + before, width(), height - before);
    else
        update(0, roll_.currentTop(), width(), std::max(before, 1));
}

void PaperView::addReceipt(const QImage& paper, int currentHeight)
{
    const qint64 dropped = roll_.dropped();
    const int from = roll_.currentTop();
    roll_.add(paper);
    currentHeight_ = currentHeight;
    fitHeight();
    // Dropping the oldest moves every receipt up; otherwise only the new one and what follows it changed.
    if (roll_.dropped() != dropped)
        update();
    else
        update(0, from, width(), height() - from);
}

void PaperView::fitHeight()
{
    resize(paperWidth_, std::max(1, roll_.currentTop() + currentHeight_));
}

void PaperView::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    const QRect area = event->rect();
    painter.fillRect(area, Qt::white);
    const QColor gap = palette().color(QPalette::Dark);
    // The rows of `paper` (lying at `top`) that the area crosses.
    const auto drawRows = [&](int top, int rows, const auto& take) {
        const int from = std::max(area.top(), top);
        const int to = std::min(area.bottom() + 1, top + rows);
        if (to > from)
            painter.drawImage(0, from, take(from - top, to - from));
    };
    if (roll_.noticeHeight() > 0 && area.top() < roll_.noticeHeight()) {
        const QRect band(0, 0, width(), roll_.noticeHeight());
        painter.fillRect(band, gap);
        painter.setPen(palette().color(QPalette::BrightText));
        painter.drawText(band, Qt::AlignCenter,
                         QStringLiteral("%1 earlier receipts not kept (the window keeps %2 MiB of paper)")
                             .arg(roll_.dropped())
                             .arg(roll_.budget() / (1024 * 1024)));
    }
    const auto [first, last] = roll_.crossing(area.top(), area.bottom() + 1);
    for (int i = first; i < last; ++i) {
        const QImage& paper = roll_.receipt(i);
        const int top = roll_.top(i);
        drawRows(top, paper.height(),
                 [&paper](int from, int rows) { return paper.copy(0, from, paper.width(), rows); });
        const int cut = top + paper.height();
        painter.fillRect(0, cut, width(), PaperRoll::CutGap, gap);
        painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
        painter.drawLine(0, cut + PaperRoll::CutGap / 2, width(), cut + PaperRoll::CutGap / 2);
    }
    drawRows(roll_.currentTop(), currentHeight_, current_);
}

} // namespace qv::printer
