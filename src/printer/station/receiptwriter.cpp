#include "printer/station/receiptwriter.h"

// platform
#include "platform/wholefile.h"

// Qt
#include <QBuffer>
#include <QImage>
#include <QRegularExpression>

namespace qv::printer
{
namespace
{

QByteArray textOf(const QStringList& lines)
{
    QByteArray text;
    for (const QString& line : lines)
        text += line.toUtf8() + '\n';
    return text;
}

} // namespace

ReceiptWriter::ReceiptWriter(const QString& folder) : dir_(folder)
{
    // The PNG writer's plugin is loaded now, while descriptors are plenty: a printer that runs out of them
    // later (many clients at once) still writes its receipts.
    QBuffer warmUp;
    (void)QImage(1, 1, QImage::Format_Grayscale8).save(&warmUp, "PNG");
    static const QRegularExpression numbered(QStringLiteral("^receipt-(\\d+)\\.(png|log)$"));
    for (const QString& name : dir_.entryList(QDir::Files | QDir::System)) {
        const auto match = numbered.match(name);
        if (match.hasMatch())
            before_ = std::max(before_, match.captured(1).toInt());
    }
    next_ = before_ + 1;
}

bool ReceiptWriter::fail(const QString& file, const QString& why, QString* error)
{
    ++failures_;
    *error = QStringLiteral("cannot write %1: %2").arg(file, why);
    return false;
}

bool ReceiptWriter::write(const Receipt& receipt, QString* error)
{
    if (!dir_.mkpath(QStringLiteral(".")))
        return fail(dir_.path(), QStringLiteral("the folder cannot be made"), error);
    const QString stem = QStringLiteral("receipt-%1").arg(next_, 3, 10, QLatin1Char('0'));
    ++next_;
    const QString png = dir_.filePath(stem + QStringLiteral(".png"));
    const QString log = dir_.filePath(stem + QStringLiteral(".log"));
    // Encoded in memory first: what reaches the folder is a whole picture or nothing.
    QByteArray picture;
    QBuffer buffer(&picture);
    if (!receipt.paper.save(&buffer, "PNG"))
        return fail(png, QStringLiteral("the picture cannot be encoded"), error);
    QString why;
    if (!WholeFile::write(png, picture, &why))
        return fail(png, why, error);
    if (!WholeFile::write(log, textOf(receipt.log), &why)) {
        // A picture without its log would be taken for a whole receipt.
        QString ignored;
        (void)WholeFile::remove(png, &ignored);
        return fail(log, why, error);
    }
    return true;
}

bool ReceiptWriter::appendToPrinterLog(const QStringList& lines, QString* error)
{
    if (lines.isEmpty())
        return true;
    const QString log = dir_.filePath(QStringLiteral("printer.log"));
    if (!dir_.mkpath(QStringLiteral(".")))
        return fail(log, QStringLiteral("the folder cannot be made"), error);
    QString why;
    if (!WholeFile::append(log, textOf(lines), &why))
        return fail(log, why, error);
    return true;
}

} // namespace qv::printer
