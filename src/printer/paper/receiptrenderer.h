#pragma once

// printer
#include "printer/commands/escposcommand.h"

// Qt
#include <QHash>
#include <QImage>

// std
#include <algorithm>
#include <vector>

namespace qv::printer
{

// The paper of an 80 mm receipt printer at 203 dpi: 640 dots wide, of which the print head reaches the
// middle 576 (a margin of 32 dots each side), and the print state that commands change. Characters collect in
// a line buffer and reach the paper when the line is printed (LF, ESC d, a full line, ...), as on the real
// printer. Text is drawn from the printer's own bitmap fonts (BitmapFont), never from the machine's: one job
// gives the same dots everywhere.
class ReceiptRenderer
{
public:
    static constexpr int PaperWidth = 640;
    static constexpr int PrintWidth = 576;
    static constexpr int SideMargin = (PaperWidth - PrintWidth) / 2;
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

    ReceiptRenderer();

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
        int areaWidth = PrintWidth;
        bool upsideDown = false;
        bool rotated = false;
        int qrModule = DefaultQrModule;
        int qrLevel = 0; // L, M, Q, H
        QByteArray qrData;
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
    QString pdf417(const EscPosCommand& command);
    QString printPdf417();
    QString graphics(const EscPosCommand& command);
    [[nodiscard]] QImage glyph(QChar ch, bool wide, bool fontB, bool bold);
    [[nodiscard]] QImage characterCell(QChar ch, bool wide);
    [[nodiscard]] QImage hriText(const QString& text);

    State state_;
    QImage paper_;
    int y_ = 0;
    std::vector<Item> items_;
    int lineX_ = 0;
    QHash<quint64, QImage> glyphs_;
};

} // namespace qv::printer
