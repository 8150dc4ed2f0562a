#pragma once

// platform
#include "platform/comm/devicefile.h"

// Qt
#include <QString>

// std
#include <cstdint>
#include <memory>

namespace qv
{

// The window's one state record. Every numeric field starts at 0, linkFile with no file, appDir empty.
// markLine, markHex and markText hold pane positions and are 64-bit: a dump grows far beyond 32,767.
struct FormState {
    std::int16_t focusPane = 0;           // 1 OutputTextBox, 2 InputTextBox, 0 neither yet
    std::unique_ptr<DeviceFile> linkFile; // the LPT1 device file while it is open
    std::int16_t linkOpen = 0;            // 1 while the selected port is open
    std::int16_t savedKeepOpen = 0;
    std::int16_t savedPort = 0;
    std::int16_t savedBaud = 0;
    std::int16_t savedDataBits = 0;
    std::int16_t savedParity = 0;
    std::int16_t savedStopBits = 0;
    std::int16_t savedFlow = 0;
    std::int16_t dumpColumn = 0; // distance from the end of the dump line back to its next free hex cell
    qint64 markLine = 0;
    qint64 markHex = 0;
    qint64 markText = 0;
    std::int16_t sending = 0; // 1 while a send script runs
    QString appDir;
};

} // namespace qv
