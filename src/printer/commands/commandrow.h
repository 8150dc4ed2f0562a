#pragma once

// printer
#include "printer/commands/escposcommand.h"

// Qt
#include <QByteArray>
#include <QString>

// std
#include <string_view>

namespace qv::printer
{

struct CommandRow;

// The outcome of looking at the bytes of one command received so far.
struct CommandStep {
    bool done = false;
    qsizetype need = 0; // when not done: the total length needed, or 0 when unknown (one more byte)
    qsizetype consumed = 0;
    qint64 skip = 0; // data bytes that follow and are skipped unread
    EscPosCommand command;
};

// Works out a command's length from what follows its selecting bytes, and decodes it.
using CommandParser = CommandStep (*)(const QByteArray& bytes, const CommandRow& row);
// The log line of a command the row decoded: its mnemonic, parameters in hexadecimal, and what they mean.
using CommandDescriber = QString (*)(const EscPosCommand& command);

// One command of a command set: the bytes that select it, its form as the manuals write it, either its fixed
// length or the parser that works its length out from what follows, what it does, and how the log says it.
// What it draws is the renderer's, by its kind: a new command is a row, plus a kind when it draws something
// no other command draws.
struct CommandRow {
    // How the parameters of a command of fixed length become `n`.
    enum class Param {
        None,
        Byte,     // n: the byte after the selecting bytes
        Word,     // n: the two bytes after them, low byte first
        One,      // n = 1 (ESC i and ESC m: a partial cut)
        MinusOne, // n = -1 (ESC v: GS r's answer without its parameter)
    };

    std::string_view prefix;
    const char* syntax;
    EscPosCommand::Kind kind;
    int length; // the whole command, when fixed
    Param param;
    CommandParser parse;
    const char* note;
    // Null for the kinds whose line needs no row (Ignored and Malformed: their name and note).
    CommandDescriber describe = nullptr;

    // The mnemonic of the selecting bytes: the first words of the syntax, one for each byte ("GS ( k").
    [[nodiscard]] constexpr std::string_view mnemonic() const
    {
        const std::string_view s(syntax);
        size_t end = 0;
        for (size_t word = 0; word < prefix.size(); ++word) {
            end = s.find(' ', end + (word == 0 ? 0 : 1));
            if (end == std::string_view::npos)
                return s;
        }
        return s.substr(0, end);
    }
    [[nodiscard]] QString name() const
    {
        const std::string_view m = mnemonic();
        return QString::fromLatin1(m.data(), static_cast<qsizetype>(m.size()));
    }
};

} // namespace qv::printer
