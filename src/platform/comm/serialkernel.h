#pragma once

// Qt
#include <QtGlobal>

// std
#include <optional>

namespace qv
{

// The kernel's side of an open serial line: what a UART or USB-serial adapter has and a pseudo-terminal does
// not (an output queue that drains at the baud rate, a transmitter, modem lines, parity). The serial
// component reaches the line's kernel side only through this seam, so that a test can model a slow UART
// over a pseudo-terminal and watch the order of the calls.
class SerialKernel
{
public:
    struct ModemLines {
        bool dtr = false;
        bool rts = false;
    };

    virtual ~SerialKernel() = default;

    // Bytes the kernel and the driver still hold for the line (TIOCOUTQ); 0 when none, or when the device
    // cannot tell.
    [[nodiscard]] virtual qint64 outputQueue() = 0;
    // True once the last byte has left the transmitter: the queue above may be empty while the UART still
    // shifts out its FIFO. True when the device cannot tell.
    [[nodiscard]] virtual bool transmitterEmpty() = 0;
    // Drops what the kernel still holds for the line (a line that took nothing within its bound).
    virtual void discardOutput() = 0;
    // Drops the bytes that arrived before now (while the port was closed).
    virtual void discardInput() = 0;
    // Turns on parity checking with marking (INPCK and PARMRK, IGNPAR and ISTRIP off): a byte received with a
    // parity or framing error, or a break, arrives as FF 00 b and a data byte FF as FF FF. False when the
    // device refused it (the bytes then arrive unmarked).
    [[nodiscard]] virtual bool markInputErrors() = 0;
    // The baud rate the device really runs at as it reports it; 0 when it cannot tell.
    [[nodiscard]] virtual qint32 lineSpeed() = 0;
    // DTR and RTS as the device reports them; none for a device without modem lines.
    [[nodiscard]] virtual std::optional<ModemLines> modemLines() = 0;
    // Puts back the settings the device had before the open.
    virtual void restore() = 0;
    // Closes the device; nothing else is called afterwards.
    virtual void close() = 0;
};

} // namespace qv
