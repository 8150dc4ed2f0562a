#pragma once

// status
#include "status/printerstate.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <optional>

namespace qv::status
{

// Reads the status answers of an ESC/POS receipt printer into a PrinterState, as the common ESC/POS layout
// gives them. Pure: no port, no printer, no event loop.
//
// Real-time status, DLE EOT n (10 04 n), one byte. Bits 1 and 4 are always set and bit 7 is always clear;
// an answer with other fixed bits is "not a status answer". Bit 0 is not read.
//
//   bit   n = 1 printer     n = 2 off-line cause       n = 3 error cause        n = 4 paper roll sensor
//   2     drawer-open       cover-open                 mechanical error         paper-near-end (bits 2-3)
//   3     offline           feed-button                cutter-error             paper-near-end (bits 2-3)
//   5     -                 stopped by paper end       unrecoverable-error      paper-end (bits 5-6)
//   6     -                 error                      auto-recoverable-error   paper-end (bits 5-6)
//
// A sensor reported on two bits (n = 4) holds when either bit is set: a printer with one sensor sets one.
//
// GS r 1 (1D 72 01 or 31), paper sensor, one byte: bits 0-1 paper-near-end, bits 2-3 paper-end.
// GS r 2 (1D 72 02 or 32), drawer kick-out connector, one byte: bit 0 drawer-open.
// Both: bits 4 and 7 clear, or "not a status answer".
//
// Automatic status back (after GS a n), four bytes:
//   byte 1: bits 0-1 clear, bit 4 set, bit 7 clear; bit 2 drawer-open, bit 3 offline, bit 5 cover-open,
//           bit 6 feed-button
//   byte 2: bit 2 mechanical error, bit 3 cutter-error, bit 5 unrecoverable-error, bit 6
//   auto-recoverable-error byte 3: bits 0-1 paper-near-end, bits 2-3 paper-end byte 4: reserved bytes 2-4:
//   bits 4 and 7 clear.
//
// Star's automatic status (ESC ACK SOH, 1B 06 01), as many bytes as its first gives: bits 1-3 and 5 of
// byte 0 hold the length (bits 1-3, plus 8 for bit 5), and (byte 0 & 0x91) == 0x01 marks it as Star's.
//   byte 2: bit 2 drawer-open, bit 3 offline, bit 5 cover-open
//   byte 3: bit 3 cutter-error; byte 4: bit 5 mechanical error; any bit of bytes 3 and 4 is an error
//   byte 5: bit 2 paper-near-end, bit 3 paper-end
//
// The words built on these: online is not offline; error is any error bit above (off-line cause bit 6 or an
// error cause); ready is online, cover closed, no paper-end and no error.
class StatusDecoder
{
public:
    enum class Answer {
        Printer,      // DLE EOT 1
        OfflineCause, // DLE EOT 2
        ErrorCause,   // DLE EOT 3
        PaperRoll,    // DLE EOT 4
        PaperSensor,  // GS r 1
        Drawer,       // GS r 2
        Automatic,    // the four bytes of automatic status back
        Star,         // Star's automatic status, asked by ESC ACK SOH
    };

    static constexpr const char* NotAnAnswer = "not a status answer";

    // The bytes an answer takes: 1, or 4 for automatic status back; for Star's, the length its first byte
    // gives (starLength()), 9 as the printers send it.
    [[nodiscard]] static int length(Answer answer);
    // The length of a Star status block by its first byte, or 0 when the byte starts none.
    [[nodiscard]] static int starLength(char first);
    // The request that asks for the answer (10 04 01, 1D 72 01, ...); empty for automatic status back,
    // which the printer sends of itself once GS a has enabled it.
    [[nodiscard]] static QByteArray request(Answer answer);
    // The answer that the request at the start of bytes asks for, if they start with one.
    [[nodiscard]] static std::optional<Answer> answerTo(QByteArrayView bytes);

    // The state the answer gives, or nullopt when bytes are not such an answer (wrong fixed bits, wrong
    // length).
    [[nodiscard]] static std::optional<PrinterState> decode(Answer answer, QByteArrayView bytes);
    // The same in words ("online", "cover open, stopped by paper end, error"), or "not a status answer".
    [[nodiscard]] static QString describe(Answer answer, QByteArrayView bytes);
};

} // namespace qv::status
