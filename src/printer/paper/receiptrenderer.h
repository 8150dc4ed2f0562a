#pragma once

// printer
#include "printer/commands/escposcommand.h"
#include "printer/paper/printermodel.h"

// Qt
#include <QHash>
#include <QImage>

// std
#include <algorithm>
#include <utility>
#include <vector>

namespace qv::printer
{

// The paper of a receipt printer as its model has it (80 mm at 203 dpi: 640 dots wide, of which the print
// head reaches the middle 576, a margin of 32 dots each side), and the print state that commands change.
// Whatever runs past the head (an image wider than it, a code that does not fit, a position beyond its edge)
// is cut as the head would cut it, said in the command's remark ("clipped: ...") and counted. Characters
// collect in a line buffer and reach the paper when the line is printed (LF, ESC d, a full line, ...), as on
// the real printer. Text is drawn from the printer's own bitmap fonts (BitmapFont), never from the machine's:
// one job gives the same dots everywhere.
class ReceiptRenderer
{
public:
    // The blank paper above the first line of a receipt.
    static constexpr int TopMargin = 8;
    static constexpr int DefaultLineSpacing = 30;
    static constexpr int DefaultBarcodeHeight = 162;
    static constexpr int DefaultModuleWidth = 3;
    static constexpr int DefaultQrModule = 3;
    static constexpr int DefaultPdfModule = 3;
    static constexpr int DefaultPdfRowHeight = 3;
    // The longest piece of paper one receipt can be (16 m, 10 MiB at a bit a dot); feeds beyond it are lost.
    static constexpr int MaxPaperHeight = 1 << 17;

    explicit ReceiptRenderer(const PrinterModel& model = PrinterModel::standard());

    [[nodiscard]] const PrinterModel& model() const { return model_; }
    // What ran past the print area since the count was last taken.
    [[nodiscard]] int takeClipped() { return std::exchange(clipped_, 0); }

    // Applies one command. Returns why the command did not print what it asked for, or an empty string.
    QString apply(const EscPosCommand& command);

    // The paper printed since the receipt began (the line buffer is not on it yet), a bit a dot.
    [[nodiscard]] QImage paper() const;
    // Rows [from, from + rows) of it, as far as it reaches: a view draws what it shows without a copy of the
    // whole.
    [[nodiscard]] QImage paper(int from, int rows) const;
    // The height of paper().
    [[nodiscard]] int paperHeight() const { return std::min(y_, paper_.height()); }
    // Height of the printed part in dots.
    [[nodiscard]] int printedHeight() const { return y_; }
    // DLE DC4 8 and DLE ENQ 2: what waits in the line buffer is dropped.
    void clearLineBuffer();
    // Ends the receipt: its paper, with a margin below the last line; the next receipt starts on blank
    // paper with the print state kept.
    [[nodiscard]] QImage takeReceipt();

private:
    struct Item {
        QImage image;
        int x = 0;
    };
    struct State {
        bool fontB = false;
        bool emphasized = false;
        bool doubleStrike = false;
        int underline = 0;
        int widthMul = 1;
        int heightMul = 1;
        bool reverse = false;
        int justification = 0;
        int lineSpacing = DefaultLineSpacing;
        int charSpacing = 0;
        int leftMargin = 0;
        int areaWidth = 0; // 0: the whole head
        bool upsideDown = false;
        bool rotated = false;
        int qrModule = DefaultQrModule;
        int qrLevel = 0; // L, M, Q, H
        QByteArray qrData;
        int cloneCode = 2;  // GS Z n of the clones: the 2D code ESC Z prints (2: QR)
        int pdfColumns = 0; // 0: chosen from the data
        int pdfRows = 0;
        int pdfModule = DefaultPdfModule;
        int pdfRowHeight = DefaultPdfRowHeight; // in module widths
        int pdfLevel = -1;                      // -1: by the ratio, or chosen from the data
        int pdfRatio = 0;
        bool pdfTruncated = false;
        QByteArray pdfData;
        // GS ( L fn 112: the graphics stored, printed by fn 50 (null: none).
        QImage graphics;
        int hriPosition = 0;
        bool hriFontB = false;
        int barcodeHeight = DefaultBarcodeHeight;
        int moduleWidth = DefaultModuleWidth;
        std::vector<int> tabColumns;
    };

    [[nodiscard]] int printableWidth() const;
    // The remark for `what` ("raster 576 dots wide") that ran past the print area, and what became of it
    // (`outcome`: "192 dots lost", "not printed"); counts it.
    QString clipped(const QString& what, const QString& outcome);
    [[nodiscard]] static QString dotsLost(int width, int area)
    {
        return QStringLiteral("%1 dots lost").arg(width - area);
    }
    [[nodiscard]] bool atLineStart() const { return items_.empty() && lineX_ == 0; }
    void addText(const QString& text, bool korean);
    void addItem(QImage image);
    void horizontalTab();
    void printLine();
    void feed(int dots);
    void ensureHeight(int height);
    void placeBlock(const QImage& block);
    QString barcode(const EscPosCommand& command);
    QString starBarcode(const EscPosCommand& command);
    QString bitImage(const EscPosCommand& command);
    QString rasterImage(const EscPosCommand& command);
    QString twoDimensionCode(const EscPosCommand& command);
    QString printQrCode();
    QString printQr(const QByteArray& data, int level, int unit);
    QString cloneCode(const EscPosCommand& command);
    QString pdf417(const EscPosCommand& command);
    QString printPdf417();
    QString graphics(const EscPosCommand& command);
    [[nodiscard]] QImage glyph(QChar ch, bool wide, bool fontB, bool bold);
    [[nodiscard]] QImage characterCell(QChar ch, bool wide);
    [[nodiscard]] QImage hriText(const QString& text);

    PrinterModel model_;
    State state_;
    QImage paper_;
    int y_ = 0;
    std::vector<Item> items_;
    int lineX_ = 0;
    QHash<quint64, QImage> glyphs_;
    int clipped_ = 0;
};

} // namespace qv::printer
