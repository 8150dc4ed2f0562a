#pragma once

// Qt
#include <QByteArray>
#include <QString>

namespace qv::printer
{

struct CommandRow;

// One decoded unit of the byte stream a receipt printer receives: a run of text, one command, or a byte
// sequence the printer could not use. `raw` holds every byte the unit consumed except the data of a
// command whose data were skipped unread (`skipped` counts those).
struct EscPosCommand {
    enum class Kind {
        Text,                // `text`: a run of printable bytes; `n` their code table (-1: Korean, CP949)
        LineFeed,            // LF
        CarriageReturn,      // CR
        FormFeed,            // FF
        HorizontalTab,       // HT
        TabPositions,        // ESC D n1 ... NUL: `data` the positions (columns)
        Nul,                 // a NUL outside any command; the printer ignores it
        Initialize,          // ESC @
        PrintMode,           // ESC ! n
        Emphasized,          // ESC E n
        DoubleStrike,        // ESC G n
        Underline,           // ESC - n
        Justification,       // ESC a n
        FeedLines,           // ESC d n
        FeedDots,            // ESC J n
        LineSpacing,         // ESC 3 n
        DefaultLineSpacing,  // ESC 2
        CharacterSpacing,    // ESC SP n
        SelectFont,          // ESC M n
        AbsolutePosition,    // ESC $ nL nH
        BitImage,            // ESC * m nL nH d...: `data` the image bytes
        CharacterSize,       // GS ! n
        Reverse,             // GS B n
        HriPosition,         // GS H n
        HriFont,             // GS f n
        BarcodeHeight,       // GS h n
        BarcodeWidth,        // GS w n
        Barcode,             // GS k m ...: `n` the type m, `data` the bar code data
        Cut,                 // GS V m [n], ESC i, ESC m: `n` the mode, `m` the feed (dots)
        LeftMargin,          // GS L nL nH
        PrintAreaWidth,      // GS W nL nH
        RasterImage,         // GS v 0 m xL xH yL yH d...: `data` the image bytes
        Graphics,            // GS ( L, GS 8 L: `n` the function (112 store, 50 print), `data` what follows it
        StatusRequest,       // DLE EOT n: real-time status, answered at once
        RealTimeRequest,     // DLE ENQ n, DLE DC4 8: real-time recovery and buffer clear
        AutomaticStatusBack, // GS a n: `n` the kinds of status sent on each change
        TwoDimensionCode,    // GS ( k: `n` the symbol (cn), `m` the function (fn), `data` its parameters
        CloneCodeType,       // GS Z n (the clones): `n` the code ESC Z prints (0 PDF417, 1 DataMatrix, 2 QR)
        CloneCode,           // ESC Z m n k dL dH d...: `n` version m, `m` level n, `data` k and the data
        CodeTable,           // ESC t n
        UpsideDown,          // ESC { n
        Rotation,            // ESC V n
        StatusTransmit,      // GS r n: status, answered
        PrinterId,           // GS I n: what the printer says of itself, answered
        CharacterMode,       // FS & (`n` 1), FS . (`n` 0): text bytes read as CP949 or by the code table
        RelativePosition,    // ESC GS R nL nH: `n` dots to the right of the position in the line
        RightMargin,         // ESC Q n: the print area ends `n` dots from the left edge of the print area
        StarBarcode,         // ESC b: `n` the system as GS k's long form numbers it, `m` the height (bits
                             // 0-7), the module width (8-11) and HRI below (12); `data` the bar code data
        RasterMode,          // ESC * r A (`n` 1), ESC * r B (`n` 0): every byte a raster command, or not
        JobEnd,              // ETB: the end of a job, counted
        Ignored,             // a known command with no effect on the simulated paper
        Unknown,             // bytes that start no command the printer knows; skipped
        Malformed,           // a command whose parameters the printer rejects
        Truncated,           // the stream ended inside a command
    };

    Kind kind = Kind::Unknown;
    QByteArray raw;
    QString text;    // Text: the decoded characters
    QByteArray data; // Barcode, BitImage, RasterImage: the command's data
    int n = 0;       // the main parameter
    int m = 0;       // a second parameter
    qint64 skipped = 0;
    QString name; // Ignored, Malformed: the command's name, e.g. "ESC p"
    QString note; // a short explanation for the log
    // The table row that decoded the command, which knows how the log says it (null for text and for the
    // bytes no row decoded).
    const CommandRow* row = nullptr;

    // Text: the text was decoded with this code table (see Kind::Text).
    static constexpr int KoreanTable = -1;

    // The log line: mnemonic, parameters in hexadecimal, and what they mean (the row's describer says the
    // commands that have a meaning of their own).
    [[nodiscard]] QString describe() const;

    friend bool operator==(const EscPosCommand&, const EscPosCommand&) = default;
};

// The bar code system of GS k m, by either form's number: "CODE39" for 4 and 69.
[[nodiscard]] QString barcodeSystemName(int m);

} // namespace qv::printer
