/*
 * Shows a simulated printer at work: its paper on one side, a panel of faults and the log on the
 * other. The constructor builds the widgets, subscribes to the host's signals and then reads the
 * present state once. From there the host drives the display: its signals append log lines, resize
 * or extend the paper and refresh the fault boxes. Control runs the other way only through those
 * boxes, which ask the host to set or clear a fault.
 */
#include "printer/printerwindow.h"

// printer
#include "printer/commands/printerstatus.h"
#include "printer/paperview.h"
#include "printer/station/printerhost.h"

// Qt
#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStatusBar>
#include <QVBoxLayout>

namespace qv::printer
{
namespace
{

// The note is added after the cut, so a shortened line can end up longer than the limit.
QString shownLogLine(const QString& line)
{
    if (line.size() <= PrinterWindow::MaxLogLineChars)
        return line;
    // Never half a character: a surrogate pair is kept whole or left out.
    qsizetype kept = PrinterWindow::MaxLogLineChars;
    // A high surrogate in the last kept place has its other half just beyond the cut, so one unit
    // less is kept.
    if (line.at(kept - 1).isHighSurrogate())
        --kept;
    return line.left(kept) + QStringLiteral("… (%1 of %2 characters)").arg(kept).arg(line.size());
}

} // namespace

PrinterWindow::PrinterWindow(PrinterHost& host, const QString& linePath, QWidget* parent)
    : QMainWindow(parent), host_(host)
{
    setWindowTitle(QStringLiteral("Quorvane Printer — %1").arg(linePath));
    auto* splitter = new QSplitter(this);
    paperArea_ = new QScrollArea(splitter);
    paperArea_->setBackgroundRole(QPalette::Dark);
    paperArea_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    const int paperWidth = host_.printer().model().paperDots;
    // The view keeps no picture of the receipt in progress but fetches the rows it paints through
    // this function, so the host must outlive the window.
    paper_ = new PaperView([this](int from, int rows) { return host_.printer().currentPaper(from, rows); },
                           paperWidth, paperArea_);
    paper_->setObjectName(QStringLiteral("paper"));
    paperArea_->setWidget(paper_);
    // PaperView sets its own size from the paper's width and the roll's height; a resizable widget
    // would be stretched to the viewport instead.
    paperArea_->setWidgetResizable(false);
    paperArea_->setMinimumWidth(paperWidth + 40);
    auto* side = new QWidget(splitter);
    auto* sideLayout = new QVBoxLayout(side);
    sideLayout->setContentsMargins(0, 0, 0, 0);
    auto* panel = new QGroupBox(QStringLiteral("Faults"), side);
    panel->setObjectName(QStringLiteral("faults"));
    auto* grid = new QGridLayout(panel);
    // Boxes are made in the order of the Fault values, so an index in faults_ is also the fault's
    // number; showStatus depends on this.
    for (int i = 0; i < PrinterStatus::FaultCount; ++i) {
        const auto fault = static_cast<PrinterStatus::Fault>(i);
        auto* box = new QCheckBox(PrinterStatus::name(fault), panel);
        box->setObjectName(PrinterStatus::name(fault));
        grid->addWidget(box, i / 2, i % 2);
        connect(box, &QCheckBox::toggled, this, [this, fault](bool on) {
            // Stamped as the headless log stamps a change: the time since the start and its cause.
            if (host_.printer().status().has(fault) != on)
                host_.setFault(fault, on, QStringLiteral("at %1 by the fault panel").arg(host_.clock()));
        });
        faults_ << box;
    }
    held_ = new QLabel(panel);
    held_->setObjectName(QStringLiteral("held"));
    grid->addWidget(held_, PrinterStatus::FaultCount / 2, 0, 1, 2);
    sideLayout->addWidget(panel);
    log_ = new QPlainTextEdit(side);
    log_->setObjectName(QStringLiteral("log"));
    log_->setReadOnly(true);
    // The log is only appended to, so a history of the edits would be of no use.
    log_->setUndoRedoEnabled(false);
    // Beyond this many blocks the oldest are dropped, which keeps a long session's log bounded.
    log_->setMaximumBlockCount(MaxLogLines);
    log_->setLineWrapMode(QPlainTextEdit::NoWrap);
    QFont mono(QStringLiteral("D2Coding"));
    mono.setStyleHint(QFont::Monospace);
    log_->setFont(mono);
    sideLayout->addWidget(log_, 1);
    splitter->addWidget(paperArea_);
    splitter->addWidget(side);
    // Index 1 is the side with the log, which takes the extra width when the window grows.
    splitter->setStretchFactor(1, 1);
    setCentralWidget(splitter);
    statusBar()->showMessage(QStringLiteral("Listening on %1").arg(linePath));
    // As large as suits the paper and the log, but never beyond a small screen.
    const QSize available = screen() ? screen()->availableSize() : QSize(1100, 700);
    resize(std::min(1100, available.width()), std::min(700, available.height()));

    connect(&host_, &PrinterHost::printed, this, &PrinterWindow::showPrinted);
    connect(&host_, &PrinterHost::receiptFinished, this, &PrinterWindow::keepReceipt);
    connect(&host_, &PrinterHost::statusChanged, this, &PrinterWindow::showStatus);
    // Signals tell only of later changes, so what the printer already holds is read once here,
    // after connecting.
    paper_->setCurrentHeight(host_.printer().currentHeight());
    showStatus();
}

void PrinterWindow::showStatus()
{
    const PrinterStatus& status = host_.printer().status();
    for (int i = 0; i < faults_.size(); ++i) {
        // Without the blocker, setChecked would emit toggled and send a change that came from the
        // host back to it as if the user had clicked. It lasts for one turn of the loop.
        const QSignalBlocker quiet(faults_[i]);
        faults_[i]->setChecked(status.has(static_cast<PrinterStatus::Fault>(i)));
    }
    // The count of held commands is shown only while printing is stopped.
    const qsizetype held = host_.printer().heldCommands();
    held_->setText(status.printing() ? QStringLiteral("Printing")
                                     : QStringLiteral("Printing stopped: %1 commands held").arg(held));
}

void PrinterWindow::showPrinted(const QStringList& newLogLines)
{
    for (const QString& line : newLogLines)
        log_->appendPlainText(shownLogLine(line));
    // The height is set before scrolling because the scroll bar's maximum depends on it.
    paper_->setCurrentHeight(host_.printer().currentHeight());
    followPaper();
}

void PrinterWindow::keepReceipt(const Receipt& receipt)
{
    // By now the printer's current height belongs to the next receipt, while the finished one
    // brings its own paper. Both go in together so the view lays out the roll once.
    paper_->addReceipt(receipt.paper, host_.printer().currentHeight());
    log_->appendPlainText(QStringLiteral("---- receipt %1 ended ----").arg(host_.printer().receiptCount()));
    followPaper();
}

void PrinterWindow::followPaper()
{
    // Goes to the foot of the roll from wherever the user had scrolled, each time something is
    // printed or a receipt ends.
    paperArea_->verticalScrollBar()->setValue(paperArea_->verticalScrollBar()->maximum());
}

} // namespace qv::printer
