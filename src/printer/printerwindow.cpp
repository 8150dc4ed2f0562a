#include "printerwindow.h"

#include "printerhost.h"
#include "receiptrenderer.h"

#include <QLabel>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>

namespace qv::printer
{
namespace
{

constexpr int CutGap = 24;

} // namespace

PrinterWindow::PrinterWindow(PrinterHost& host, const QString& linePath, QWidget* parent)
    : QMainWindow(parent), host_(host)
{
    setWindowTitle(QStringLiteral("Quorvane Printer — %1").arg(linePath));
    auto* splitter = new QSplitter(this);
    paperArea_ = new QScrollArea(splitter);
    paperArea_->setBackgroundRole(QPalette::Dark);
    paperArea_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    paper_ = new QLabel(paperArea_);
    paper_->setObjectName(QStringLiteral("paper"));
    paperArea_->setWidget(paper_);
    paperArea_->setWidgetResizable(false);
    paperArea_->setMinimumWidth(ReceiptRenderer::PaperWidth + 40);
    log_ = new QPlainTextEdit(splitter);
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    log_->setUndoRedoEnabled(false);
    log_->setMaximumBlockCount(100000);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("D2Coding"));
    mono.setStyleHint(QFont::Monospace);
    log_->setFont(mono);
    splitter->addWidget(paperArea_);
    splitter->addWidget(log_);
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    statusBar()->showMessage(QStringLiteral("Listening on %1").arg(linePath));
    resize(1100, 700);

    connect(&host_, &PrinterHost::printed, this, &PrinterWindow::showPrinted);
    connect(&host_, &PrinterHost::receiptFinished, this, &PrinterWindow::keepReceipt);
    redrawPaper();
}

void PrinterWindow::showPrinted(const QStringList& newLogLines)
{
    for (const QString& line : newLogLines)
        log_->appendPlainText(line);
    redrawPaper();
}

void PrinterWindow::keepReceipt(const Receipt& receipt)
{
    receipts_.append(receipt.paper);
    while (receipts_.size() > KeptReceipts)
        receipts_.removeFirst();
    log_->appendPlainText(QStringLiteral("---- receipt %1 ended ----").arg(host_.printer().receiptCount()));
    redrawPaper();
}

void PrinterWindow::redrawPaper()
{
    const QImage current = host_.printer().currentPaper();
    int height = current.height();
    for (const QImage& r : receipts_)
        height += r.height() + CutGap;
    QImage roll(ReceiptRenderer::PaperWidth, std::max(height, 1), QImage::Format_RGB32);
    roll.fill(Qt::white);
    {
        QPainter painter(&roll);
        int y = 0;
        for (const QImage& r : receipts_) {
            painter.drawImage(0, y, r);
            y += r.height();
            painter.fillRect(0, y, roll.width(), CutGap, palette().color(QPalette::Dark));
            painter.setPen(QPen(Qt::black, 1, Qt::DashLine));
            painter.drawLine(0, y + CutGap / 2, roll.width(), y + CutGap / 2);
            y += CutGap;
        }
        painter.drawImage(0, y, current);
    }
    paper_->setPixmap(QPixmap::fromImage(roll));
    paper_->resize(roll.size());
    paperArea_->verticalScrollBar()->setValue(paperArea_->verticalScrollBar()->maximum());
}

} // namespace qv::printer
