#pragma once

#include "receipt.h"

#include <QList>
#include <QMainWindow>

class QLabel;
class QPlainTextEdit;
class QScrollArea;

namespace qv::printer
{

class PrinterHost;

// The simulator's window: the paper roll growing as bytes arrive, finished receipts above the one in
// progress with a cut line between them, and the log of decoded commands.
class PrinterWindow : public QMainWindow
{
    Q_OBJECT
public:
    static constexpr int KeptReceipts = 20;

    PrinterWindow(PrinterHost& host, const QString& linePath, QWidget* parent = nullptr);

private:
    void showPrinted(const QStringList& newLogLines);
    void keepReceipt(const Receipt& receipt);
    void redrawPaper();

    PrinterHost& host_;
    QScrollArea* paperArea_ = nullptr;
    QLabel* paper_ = nullptr;
    QPlainTextEdit* log_ = nullptr;
    QList<QImage> receipts_;
};

} // namespace qv::printer
