#pragma once

// printer
#include "printer/commands/commanddecoder.h"

// Qt
#include <QList>
#include <QStringList>

// std
#include <vector>

// Decoding in the command tests: a stream in chunks through one decoder, and what the commands add up to.
namespace qv::printer::test
{

// The chunks through one decoder of `set`, then its end.
inline std::vector<EscPosCommand>
decodeChunks(const QList<QByteArray>& chunks,
             CommandDecoder::CharacterMode mode = CommandDecoder::CharacterMode::Korean,
             const CommandSet& set = CommandSet::escPos())
{
    CommandDecoder decoder(mode, set);
    std::vector<EscPosCommand> out;
    for (const QByteArray& chunk : chunks)
        for (auto& c : decoder.feed(chunk))
            out.push_back(std::move(c));
    for (auto& c : decoder.finish())
        out.push_back(std::move(c));
    return out;
}

inline QStringList describeAll(const std::vector<EscPosCommand>& commands)
{
    QStringList lines;
    for (const auto& c : commands)
        lines << c.describe();
    return lines;
}

// Every byte belongs to exactly one command: the raw bytes and the skipped data add up to the input.
inline qint64 accountedBytes(const std::vector<EscPosCommand>& commands)
{
    qint64 total = 0;
    for (const auto& c : commands)
        total += c.raw.size() + c.skipped;
    return total;
}

} // namespace qv::printer::test
