#pragma once

// printer
#include "printer/paper/receipt.h"

// Qt
#include <QList>
#include <QMainWindow>

class QCheckBox;
class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace qv::printer
{

class PaperView;
class PrinterHost;

// The simulator's window: the paper roll growing as bytes arrive, finished receipts above the one in
// progress with a cut line between them (as many as the roll's budget of memory keeps), the log of decoded
// commands, and a panel of the faults a tester may put the printer into.
class PrinterWindow : public QMainWindow
{
    Q_OBJECT
public:
    // The log shows the last MaxLogLines lines, each up to MaxLogLineChars characters (a longer one is cut
    // and says by how much): what it holds is bounded however long the text runs that arrive.
    static constexpr int MaxLogLines = 100000;
    static constexpr qsizetype MaxLogLineChars = 300;

    PrinterWindow(PrinterHost& host, const QString& linePath, QWidget* parent = nullptr);

private:
    void showPrinted(const QStringList& newLogLines);
    void keepReceipt(const Receipt& receipt);
    void followPaper();
    void showStatus();

    PrinterHost& host_;
    QScrollArea* paperArea_ = nullptr;
    PaperView* paper_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QList<QCheckBox*> faults_; // one a fault, in the order of PrinterStatus::Fault
    QLabel* held_ = nullptr;
};

} // namespace qv::printer
