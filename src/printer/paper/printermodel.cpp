/*
 * Holds the table of printers to simulate and the ways to pick from it. all() and find() refer to
 * the constant table itself, so their results stay valid for the whole run, while withHead()
 * returns an independent copy.
 */
#include "printer/paper/printermodel.h"

// std
#include <array>

namespace qv::printer
{
namespace
{

// The 80 mm printer of 203 dpi the simulator always was comes first: it is the default.
constexpr std::array<PrinterModel, 6> Models{{
    {"80mm", "80 mm roll, 203 dpi head of 72 mm", 640, 576, 203, &CommandSet::escPos},
    {"80mm-180dpi", "80 mm roll, 180 dpi head of 72 mm", 568, 512, 180, &CommandSet::escPos},
    {"58mm", "58 mm roll, 203 dpi head of 48 mm", 464, 384, 203, &CommandSet::escPos},
    {"80mm-generic", "80 mm roll, 203 dpi, and the QR code of the clones (GS Z, ESC Z)", 640, 576, 203,
     &CommandSet::escPosGeneric},
    {"star-80mm", "80 mm roll, 203 dpi, Star Line Mode and StarPRNT", 640, 576, 203, &CommandSet::star},
    {"star-58mm", "58 mm roll, 203 dpi, Star Line Mode and StarPRNT", 464, 384, 203, &CommandSet::star},
}};

} // namespace

std::span<const PrinterModel> PrinterModel::all()
{
    return Models;
}

// The name must match exactly, case included; an unknown one gives null.
const PrinterModel* PrinterModel::find(const QString& name)
{
    for (const PrinterModel& model : Models)
        if (name == QLatin1String(model.name))
            return &model;
    return nullptr;
}

std::optional<PrinterModel> PrinterModel::withHead(const PrinterModel& base, int dots)
{
    if (dots < MinHeadDots || dots > MaxHeadDots)
        return std::nullopt;
    PrinterModel model = base;
    // With 80mm as base the margin is (640 - 576) / 2 = 32, so a head of 400 dots gets a roll of
    // 464. Name, resolution and command set stay the base's.
    model.paperDots = dots + 2 * base.sideMargin();
    model.headDots = dots;
    return model;
}

QStringList PrinterModel::list()
{
    QStringList lines;
    // The negative width pads the name on the right to 12 characters, the length of
    // "80mm-generic", so that the columns line up.
    for (const PrinterModel& model : Models)
        lines << QStringLiteral("%1  %2 dots, %3 columns, %4 dpi, %5: %6")
                     .arg(QLatin1String(model.name), -12)
                     .arg(model.headDots)
                     .arg(model.columns())
                     .arg(model.dpi)
                     .arg(QLatin1String(model.commandSet().name()))
                     .arg(QLatin1String(model.description));
    return lines;
}

} // namespace qv::printer
