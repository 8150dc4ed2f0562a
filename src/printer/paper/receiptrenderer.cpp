/*
 * Turns decoded printer commands into black dots on a one-bit picture of the paper. apply() takes
 * one command at a time and changes state_, adds to the line being composed, or prints. Characters
 * and bit images wait in items_ until printLine() sets them down at y_, the next free row; bar
 * codes, matrix codes, raster images and stored graphics flush that line first and then go down
 * through placeBlock(). The paper grows on demand, so ensureHeight() has to run before dots are
 * written below its end. Remarks for the log travel back as the return value, and takeReceipt()
 * hands over the finished paper and starts a new one.
 */
#include "printer/paper/receiptrenderer.h"

// printer
#include "printer/paper/barcodeencoder.h"
#include "printer/paper/bitmapfont.h"
#include "printer/paper/zintencoder.h"

// Qt
#include <QPainter>
#include <QTransform>

// std
#include <algorithm>
#include <string_view>

namespace qv::printer
{
namespace
{

using Kind = EscPosCommand::Kind;

// White rows that takeReceipt() leaves below the last print, fewer where the paper limit cuts them
// short.
constexpr int BottomMargin = 24;
// White rows between the bars and their text; barcode() counts them once for each side that
// carries text.
constexpr int HriGap = 4;

// A character from a double-byte CP949 sequence is printed at twice the width of an ASCII character.
bool isWide(QChar ch, bool korean)
{
    // ASCII stays narrow in Korean mode too. U+FFFD, the replacement for bytes that could not be
    // decoded, also takes a narrow cell although its code is above 0x80.
    return korean && ch.unicode() >= 0x80 && ch.unicode() != 0xFFFD;
}

int cellWidth(bool fontB)
{
    return fontB ? 9 : 12;
}

// hriText() sizes its strip by this, so a glyph taller than the value would lose its lowest rows.
int cellHeight(bool fontB)
{
    return fontB ? 17 : 24;
}

// Bounds the memory of glyph(): at one byte a dot, 2048 cells of 24 x 24 dots take about 1.2 MB.
constexpr qsizetype MaxCachedGlyphs = 2048;

QImage blank(int width, int height)
{
    // A QImage without width or height is null and cannot be painted on, so an empty text or image
    // still gets one white dot.
    QImage image(std::max(width, 1), std::max(height, 1), QImage::Format_Grayscale8);
    image.fill(255);
    return image;
}

// The paper holds one bit a dot (1: black), an eighth of what a grey picture of it would take.
QImage blankPaper(int width, int height)
{
    // Format_Mono packs eight dots a byte with the leftmost in the highest bit; the masks in
    // printDots() depend on that order.
    QImage paper(width, height, QImage::Format_Mono);
    paper.setColorTable({qRgb(255, 255, 255), qRgb(0, 0, 0)});
    paper.fill(0);
    return paper;
}

// The black dots of a grey picture printed onto the paper at (x, y); dots off the paper are lost.
void printDots(QImage& paper, const QImage& dots, int x, int y)
{
    // Starting at -y skips the rows above the paper, so a negative position needs no other care.
    for (int row = std::max(0, -y); row < dots.height() && y + row < paper.height(); ++row) {
        const uchar* from = dots.constScanLine(row);
        uchar* to = paper.scanLine(y + row);
        // Bits are only ever set, so white dots never erase what is already printed. Column 10 of
        // the paper is byte 1, mask 0x80 >> 2 = 0x20.
        for (int col = std::max(0, -x); col < dots.width() && x + col < paper.width(); ++col)
            if (from[col] < 128)
                to[(x + col) >> 3] |= uchar(0x80 >> ((x + col) & 7));
    }
}

// Many parameters may come as a number or as its ASCII digit: 1 and 49 both give 1. Other values
// pass through and are left to the caller's range check.
int zeroOrAscii(int n)
{
    return n >= '0' ? n - '0' : n;
}

} // namespace

ReceiptRenderer::ReceiptRenderer(const PrinterModel& model) : model_(model)
{
    // The starting height must not be 0, because ensureHeight() grows the paper by doubling it.
    paper_ = blankPaper(model_.paperDots, 1024);
    y_ = TopMargin;
}

// The width in dots that a line or block may fill, counted from the left margin. An areaWidth of 0
// means the rest of the head. With a 576-dot head and a left margin of 100, both 0 and 500 give
// 476.
int ReceiptRenderer::printableWidth() const
{
    const int head = model_.headDots - state_.leftMargin;
    // std::clamp needs head to be at least 1; the LeftMargin case in apply() keeps it so by
    // stopping one dot short of the head.
    return std::clamp(state_.areaWidth == 0 ? head : state_.areaWidth, 1, head);
}

QString ReceiptRenderer::clipped(const QString& what, const QString& outcome)
{
    // The count rises with the remark, so this is to be called once for each loss and not just to
    // build a text.
    ++clipped_;
    const int area = printableWidth();
    const QString where = area == model_.headDots ? QStringLiteral("on a %1-dot head").arg(area)
                                                  : QStringLiteral("in a print area of %1 dots").arg(area);
    return QStringLiteral("clipped: %1 %2, %3").arg(what, where, outcome);
}

namespace
{

// The first part of a remark for clipped(), such as "raster 640 dots wide".
QString dotsWide(const char* what, int width)
{
    return QStringLiteral("%1 %2 dots wide").arg(QLatin1String(what)).arg(width);
}

} // namespace

QImage ReceiptRenderer::glyph(QChar ch, bool wide, bool fontB, bool bold)
{
    // The low three bits hold the style and the character code sits above them: a bold 'A' in Font
    // A is 65 * 8 + 2 = 522. Whatever else comes to change a glyph's dots must enter the key, or
    // the cache returns the wrong picture.
    const quint64 key = (quint64(ch.unicode()) << 3) | (fontB ? 1 : 0) | (bold ? 2 : 0) | (wide ? 4 : 0);
    if (auto it = glyphs_.constFind(key); it != glyphs_.constEnd())
        return *it;
    // The double-byte characters of Korean mode come from the 24 x 24 font whichever font is selected,
    // as on the printer; the others from Font A or B.
    const BitmapFont& font = BitmapFont::face(wide    ? BitmapFont::Face::Hangul
                                              : fontB ? BitmapFont::Face::B
                                                      : BitmapFont::Face::A);
    const int w = font.width();
    const int h = font.height();
    QImage cell = blank(w, h);
    for (int y = 0; y < h; ++y) {
        uchar* line = cell.scanLine(y);
        for (int x = 0; x < w; ++x)
            if (font.dot(ch.unicode(), x, y))
                line[x] = 0;
    }
    if (bold) {
        // Emphasis as the print head makes it: every dot struck again one dot to the right.
        for (int y = 0; y < h; ++y) {
            uchar* line = cell.scanLine(y);
            // Going from right to left, line[x - 1] is still the unstruck dot. From left to right,
            // one dot would smear over the rest of the row.
            for (int x = w - 1; x > 0; --x)
                line[x] = std::min(line[x], line[x - 1]);
        }
    }
    // Random bytes in Korean mode reach thousands of characters: the cache starts afresh rather than keep
    // them all.
    if (glyphs_.size() >= MaxCachedGlyphs)
        glyphs_.clear();
    glyphs_.insert(key, cell);
    return cell;
}

// Builds one character with its style applied in a fixed order: turn, enlarge, add spacing, then
// reverse or underline. The result is an opaque picture ready for addItem().
QImage ReceiptRenderer::characterCell(QChar ch, bool wide)
{
    QImage base = glyph(ch, wide, state_.fontB, state_.emphasized || state_.doubleStrike);
    // Turned before it is enlarged, so the multipliers act on the turned glyph: 12 x 24 becomes 24
    // x 12, and double width makes it 48 x 12.
    if (state_.rotated)
        base = base.transformed(QTransform().rotate(90));
    const int w = base.width() * state_.widthMul;
    const int h = base.height() * state_.heightMul;
    // Spacing grows with the character width and belongs to the cell, so a reversed background or
    // an underline runs through the gaps between characters.
    const int spacing = state_.charSpacing * state_.widthMul;
    QImage cell = blank(w + spacing, h);
    {
        // The inner scope ends the painter before the code below changes the pixels directly.
        QPainter painter(&cell);
        // Without a smoothing hint the painter repeats whole dots, so the enlarged glyph stays
        // purely black and white.
        painter.drawImage(QRect(0, 0, w, h), base);
    }
    // Reverse wins: a reversed character is printed without its underline.
    if (state_.reverse) {
        cell.invertPixels();
    } else if (state_.underline > 0) {
        for (int row = 0; row < state_.underline; ++row)
            std::fill_n(cell.scanLine(h - 1 - row), cell.width(), uchar(0));
    }
    return cell;
}

// Puts a picture at the current position of the line, breaking the line first if it does not fit.
void ReceiptRenderer::addItem(QImage image)
{
    const int width = image.width();
    // Cells of 12 dots fill a 576-dot area with exactly 48, and the 49th starts a new line. Such a
    // break adds no line spacing. An item too wide for an empty line goes in anyway and is cut in
    // printLine().
    if (lineX_ + width > printableWidth() && !items_.empty())
        printLine();
    // The position is fixed here, so later tabs and moves affect only what follows.
    items_.push_back({std::move(image), lineX_});
    lineX_ += width;
}

void ReceiptRenderer::addText(const QString& text, bool korean)
{
    for (QChar ch : text)
        addItem(characterCell(ch, isWide(ch, korean)));
}

// Moves to the first stop that lies right of the position and inside the print area; with no such
// stop the position stays.
void ReceiptRenderer::horizontalTab()
{
    // Columns are counted in Font A cells at normal width, whatever font and size are selected.
    const int column = cellWidth(false) + state_.charSpacing;
    std::vector<int> stops = state_.tabColumns;
    // Without stops of its own the line has one every 8 columns, at 96, 192, 288 dots and so on
    // when there is no extra spacing.
    if (stops.empty())
        for (int c = 8; c * column < printableWidth(); c += 8)
            stops.push_back(c);
    for (int c : stops) {
        const int x = c * column;
        if (x > lineX_ && x < printableWidth()) {
            lineX_ = x;
            return;
        }
    }
}

// Makes room for at least `height` rows and keeps what is printed. Doubling keeps the copying
// rare: a need of 3000 rows takes 1024 to 4096 in one step.
void ReceiptRenderer::ensureHeight(int height)
{
    if (height <= paper_.height())
        return;
    int capacity = paper_.height();
    while (capacity < height)
        capacity *= 2;
    QImage grown = blankPaper(paper_.width(), capacity);
    // Both pictures have the same width and format, so their rows have the same number of bytes.
    for (int y = 0; y < paper_.height(); ++y)
        std::copy_n(paper_.constScanLine(y), paper_.bytesPerLine(), grown.scanLine(y));
    paper_ = std::move(grown);
}

// Sets the waiting items down at y_ and moves y_ by the tallest of them. With nothing waiting, the
// paper does not move and only the position returns to the left; line spacing is the caller's
// business.
void ReceiptRenderer::printLine()
{
    int height = 0;
    int used = 0;
    for (const Item& item : items_) {
        height = std::max(height, item.image.height());
        used = std::max(used, item.x + item.image.width());
    }
    if (!items_.empty()) {
        ensureHeight(y_ + height);
        const int area = printableWidth();
        // Justification shifts the line as a whole: 120 dots used of 576 give 228 when centred and
        // 456 when set right. A line that is too wide stays at the left.
        int offset = 0;
        if (state_.justification == 1)
            offset += std::max(0, (area - used) / 2);
        else if (state_.justification == 2)
            offset += std::max(0, area - used);
        // The picture is exactly as wide as the print area, so whatever reaches past it is lost
        // here.
        QImage line = blank(area, height);
        {
            QPainter painter(&line);
            // Characters of different heights stand on one base line.
            for (const Item& item : items_)
                painter.drawImage(offset + item.x, height - item.image.height(), item.image);
        }
        // Upside down, the head prints the line turned by 180 degrees within the print area.
        if (state_.upsideDown)
            line = line.mirrored(true, true);
        // The side margin is paper the head does not reach; the left margin counts from the edge
        // of the head.
        printDots(paper_, line, model_.sideMargin() + state_.leftMargin, y_);
    }
    items_.clear();
    lineX_ = 0;
    y_ += height;
}

// Moves the paper forward, never back, and stops at MaxPaperHeight.
void ReceiptRenderer::feed(int dots)
{
    y_ = std::min(y_ + std::max(dots, 0), MaxPaperHeight);
    ensureHeight(y_);
}

// Prints a finished picture at y_, placed by the justification. The caller must have called
// printLine() first, or the text waiting in the line would come out below the block. Nothing here
// cuts to the print area: printDots() loses only what runs off the paper.
void ReceiptRenderer::placeBlock(const QImage& block)
{
    ensureHeight(y_ + block.height());
    const int area = printableWidth();
    int x = model_.sideMargin() + state_.leftMargin;
    if (state_.justification == 1)
        x += std::max(0, (area - block.width()) / 2);
    else if (state_.justification == 2)
        x += std::max(0, area - block.width());
    printDots(paper_, block, x, y_);
    y_ += block.height();
}

QImage ReceiptRenderer::hriText(const QString& text)
{
    // The text under a bar code has its own font setting and ignores the size and emphasis of
    // ordinary text.
    const bool fontB = state_.hriFontB;
    int width = 0;
    for (QChar ch : text)
        width += glyph(ch, false, fontB, false).width();
    QImage line = blank(width, cellHeight(fontB));
    QPainter painter(&line);
    int x = 0;
    for (QChar ch : text) {
        const QImage g = glyph(ch, false, fontB, false);
        painter.drawImage(x, 0, g);
        x += g.width();
    }
    return line;
}

// Draws a bar code with its optional text as one block. Returns why it was not printed, or an
// empty string.
QString ReceiptRenderer::barcode(const EscPosCommand& command)
{
    const BarcodeSymbol symbol = BarcodeEncoder::encode(command.n, command.data);
    if (!symbol.ok())
        return QStringLiteral("not printed: ") + symbol.error;
    const int unit = state_.moduleWidth;
    // 95 modules of 3 dots make 285 dots.
    const int bars = static_cast<int>(symbol.modules.size()) * unit;
    const int area = printableWidth();
    // The refusals come before printLine(), so a bar code that is not printed leaves the waiting
    // line as it was.
    if (bars > area)
        return clipped(dotsWide("bar code", bars), QStringLiteral("not printed"));
    // The light margins are part of the symbol; they shrink when the print area is too narrow for them.
    const int quiet = std::min(symbol.quietModules * unit, (area - bars) / 2);
    printLine();

    // Position 1 is above, 2 below and 3 both; 0 prints no text.
    const bool above = state_.hriPosition == 1 || state_.hriPosition == 3;
    const bool below = state_.hriPosition == 2 || state_.hriPosition == 3;
    const QImage hri = (above || below) ? hriText(symbol.hri) : QImage();
    const int hriHeight = hri.isNull() ? 0 : hri.height() + HriGap;
    // Text wider than the bars widens the block, and the bars are then centred in it.
    const int width = std::max(bars + 2 * quiet, hri.isNull() ? 0 : hri.width());
    QImage block = blank(width, state_.barcodeHeight + (above ? hriHeight : 0) + (below ? hriHeight : 0));
    {
        QPainter painter(&block);
        const int top = above ? hriHeight : 0;
        int x = (width - bars) / 2;
        for (bool bar : symbol.modules) {
            if (bar)
                painter.fillRect(x, top, unit, state_.barcodeHeight, Qt::black);
            x += unit;
        }
        const int hriX = (width - (hri.isNull() ? 0 : hri.width())) / 2;
        if (above)
            painter.drawImage(hriX, 0, hri);
        if (below)
            painter.drawImage(hriX, top + state_.barcodeHeight + HriGap, hri);
    }
    placeBlock(block);
    return QString();
}

QString ReceiptRenderer::starBarcode(const EscPosCommand& command)
{
    // ESC b carries its own height, width and HRI; they hold for this bar code only.
    const State before = state_;
    // m packs three settings: height in bits 0 to 7, module width in bits 8 to 11, text below in
    // bit 12. 0x1250 means 80 dots high, modules of 2 dots and text below.
    state_.barcodeHeight = command.m & 0xFF;
    state_.moduleWidth = (command.m >> 8) & 0x0F;
    state_.hriPosition = (command.m >> 12) & 1 ? 2 : 0;
    EscPosCommand symbol = command;
    // The printer picks the CODE128 code set itself; the encoder is told to start in B.
    if (command.n == 73 && !command.data.startsWith('{'))
        symbol.data.prepend("{B");
    const QString remark = barcode(symbol);
    // barcode() reads these settings from state_, so they are swapped in for the call and put back
    // whether or not it printed.
    state_.barcodeHeight = before.barcodeHeight;
    state_.moduleWidth = before.moduleWidth;
    state_.hriPosition = before.hriPosition;
    return remark;
}

QString ReceiptRenderer::bitImage(const EscPosCommand& command)
{
    // ESC *: 8-dot modes print each dot three rows tall; single density prints each column twice.
    const bool tall = command.n >= 32;
    const int xScale = (command.n == 0 || command.n == 32) ? 2 : 1;
    // Both kinds come out 24 rows tall: 8 dots tripled, or 3 bytes of 8 dots.
    const int yScale = tall ? 1 : 3;
    const int bytesPerColumn = tall ? 3 : 1;
    // Columns beyond the print area are not printed; they are not drawn either.
    const int columns = std::min(command.m, (printableWidth() + xScale - 1) / xScale);
    QImage image = blank(columns * xScale, 8 * bytesPerColumn * yScale);
    for (int c = 0; c < columns; ++c) {
        for (int b = 0; b < bytesPerColumn; ++b) {
            const auto bits = static_cast<unsigned char>(command.data[c * bytesPerColumn + b]);
            for (int bit = 0; bit < 8; ++bit) {
                if (!(bits & (0x80 >> bit)))
                    continue;
                // The highest bit is the top dot. Bit 2 of byte 1 is row 10 in a 24-dot mode; in
                // an 8-dot mode bit 2 covers rows 6 to 8.
                const int row = (b * 8 + bit) * yScale;
                for (int dy = 0; dy < yScale; ++dy)
                    for (int dx = 0; dx < xScale; ++dx)
                        image.scanLine(row + dy)[c * xScale + dx] = 0;
            }
        }
    }
    // An image wider than the whole print area loses what runs past it; one that is only wider than what is
    // left of the line goes on the next.
    QString remark;
    // Measured from the width sent, since the picture itself was already limited above.
    if (const int sent = command.m * xScale; sent > printableWidth()) {
        remark = clipped(dotsWide("bit image", sent), dotsLost(sent, printableWidth()));
        image = image.copy(0, 0, printableWidth(), image.height());
    }
    addItem(std::move(image));
    return remark;
}

// Prints a row-wise image as a block of its own; n is the bytes in a row and m the number of rows.
QString ReceiptRenderer::rasterImage(const EscPosCommand& command)
{
    // GS v 0 m: m doubles the width (bit 0) and the height (bit 1); Star's raster images have no scale.
    const bool scaled = command.raw.startsWith("\x1d\x76\x30") && command.raw.size() > 3;
    const int mode = scaled ? zeroOrAscii(static_cast<unsigned char>(command.raw[3])) : 0;
    const int xScale = (mode & 1) ? 2 : 1;
    const int yScale = (mode & 2) ? 2 : 1;
    const int widthBytes = command.n;
    const int height = command.m;
    if (widthBytes == 0 || height == 0)
        return QStringLiteral("empty image");
    const int sent = widthBytes * 8 * xScale;
    const int width = std::min(sent, printableWidth());
    // Tested before clipped() and printLine(), so a refused image is not counted as clipped and
    // leaves the waiting line alone.
    if (y_ + height * yScale > MaxPaperHeight)
        return QStringLiteral("not printed: longer than the paper");
    const QString remark =
        sent > width ? clipped(dotsWide("raster", sent), dotsLost(sent, width)) : QString();
    printLine();
    QImage image = blank(width, height * yScale);
    for (int row = 0; row < height; ++row) {
        for (int col = 0; col < widthBytes * 8; ++col) {
            // Column 10 is in byte 1 of its row, under mask 0x20.
            const auto bits = static_cast<unsigned char>(command.data[row * widthBytes + col / 8]);
            if (!(bits & (0x80 >> (col % 8))))
                continue;
            for (int dy = 0; dy < yScale; ++dy)
                for (int dx = 0; dx < xScale; ++dx) {
                    // The edge is tested for each dot, since an odd print area can split a doubled
                    // column.
                    const int x = col * xScale + dx;
                    if (x < width)
                        image.scanLine(row * yScale + dy)[x] = 0;
                }
        }
    }
    placeBlock(image);
    return remark;
}

// Carries out one command and returns a remark for the log, empty when there is nothing to say. A
// parameter refused here returns before state_ is touched, so the earlier setting stays in force.
QString ReceiptRenderer::apply(const EscPosCommand& c)
{
    switch (c.kind) {
    case Kind::Text:
        addText(c.text, c.n == EscPosCommand::KoreanTable);
        break;
    case Kind::LineFeed: {
        const bool empty = items_.empty();
        const int before = y_;
        printLine();
        if (empty)
            feed(state_.lineSpacing);
        else
            feed(std::max(0, state_.lineSpacing - (y_ - before)));
        break;
    }
    case Kind::FeedLines: {
        const int before = y_;
        printLine();
        // With n = 3, a spacing of 30 and a line of 24, the feed is 6 + 2 * 30 = 66 dots. With n =
        // 0 the line is printed and nothing is added.
        if (c.n > 0)
            feed(std::max(0, state_.lineSpacing - (y_ - before)) + (c.n - 1) * state_.lineSpacing);
        break;
    }
    case Kind::FeedDots: {
        const int before = y_;
        printLine();
        // The distance counts from the top of the line: 100 dots after a line of 24 feed 76 more.
        feed(std::max(0, c.n - (y_ - before)));
        break;
    }
    case Kind::HorizontalTab:
        horizontalTab();
        break;
    case Kind::TabPositions:
        // A command without positions leaves the list empty, which brings back the default stops
        // of horizontalTab().
        state_.tabColumns.clear();
        for (char b : c.data)
            state_.tabColumns.push_back(static_cast<unsigned char>(b));
        break;
    case Kind::Initialize:
        // The line buffer is cleared, as on the printer; the paper already printed stays.
        state_ = State();
        items_.clear();
        lineX_ = 0;
        break;
    case Kind::PrintMode:
        // One byte sets five attributes at once, so a bit that is 0 turns its attribute off: 0x30
        // gives Font A at double width and height, without emphasis or underline.
        state_.fontB = c.n & 0x01;
        state_.emphasized = c.n & 0x08;
        state_.heightMul = (c.n & 0x10) ? 2 : 1;
        state_.widthMul = (c.n & 0x20) ? 2 : 1;
        state_.underline = (c.n & 0x80) ? 1 : 0;
        break;
    case Kind::Emphasized:
        state_.emphasized = c.n & 1;
        break;
    case Kind::DoubleStrike:
        state_.doubleStrike = c.n & 1;
        break;
    case Kind::Underline: {
        const int n = zeroOrAscii(c.n);
        if (n > 2)
            return QStringLiteral("ignored: no such underline");
        state_.underline = n;
        break;
    }
    case Kind::Justification: {
        const int n = zeroOrAscii(c.n);
        if (n > 2)
            return QStringLiteral("ignored: no such justification");
        // printLine() applies one justification to the whole line, so a change midway would also
        // move the characters already waiting.
        if (!atLineStart())
            return QStringLiteral("ignored: not at the start of a line");
        state_.justification = n;
        break;
    }
    case Kind::UpsideDown:
        if (!atLineStart())
            return QStringLiteral("ignored: not at the start of a line");
        state_.upsideDown = c.n & 1;
        break;
    case Kind::Rotation: {
        const int n = zeroOrAscii(c.n);
        if (n > 2)
            return QStringLiteral("ignored: no such rotation");
        // 1 and 2 both print the same quarter turn.
        state_.rotated = n != 0;
        break;
    }
    case Kind::CodeTable:
        // The decoder reads the text by the table; it says when there is no such table.
        return c.note;
    case Kind::TwoDimensionCode:
        return twoDimensionCode(c);
    case Kind::CloneCodeType:
        if (c.n < 0 || c.n > 2)
            return QStringLiteral("ignored: no such code");
        // All three types are remembered, but cloneCode() draws only type 2.
        state_.cloneCode = c.n;
        break;
    case Kind::CloneCode:
        return cloneCode(c);
    case Kind::LineSpacing:
        state_.lineSpacing = c.n;
        break;
    case Kind::DefaultLineSpacing:
        state_.lineSpacing = DefaultLineSpacing;
        break;
    case Kind::CharacterSpacing:
        state_.charSpacing = c.n;
        break;
    case Kind::SelectFont:
        state_.fontB = zeroOrAscii(c.n) & 1;
        break;
    case Kind::AbsolutePosition:
        if (c.n >= printableWidth())
            return clipped(QStringLiteral("position %1").arg(c.n), QStringLiteral("ignored"));
        // The position counts from the left margin and may go back. Items added there are drawn
        // later by printLine() and cover what they overlap.
        lineX_ = c.n;
        break;
    case Kind::RelativePosition:
        if (lineX_ + c.n >= printableWidth())
            return clipped(QStringLiteral("position %1").arg(lineX_ + c.n), QStringLiteral("ignored"));
        lineX_ += c.n;
        break;
    case Kind::RightMargin:
        if (c.n <= state_.leftMargin)
            return QStringLiteral("ignored: the right margin is left of the left margin");
        // The margin is given from the edge of the head but kept as a width: 500 with a left
        // margin of 100 is stored as 400.
        state_.areaWidth = c.n - state_.leftMargin;
        break;
    case Kind::StarBarcode:
        return starBarcode(c);
    case Kind::BitImage:
        return bitImage(c);
    case Kind::CharacterSize:
        // Bits 3 and 7 are not part of any size: such an n selects nothing.
        if (c.n & 0x88)
            return QStringLiteral("ignored: no such size");
        // Width sits in the high digit and height in the low one, each stored as one less: 0x21 is
        // three times as wide and twice as high.
        state_.widthMul = ((c.n >> 4) & 7) + 1;
        state_.heightMul = (c.n & 7) + 1;
        break;
    case Kind::Reverse:
        state_.reverse = c.n & 1;
        break;
    case Kind::HriPosition: {
        const int n = zeroOrAscii(c.n);
        if (n > 3)
            return QStringLiteral("ignored: no such HRI position");
        state_.hriPosition = n;
        break;
    }
    case Kind::HriFont:
        state_.hriFontB = zeroOrAscii(c.n) & 1;
        break;
    case Kind::BarcodeHeight:
        if (c.n == 0)
            return QStringLiteral("ignored: height 0");
        state_.barcodeHeight = c.n;
        break;
    case Kind::BarcodeWidth:
        if (c.n < 1 || c.n > 6)
            return QStringLiteral("ignored: module width must be 1 to 6");
        state_.moduleWidth = c.n;
        break;
    case Kind::Barcode:
        return barcode(c);
    case Kind::Cut:
        printLine();
        // Only these forms carry a feed in m; the others cut right where the last line ended.
        if (c.n == 65 || c.n == 66 || c.n == 103 || c.n == 104)
            feed(c.m);
        break;
    case Kind::LeftMargin:
        // At least one dot of the head stays printable, which printableWidth() relies on.
        state_.leftMargin = std::min(c.n, model_.headDots - 1);
        break;
    case Kind::PrintAreaWidth:
        state_.areaWidth = c.n;
        break;
    case Kind::RasterImage:
        return rasterImage(c);
    case Kind::Graphics:
        return graphics(c);
    case Kind::FormFeed:
        return QStringLiteral("ignored in standard mode");
    // These leave no mark on the paper. They are named rather than left to a default, so a
    // compiler can warn of a new Kind that has no case here.
    case Kind::CarriageReturn:
    case Kind::Nul:
    case Kind::StatusRequest:
    case Kind::RealTimeRequest:
    case Kind::AutomaticStatusBack:
    case Kind::StatusTransmit:
    case Kind::CharacterMode:
    case Kind::RasterMode:
    case Kind::JobEnd:
    case Kind::Ignored:
    case Kind::Unknown:
    case Kind::Malformed:
    case Kind::Truncated:
        break;
    }
    // printLine() adds a line's height without regard to the limit, so a tall line can carry y_
    // past it.
    if (y_ >= MaxPaperHeight)
        y_ = MaxPaperHeight;
    return QString();
}

// Drops what waits in the line without printing it; unlike Initialize, it keeps the settings.
void ReceiptRenderer::clearLineBuffer()
{
    items_.clear();
    lineX_ = 0;
}

// One command family in several steps: n chooses the symbol and m the function. Sizes, level and
// data are stored first, and function 81 prints from them.
QString ReceiptRenderer::twoDimensionCode(const EscPosCommand& c)
{
    if (c.n == 48)
        return pdf417(c);
    if (c.n != 49)
        return QStringLiteral("ignored: no such symbol");
    const QByteArray& p = c.data;
    // -1 stands for a missing parameter and fails the range checks below, so none of them has to
    // test for empty data.
    const int first = p.isEmpty() ? -1 : static_cast<unsigned char>(p[0]);
    switch (c.m) {
    case 65: // model: 49 model 1, 50 model 2, 51 micro
        if (first != 49 && first != 50)
            return QStringLiteral("ignored: only models 1 and 2 are built in");
        return first == 49 ? QStringLiteral("printed as model 2") : QString();
    case 67:
        if (first < 1 || first > 16)
            return QStringLiteral("ignored: module size must be 1 to 16");
        state_.qrModule = first;
        return QString();
    case 69:
        if (first < 48 || first > 51)
            return QStringLiteral("ignored: no such error correction level");
        state_.qrLevel = first - 48;
        return QString();
    case 80: // m = 48, then the data
        if (first != 48)
            return QStringLiteral("ignored: m must be 48");
        // The data is kept after printing, so function 81 can print the same code again.
        state_.qrData = p.mid(1);
        return QString();
    case 81:
        return printQrCode();
    case 82:
        return QStringLiteral("not answered");
    default:
        return QStringLiteral("ignored: no such function");
    }
}

QString ReceiptRenderer::printQrCode()
{
    return printQr(state_.qrData, state_.qrLevel, state_.qrModule);
}

// Here one command carries everything: the level as a letter in m, the module size in the first
// byte, then the data. The settings stored by twoDimensionCode() are neither used nor changed.
QString ReceiptRenderer::cloneCode(const EscPosCommand& c)
{
    if (state_.cloneCode != 2)
        return QStringLiteral("not printed: only the QR code is built in");
    static constexpr std::string_view levels = "LMQH";
    // The place in the string is the level number, so 'Q' gives 2, on the same scale of 0 to 3 as
    // state_.qrLevel.
    const size_t level = levels.find(static_cast<char>(c.m));
    if (level == std::string_view::npos)
        return QStringLiteral("ignored: no such error correction level");
    const int unit = c.data.isEmpty() ? 0 : static_cast<unsigned char>(c.data.front());
    if (unit < 1 || unit > 16)
        return QStringLiteral("ignored: module size must be 1 to 16");
    // The version asked for is a minimum the data may need more than; the smallest that holds it is drawn.
    return printQr(c.data.mid(1), static_cast<int>(level), unit);
}

// Shared by both QR commands. A code that cannot be made or is too wide is refused before the
// waiting line is printed.
QString ReceiptRenderer::printQr(const QByteArray& data, int level, int unit)
{
    const MatrixSymbol symbol = ZintEncoder::qr(data, level);
    if (!symbol.ok())
        return QStringLiteral("not printed: ") + symbol.error;
    const int side = symbol.columns * unit;
    const int area = printableWidth();
    if (side > area)
        return clipped(dotsWide("QR code", side), QStringLiteral("not printed"));
    // The quiet zone of four modules, narrowed where the print area is too narrow for it.
    const int quiet = std::min(4 * unit, (area - side) / 2);
    printLine();
    QImage block = blank(side + 2 * quiet, side + 2 * quiet);
    // With 4 dots a module and a zone of 16, module (2, 0) starts at dot 16 + 2 * 4 = 24.
    for (int y = 0; y < symbol.rows; ++y)
        for (int x = 0; x < symbol.columns; ++x)
            if (symbol.dark(x, y))
                for (int dy = 0; dy < unit; ++dy)
                    std::fill_n(block.scanLine(quiet + y * unit + dy) + quiet + x * unit, unit, uchar(0));
    placeBlock(block);
    return QString();
}

// The PDF417 counterpart of the QR functions: each call stores one setting, and function 81
// prints.
QString ReceiptRenderer::pdf417(const EscPosCommand& c)
{
    const QByteArray& p = c.data;
    const int first = p.isEmpty() ? -1 : static_cast<unsigned char>(p[0]);
    const int second = p.size() < 2 ? -1 : static_cast<unsigned char>(p[1]);
    switch (c.m) {
    case 65:
        if (first < 0 || first > 30)
            return QStringLiteral("ignored: columns must be 0 to 30");
        state_.pdfColumns = first;
        return QString();
    case 66:
        if (first != 0 && (first < 3 || first > 90))
            return QStringLiteral("ignored: rows must be 0 or 3 to 90");
        state_.pdfRows = first;
        return QString();
    case 67:
        if (first < 2 || first > 8)
            return QStringLiteral("ignored: module width must be 2 to 8");
        state_.pdfModule = first;
        return QString();
    case 68:
        if (first < 2 || first > 8)
            return QStringLiteral("ignored: row height must be 2 to 8");
        state_.pdfRowHeight = first;
        return QString();
    case 69: // m 48: level 48 to 56; m 49: ratio 1 to 40 (tenths)
        // A fixed level and a ratio exclude each other, so setting one resets the other: level to
        // -1, or ratio to 0.
        if (first == 48 && second >= 48 && second <= 56) {
            state_.pdfLevel = second - 48;
            state_.pdfRatio = 0;
        } else if (first == 49 && second >= 1 && second <= 40) {
            state_.pdfLevel = -1;
            state_.pdfRatio = second;
        } else {
            return QStringLiteral("ignored: no such error correction");
        }
        return QString();
    case 70:
        if (first != 0 && first != 1)
            return QStringLiteral("ignored: no such option");
        state_.pdfTruncated = first == 1;
        return QString();
    case 80:
        if (first != 48)
            return QStringLiteral("ignored: m must be 48");
        state_.pdfData = p.mid(1);
        return QString();
    case 81:
        return printPdf417();
    case 82:
        return QStringLiteral("not answered");
    default:
        return QStringLiteral("ignored: no such function");
    }
}

QString ReceiptRenderer::printPdf417()
{
    ZintEncoder::Pdf417Options options;
    options.columns = state_.pdfColumns;
    options.rows = state_.pdfRows;
    options.level = state_.pdfLevel;
    options.ratio = state_.pdfRatio;
    options.truncated = state_.pdfTruncated;
    const MatrixSymbol symbol = ZintEncoder::pdf417(state_.pdfData, options);
    if (!symbol.ok())
        return QStringLiteral("not printed: ") + symbol.error;
    const int unit = state_.pdfModule;
    // The row height is given in modules, so 3 at a module width of 3 makes rows of 9 dots.
    const int rowHeight = state_.pdfRowHeight * unit;
    const int width = symbol.columns * unit;
    const int area = printableWidth();
    if (width > area)
        return clipped(dotsWide("PDF417", width), QStringLiteral("not printed"));
    if (y_ + symbol.rows * rowHeight > MaxPaperHeight)
        return QStringLiteral("not printed: longer than the paper");
    // The quiet zone of two modules, narrowed where the print area is too narrow for it.
    const int quiet = std::min(2 * unit, (area - width) / 2);
    printLine();
    QImage block = blank(width + 2 * quiet, symbol.rows * rowHeight + 2 * quiet);
    for (int y = 0; y < symbol.rows; ++y)
        for (int x = 0; x < symbol.columns; ++x)
            if (symbol.dark(x, y))
                for (int dy = 0; dy < rowHeight; ++dy)
                    std::fill_n(block.scanLine(quiet + y * rowHeight + dy) + quiet + x * unit, unit,
                                uchar(0));
    placeBlock(block);
    return QString();
}

// Works in two steps: n = 50 prints the stored picture, and the other call checks and stores one.
QString ReceiptRenderer::graphics(const EscPosCommand& c)
{
    if (c.n == 50) {
        if (state_.graphics.isNull())
            return QStringLiteral("nothing stored");
        if (y_ + state_.graphics.height() > MaxPaperHeight)
            return QStringLiteral("not printed: longer than the paper");
        printLine();
        placeBlock(state_.graphics);
        // Printing uses the picture up: a second print request answers "nothing stored". One
        // refused as too long stays stored.
        state_.graphics = QImage();
        return QString();
    }
    // fn 112: a bx by c xL xH yL yH, then the dots row by row, eight a byte.
    const QByteArray& p = c.data;
    if (p.size() < 8)
        return QStringLiteral("ignored: parameters missing");
    // By way of unsigned char, since a plain char may be signed and a byte from 0x80 up would turn
    // negative.
    const auto byte = [&p](qsizetype i) { return static_cast<int>(static_cast<unsigned char>(p[i])); };
    const int tone = byte(0), xScale = byte(1), yScale = byte(2), colour = byte(3);
    // Low byte first: 64 and 2 make 64 + 2 * 256 = 576 dots.
    const int width = byte(4) + byte(5) * 256;
    const int height = byte(6) + byte(7) * 256;
    if (tone != 48)
        return QStringLiteral("not stored: only monochrome graphics (a = 48) are built in");
    if ((xScale != 1 && xScale != 2) || (yScale != 1 && yScale != 2))
        return QStringLiteral("ignored: scale must be 1 or 2");
    if (colour < 49 || colour > 52)
        return QStringLiteral("ignored: no such colour");
    if (width < 1 || width > 2400 || height < 1 || height > 2400)
        return QStringLiteral("ignored: graphics are 1 to 2400 dots each way");
    // Each row starts on a new byte, so 100 dots take 13 bytes.
    const int widthBytes = (width + 7) / 8;
    // This has to come before the dots are read, as the loop below does not check the length
    // again. Surplus bytes are accepted and ignored.
    if (p.size() - 8 < qsizetype(widthBytes) * height)
        return QStringLiteral("ignored: %1 data bytes, the graphics need %2")
            .arg(p.size() - 8)
            .arg(qsizetype(widthBytes) * height);
    if (colour != 49)
        return QStringLiteral("not stored: a one-colour printer has no colour %1").arg(colour - 48);
    // Dots beyond the print area are not printed; they are not kept either.
    const int kept = std::min(width * xScale, printableWidth());
    const QString remark = kept < width * xScale
                               ? clipped(dotsWide("graphics", width * xScale), dotsLost(width * xScale, kept))
                               : QString();
    QImage image = blank(kept, height * yScale);
    for (int row = 0; row < height; ++row)
        for (int col = 0; col < width; ++col) {
            // The dots start at byte 8, after the parameters.
            const int bits = byte(8 + qsizetype(row) * widthBytes + col / 8);
            if (!(bits & (0x80 >> (col % 8))))
                continue;
            for (int dy = 0; dy < yScale; ++dy)
                for (int dx = 0; dx < xScale; ++dx)
                    if (col * xScale + dx < kept)
                        image.scanLine(row * yScale + dy)[col * xScale + dx] = 0;
        }
    // Replaces a picture stored earlier; the refusals above leave that one in place.
    state_.graphics = std::move(image);
    return remark;
}

QImage ReceiptRenderer::paper() const
{
    // A deep copy, so later printing does not change the picture the caller holds.
    return paper_.copy(0, 0, paper_.width(), paperHeight());
}

QImage ReceiptRenderer::paper(int from, int rows) const
{
    // Both ends are held inside the paper: with 100 rows, a request for 20 from row 90 yields 10.
    const int first = std::clamp(from, 0, paperHeight());
    const int last = std::clamp(from + rows, first, paperHeight());
    return paper_.copy(0, first, paper_.width(), last - first);
}

// Hands over what is printed and starts a blank paper. The settings and the line buffer are not
// touched: modes carry over to the next receipt, and characters not yet printed would come out on
// it.
QImage ReceiptRenderer::takeReceipt()
{
    const int height = std::min(y_ + BottomMargin, MaxPaperHeight);
    ensureHeight(height);
    // Copied at its true height, so the receipt does not hold on to the spare rows that doubling
    // left.
    QImage receipt = paper_.copy(0, 0, paper_.width(), height);
    paper_ = blankPaper(model_.paperDots, 1024);
    y_ = TopMargin;
    return receipt;
}

} // namespace qv::printer
