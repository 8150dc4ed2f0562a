#pragma once

// printer
#include "printer/commands/escposcommand.h"

// Qt
#include <QByteArray>
#include <QStringList>

namespace qv::printer
{

// Every command the printer knows, in one table: the bytes that select it, its form as the manuals write it,
// its length or the parser that works its length out, and what it does. The same table drives the decoder
// and lists what is supported (`--list-commands`).
class EscPosCommandTable
{
public:
    // The outcome of looking at the bytes of one command received so far.
    struct Step {
        bool done = false;
        qsizetype need = 0; // when not done: the total length needed, or 0 when unknown (one more byte)
        qsizetype consumed = 0;
        qint64 skip = 0; // data bytes that follow and are skipped unread
        EscPosCommand command;
    };

    // The command the bytes received so far start with, or how many bytes it needs. `bytes` starts with a
    // control byte (below 0x20).
    [[nodiscard]] static Step parse(const QByteArray& bytes);
    // The commands, one a line: selecting bytes, form, length, and what it does.
    [[nodiscard]] static QStringList list();
};

} // namespace qv::printer
