#include "receiptprinter.h"

namespace qv::printer
{

using Kind = EscPosCommand::Kind;

char ReceiptPrinter::statusByte(int n)
{
    // Bits 1 and 4 are fixed on; with no drawer signal, on line, no cover open, no paper fed by the
    // button, no error and paper at both sensors, every other bit is off for n = 1 to 4.
    return n >= 1 && n <= 4 ? char(0x12) : char(0x00);
}

void ReceiptPrinter::handle(const EscPosCommand& command, QByteArray& answer)
{
    QString line = command.describe();
    QString remark = renderer_.apply(command);
    if (command.kind == Kind::StatusRequest || command.kind == Kind::StatusTransmit) {
        // GS r and ESC v report the paper sensors and drawer: all clear is 0x00.
        const char reply = command.kind == Kind::StatusRequest ? statusByte(command.n) : char(0x00);
        if (canAnswer_) {
            answer.append(reply);
            remark = QStringLiteral("answered ") +
                     QStringLiteral("%1")
                         .arg(static_cast<unsigned char>(reply), 2, 16, QLatin1Char('0'))
                         .toUpper();
        } else {
            remark = QStringLiteral("not answered: no back channel");
        }
    }
    if (!remark.isEmpty())
        line += QStringLiteral(" [") + remark + QLatin1Char(']');
    log_ << line;
    newLines_ << line;
    if (command.kind == Kind::Cut || renderer_.printedHeight() >= MaxReceiptHeight)
        closeReceipt();
}

QByteArray ReceiptPrinter::receive(QByteArrayView bytes)
{
    QByteArray answer;
    for (const EscPosCommand& command : decoder_.feed(bytes))
        handle(command, answer);
    return answer;
}

void ReceiptPrinter::closeReceipt()
{
    Receipt receipt;
    receipt.paper = renderer_.takeReceipt();
    receipt.log = log_;
    log_.clear();
    finished_.push_back(std::move(receipt));
    newReceiptEnds_.push_back(newLines_.size());
    ++receiptCount_;
}

bool ReceiptPrinter::endReceipt()
{
    QByteArray ignored;
    for (const EscPosCommand& command : decoder_.flushText())
        handle(command, ignored);
    if (log_.isEmpty())
        return false;
    closeReceipt();
    return true;
}

bool ReceiptPrinter::finish()
{
    QByteArray ignored;
    for (const EscPosCommand& command : decoder_.finish())
        handle(command, ignored);
    return endReceipt();
}

std::vector<Receipt> ReceiptPrinter::takeReceipts()
{
    std::vector<Receipt> out;
    out.swap(finished_);
    return out;
}

QStringList ReceiptPrinter::takeNewLogLines(std::vector<qsizetype>* receiptEnds)
{
    QStringList out;
    out.swap(newLines_);
    if (receiptEnds)
        *receiptEnds = std::move(newReceiptEnds_);
    newReceiptEnds_.clear();
    return out;
}

} // namespace qv::printer
