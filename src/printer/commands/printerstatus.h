#pragma once

// Qt
#include <QByteArray>
#include <QString>
#include <QStringList>

// std
#include <optional>

namespace qv::printer
{

// The faults a tester may put the printer into, and the status bytes a printer in that state answers.
// Paper end, cover open, off-line and the errors stop printing; paper near end only shows in the status.
class PrinterStatus
{
public:
    // RecoverableError is the mechanical error (DLE EOT 3 bit 2) that DLE ENQ recovers from.
    enum class Fault { PaperNearEnd, PaperEnd, CoverOpen, Offline, CutterError, RecoverableError };
    static constexpr int FaultCount = 6;

    // "paper-near-end", "paper-end", "cover-open", "offline", "cutter-error", "mechanical-error": the words
    // of status/statuswords.h. fromName() also takes "recoverable-error", the mechanical error's former name.
    [[nodiscard]] static QString name(Fault fault);
    [[nodiscard]] static std::optional<Fault> fromName(const QString& name);
    [[nodiscard]] static QStringList names();

    [[nodiscard]] bool has(Fault fault) const { return (faults_ >> static_cast<int>(fault)) & 1U; }
    void set(Fault fault, bool on);
    // DLE ENQ 1 and 2: the recoverable errors (cutter, recoverable) are cleared, the others stay.
    // Returns false when there was no recoverable error to clear.
    bool recover();

    // True while the printer prints what it receives.
    [[nodiscard]] bool printing() const;
    // The faults that stop printing, by name, separated by commas ("paper-end, cover-open").
    [[nodiscard]] QString stoppingFaults() const;

    // DLE EOT n, n 1..4: printer, off-line cause, error cause, roll paper sensor. Bits 1 and 4 are always on.
    [[nodiscard]] char realTimeStatus(int n) const;
    // GS r 1 and ESC v: the paper sensors (bits 0-1 near end, bits 2-3 paper end).
    [[nodiscard]] char paperSensorStatus() const;
    // GS r 2: the drawer kick-out connector; there is no drawer, so 0.
    [[nodiscard]] static char drawerStatus() { return 0; }
    // The four bytes of automatic status back: printer, errors, paper sensors, and a reserved byte. The
    // first byte always has bit 4 on and bits 0-1 off, the others bit 4 off, so that a host can find the
    // block's start.
    [[nodiscard]] QByteArray automaticStatus() const;
    // Star's automatic status, 9 bytes: the first gives the length and marks the block as Star's
    // ((b0 & 0x91) == 0x01); b2 off-line 0x08, cover open 0x20; b3 cutter error 0x08; b4 recoverable error
    // (head too hot) 0x20; b5 paper near end 0x04, paper empty 0x08; b7 the ETB counter in bits 1 to 5.
    [[nodiscard]] QByteArray starStatus(int jobs) const;
    // The faults in words ("cover-open, paper-end"), or "online".
    [[nodiscard]] QString words() const;
    // The kinds of GS a n (bit 1 on/off-line, bit 2 errors, bit 3 paper) whose bytes differ between two
    // states.
    [[nodiscard]] static int changedKinds(const QByteArray& before, const QByteArray& after);

private:
    unsigned faults_ = 0;
};

} // namespace qv::printer
