#pragma once

// printer
#include "printer/commands/commandset.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <optional>
#include <span>

namespace qv::printer
{

// One printer the simulator can be: the width of its paper and of its head, in dots, its resolution and the
// command set it speaks (the printers sold as ESC/POS clones take a QR command of their own). The
// paper, the margins, where text wraps, where centred and right-aligned lines stand, the widest image and the
// room of a bar code all follow the head: a 58 mm head of 384 dots prints 32 columns of Font A where the
// 80 mm head of 576 prints 48.
struct PrinterModel {
    // Heads narrower than a bar code's smallest symbol or wider than any roll are refused.
    static constexpr int MinHeadDots = 64;
    static constexpr int MaxHeadDots = 2400;

    const char* name = "80mm";
    const char* description = "";
    int paperDots = 640; // the roll's width
    int headDots = 576;  // what the head reaches, in the middle of the roll
    int dpi = 203;
    // The table its decoder reads: a model of another command set names its table here.
    const CommandSet& (*commandSet)() = &CommandSet::escPos;

    // The margin of the roll on each side of the head.
    [[nodiscard]] int sideMargin() const { return (paperDots - headDots) / 2; }
    // Font A (12 dots a character) across the head.
    [[nodiscard]] int columns() const { return headDots / 12; }

    // The models by name, the default first.
    [[nodiscard]] static std::span<const PrinterModel> all();
    [[nodiscard]] static const PrinterModel& standard() { return all().front(); }
    [[nodiscard]] static const PrinterModel* find(const QString& name);
    // `base` with a head of `dots` and a roll that keeps the base's margins; nothing when the head is out of
    // range (MinHeadDots to MaxHeadDots).
    [[nodiscard]] static std::optional<PrinterModel> withHead(const PrinterModel& base, int dots);
    // What --list-models prints: one model a line, its name, head, columns, resolution and command set.
    [[nodiscard]] static QStringList list();
};

} // namespace qv::printer
