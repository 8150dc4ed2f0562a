#include "printer/station/receiptwriter.h"

// Qt
#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QRegularExpression>
#include <QSaveFile>

namespace qv::printer
{

ReceiptWriter::ReceiptWriter(const QString& folder) : dir_(folder)
{
    // The PNG writer's plugin is loaded now, while descriptors are plenty: a printer that runs out of them
    // later (many clients at once) still writes its receipts.
    QBuffer warmUp;
    (void)QImage(1, 1, QImage::Format_Grayscale8).save(&warmUp, "PNG");
    static const QRegularExpression numbered(QStringLiteral("^receipt-(\\d+)\\.(png|log)$"));
    for (const QString& name : dir_.entryList(QDir::Files)) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            next_ = std::max(next_, match.captured(1).toInt() + 1);
    }
}

bool ReceiptWriter::write(const Receipt& receipt, QString* error)
{
    if (!dir_.mkpath(QStringLiteral("."))) {
        *error = QStringLiteral("cannot make %1").arg(dir_.path());
        return false;
    }
    const QString stem = QStringLiteral("receipt-%1").arg(next_, 3, 10, QLatin1Char('0'));
    ++next_;
    const QString png = dir_.filePath(stem + QStringLiteral(".png"));
    if (!receipt.paper.save(png, "PNG")) {
        *error = QStringLiteral("cannot write %1").arg(png);
        return false;
    }
    // The log is written whole or not at all, so that a reader never sees half a receipt.
    QSaveFile log(dir_.filePath(stem + QStringLiteral(".log")));
    QByteArray text;
    for (const QString& line : receipt.log)
        text += line.toUtf8() + '\n';
    if (!log.open(QIODevice::WriteOnly) || log.write(text) != text.size() || !log.flush() || !log.commit()) {
        *error = QStringLiteral("cannot write %1").arg(log.fileName());
        return false;
    }
    return true;
}

bool ReceiptWriter::appendToPrinterLog(const QStringList& lines, QString* error)
{
    if (lines.isEmpty())
        return true;
    QFile log(dir_.filePath(QStringLiteral("printer.log")));
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    if (!dir_.mkpath(QStringLiteral(".")) || !log.open(QIODevice::WriteOnly | QIODevice::Append) ||
        log.write(text) != text.size() || !log.flush()) {
        *error = QStringLiteral("cannot write %1").arg(log.fileName());
        return false;
    }
    return true;
}

} // namespace qv::printer
