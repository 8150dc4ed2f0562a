#pragma once

// Qt
#include <QByteArray>
#include <QStringList>

namespace qv::printer
{

// Receipt pictures as a PDF: one page a receipt, each page the size of its own paper at the printer's
// resolution, the picture filling it, so that a PDF prints the receipt at its real size.
class ReceiptPdf
{
public:
    // The PDF of the pictures at `pngPaths`, in that order, at `dotsPerMm` (8 at 203 dpi); pictures that
    // cannot be read are left out. Empty when none could be.
    [[nodiscard]] static QByteArray render(const QStringList& pngPaths, const QString& title,
                                           double dotsPerMm);
};

} // namespace qv::printer
