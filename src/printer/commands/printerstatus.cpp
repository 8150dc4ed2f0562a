#include "printer/commands/printerstatus.h"

// status
#include "status/statuswords.h"

// std
#include <array>

namespace qv::printer
{
namespace
{

using Fault = PrinterStatus::Fault;

using Condition = status::StatusWords::Condition;

// Each fault by the condition it puts the printer in: its name is that condition's word, the one a check
// and quorvane status say. In the order of the enum.
constexpr std::array<Condition, PrinterStatus::FaultCount> FaultConditions = {
    Condition::PaperNearEnd, Condition::PaperEnd,    Condition::CoverOpen,
    Condition::Offline,      Condition::CutterError, Condition::MechanicalError};

constexpr char Fixed = 0x12; // bits 1 and 4 of every DLE EOT answer

} // namespace

QString PrinterStatus::name(Fault fault)
{
    return status::StatusWords::word(FaultConditions[static_cast<size_t>(fault)]);
}

std::optional<Fault> PrinterStatus::fromName(const QString& name)
{
    // The name the mechanical error had before it took its condition's word: scripts and timelines keep it.
    if (name == QLatin1String("recoverable-error"))
        return Fault::RecoverableError;
    for (size_t i = 0; i < FaultConditions.size(); ++i)
        if (name == PrinterStatus::name(static_cast<Fault>(i)))
            return static_cast<Fault>(i);
    return std::nullopt;
}

QStringList PrinterStatus::names()
{
    QStringList list;
    for (int i = 0; i < FaultCount; ++i)
        list << name(static_cast<Fault>(i));
    return list;
}

void PrinterStatus::set(Fault fault, bool on)
{
    // CoverOpen is 2, so its bit is 1 << 2 = 4; has() shifts by the same value.
    const unsigned bit = 1U << static_cast<int>(fault);
    faults_ = on ? faults_ | bit : faults_ & ~bit;
}

bool PrinterStatus::recover()
{
    if (!has(Fault::CutterError) && !has(Fault::RecoverableError))
        return false;
    set(Fault::CutterError, false);
    set(Fault::RecoverableError, false);
    return true;
}

bool PrinterStatus::printing() const
{
    return !has(Fault::PaperEnd) && !has(Fault::CoverOpen) && !has(Fault::Offline) &&
           !has(Fault::CutterError) && !has(Fault::RecoverableError);
}

QString PrinterStatus::stoppingFaults() const
{
    QStringList stopping;
    for (int i = 0; i < FaultCount; ++i) {
        const auto fault = static_cast<Fault>(i);
        if (fault != Fault::PaperNearEnd && has(fault))
            stopping << name(fault);
    }
    return stopping.join(QStringLiteral(", "));
}

char PrinterStatus::realTimeStatus(int n) const
{
    const bool error = has(Fault::CutterError) || has(Fault::RecoverableError);
    int bits = Fixed;
    switch (n) {
    case 1: // bit 3: off-line
        bits |= printing() ? 0 : 0x08;
        break;
    case 2: // bit 2: cover open; bit 5: printing stopped by paper end; bit 6: an error
        bits |= (has(Fault::CoverOpen) ? 0x04 : 0) | (has(Fault::PaperEnd) ? 0x20 : 0) | (error ? 0x40 : 0);
        break;
    case 3: // bit 2: recoverable error; bit 3: autocutter error
        bits |= (has(Fault::RecoverableError) ? 0x04 : 0) | (has(Fault::CutterError) ? 0x08 : 0);
        break;
    case 4: // bits 2-3: paper near end; bits 5-6: paper end
        // Both paper faults together give 0x12 | 0x0C | 0x60 = 0x7E.
        bits |= (has(Fault::PaperNearEnd) ? 0x0C : 0) | (has(Fault::PaperEnd) ? 0x60 : 0);
        break;
    default:
        // 0 cannot be taken for an answer, since the answers for 1..4 carry the fixed bits.
        return 0;
    }
    return static_cast<char>(bits);
}

char PrinterStatus::paperSensorStatus() const
{
    return static_cast<char>((has(Fault::PaperNearEnd) ? 0x03 : 0) | (has(Fault::PaperEnd) ? 0x0C : 0));
}

QByteArray PrinterStatus::automaticStatus() const
{
    QByteArray block(4, '\0');
    // Cover open also stops printing, so it gives 0x10 | 0x08 | 0x20 = 0x38.
    block[0] = static_cast<char>(0x10 | (printing() ? 0 : 0x08) | (has(Fault::CoverOpen) ? 0x20 : 0));
    block[1] =
        static_cast<char>((has(Fault::RecoverableError) ? 0x04 : 0) | (has(Fault::CutterError) ? 0x08 : 0));
    block[2] = paperSensorStatus();
    return block;
}

QByteArray PrinterStatus::starStatus(int jobs) const
{
    QByteArray block(9, '\0');
    // Nine bytes: bits 1-3 and 5 of the first byte hold the length, bit 0 is on, bits 4 and 7 off.
    block[0] = 0x23;
    block[1] = static_cast<char>(0x86);
    block[2] = static_cast<char>((printing() ? 0 : 0x08) | (has(Fault::CoverOpen) ? 0x20 : 0));
    block[3] = static_cast<char>(has(Fault::CutterError) ? 0x08 : 0);
    block[4] = static_cast<char>(has(Fault::RecoverableError) ? 0x20 : 0);
    block[5] = static_cast<char>((has(Fault::PaperNearEnd) ? 0x04 : 0) | (has(Fault::PaperEnd) ? 0x08 : 0));
    block[7] = static_cast<char>((jobs & 0x1F) << 1);
    return block;
}

QString PrinterStatus::words() const
{
    QStringList present;
    for (int i = 0; i < FaultCount; ++i)
        if (has(static_cast<Fault>(i)))
            present << name(static_cast<Fault>(i));
    return present.isEmpty() ? QStringLiteral("online") : present.join(QStringLiteral(", "));
}

int PrinterStatus::changedKinds(const QByteArray& before, const QByteArray& after)
{
    int kinds = 0;
    // at() needs blocks of at least three bytes. Paper end changes byte 0 through printing() and
    // byte 2 through the sensors: 0x02 | 0x08 = 0x0A.
    if (before.at(0) != after.at(0))
        kinds |= 0x02;
    if (before.at(1) != after.at(1))
        kinds |= 0x04;
    if (before.at(2) != after.at(2))
        kinds |= 0x08;
    return kinds;
}

} // namespace qv::printer
