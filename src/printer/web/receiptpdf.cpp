/*
 * Builds a PDF in memory from receipt pictures, with the writer and painter made only when the
 * first picture loads, so that no readable picture means an empty result.
 */
#include "printer/web/receiptpdf.h"

// Qt
#include <QBuffer>
#include <QImage>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

// std
#include <memory>

namespace qv::printer
{

QByteArray ReceiptPdf::render(const QStringList& pngPaths, const QString& title, double dotsPerMm)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    std::unique_ptr<QPdfWriter> writer;
    std::unique_ptr<QPainter> painter;
    for (const QString& path : pngPaths) {
        const QImage paper(path);
        if (paper.isNull())
            continue;
        // At 8 dots per mm, 640 dots across make a page 80 mm wide.
        const QPageSize size(QSizeF(paper.width() / dotsPerMm, paper.height() / dotsPerMm),
                             QPageSize::Millimeter, QString(), QPageSize::ExactMatch);
        if (!writer) {
            writer = std::make_unique<QPdfWriter>(&buffer);
            writer->setTitle(title);
            writer->setCreator(QStringLiteral("quorvane-printer"));
            writer->setPageSize(size);
            writer->setPageMargins(QMarginsF(0, 0, 0, 0));
            // The paper's own resolution: one dot of the picture is one dot of the page.
            writer->setResolution(qRound(dotsPerMm * 25.4));
            // Made after the page size is set, since the painter starts the first page.
            painter = std::make_unique<QPainter>(writer.get());
        } else {
            // The size must be set first: newPage() takes it up.
            writer->setPageSize(size);
            writer->newPage();
        }
        painter->drawImage(
            QRectF(QPointF(0, 0), QSizeF(painter->device()->width(), painter->device()->height())), paper);
    }
    if (!painter)
        return {};
    // Ending the painter finishes the document in the buffer; read earlier, it would be
    // incomplete.
    painter->end();
    return buffer.data();
}

} // namespace qv::printer
