#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <optional>

namespace qv
{

// What a printer port (/dev/usb/lp*, /dev/lp*) says of itself, asked the way the kernel's printer drivers
// answer: the IEEE 1284 device ID (LPIOC_GET_DEVICE_ID, USB printers only), the port status (LPGETSTATUS)
// and whether a read gets anything (many cheap printers are one-way). A test replaces probe() with its own
// answers: no machine of ours has such a port.
//
// LPGETSTATUS gives one status byte. linux/lp.h has two sets of names for it: LP_BUSY, LP_SELEC, LP_NOPA,
// LP_ERR and the others are the driver's own flags (lp_table[].flags), not the status; the status byte is
// the printer port's status register, LP_PBUSY 0x80 (inverted), LP_PACK 0x40, LP_POUTPA 0x20 (paper out),
// LP_PSELECD 0x10 (selected), LP_PERRORP 0x08 (no error: active low). The USB printer driver returns the
// USB printer class's GET_PORT_STATUS byte, which puts paper empty, select and not-error on the same bits
// 5, 4 and 3 (and leaves 7 and 6 reserved), and reads it with those same LP_P names: paper out, selected and
// error mean the same on both kinds of port; busy and acknowledge only on a parallel one.
class PrinterPortProbe
{
public:
    enum class Reads {
        Unknown,  // not asked (the port did not open for reading)
        Answered, // a read got bytes
        Nothing,  // a read may come, none waits now
        OneWay,   // the driver refuses reads (a USB printer without a way back)
    };
    struct Report {
        QString path;
        QString openError; // why the port did not open, in the system's words; empty when it did
        std::optional<QByteArray> deviceId;
        QString deviceIdError;
        std::optional<int> status;
        QString statusError;
        Reads reads = Reads::Unknown;
        QByteArray answered;
    };

    virtual ~PrinterPortProbe() = default;
    [[nodiscard]] virtual Report probe(const QString& path) const;

    // "selected, paper present, no error" from LPGETSTATUS's byte (the LP_P bits above).
    [[nodiscard]] static QString statusWords(int status);
    // "maker EPSON, model TM-T20II, command set ESC/POS" from an IEEE 1284 ID ("MFG:EPSON;MDL:...;CMD:...;").
    [[nodiscard]] static QString deviceIdWords(const QByteArray& id);
};

} // namespace qv
