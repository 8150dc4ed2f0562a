// The ESC/POS decoder on arbitrary bytes: it must not crash, must account for every byte, and must decode
// the same whether the bytes come in one piece or in chunks (the chunk sizes are taken from the input).
#include "escposdecoder.h"

#include <cstdint>
#include <cstdlib>
#include <vector>

using qv::printer::EscPosCommand;
using qv::printer::EscPosDecoder;

namespace
{

qint64 accounted(const std::vector<EscPosCommand>& commands)
{
    qint64 total = 0;
    for (const auto& c : commands) {
        total += c.raw.size() + c.skipped;
        (void)c.describe();
    }
    return total;
}

void append(std::vector<EscPosCommand>& to, std::vector<EscPosCommand> from)
{
    for (auto& c : from)
        to.push_back(std::move(c));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    // The first byte chooses the chunk sizes; the rest is the stream.
    const unsigned pattern = data[0];
    const QByteArray stream(reinterpret_cast<const char*>(data + 1), static_cast<qsizetype>(size - 1));

    EscPosDecoder whole;
    std::vector<EscPosCommand> one = whole.feed(stream);
    append(one, whole.finish());

    EscPosDecoder chunked;
    std::vector<EscPosCommand> many;
    qsizetype at = 0;
    unsigned step = 0;
    while (at < stream.size()) {
        const qsizetype length =
            std::min<qsizetype>(1 + ((pattern >> (step % 8)) ^ step) % 7, stream.size() - at);
        append(many, chunked.feed(QByteArrayView(stream).sliced(at, length)));
        at += length;
        ++step;
    }
    append(many, chunked.finish());

    // Announced data may be skipped without being present: the count covers at most the stream.
    if (accounted(one) != stream.size() && one.back().kind != EscPosCommand::Kind::Truncated)
        std::abort();
    if (!(one == many))
        std::abort();
    if (!whole.idle() || !chunked.idle())
        std::abort();
    return 0;
}
