// Two properties of the unmarking, on arbitrary input:
// 1. The input read as events (a data byte, or a byte received with an error) is marked as the kernel marks
//    it (FF FF for a data FF, FF 00 b for an error on b), cut into reads at places the input chooses, and
//    unmarked: the result is the data with each error replaced, whatever the cuts.
// 2. The input as a raw byte stream gives the same result read whole and read in pieces.
// A mismatch aborts with the position of the first difference.

// platform
#include "platform/comm/parityunmarker.h"

// Qt
#include <QByteArray>

// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// The cuts: a small generator seeded from the input, so that a crash reproduces from its file.
struct Cuts {
    uint32_t state;
    qsizetype next(qsizetype left)
    {
        state = state * 1664525u + 1013904223u;
        return 1 + qsizetype((state >> 8) % uint32_t(std::min<qsizetype>(left, 9)));
    }
};

QByteArray unmarkInPieces(const QByteArray& stream, const QByteArray& replacement, uint32_t seed)
{
    qv::ParityUnmarker unmarker;
    unmarker.setReplacement(replacement);
    Cuts cuts{seed};
    QByteArray out;
    for (qsizetype at = 0; at < stream.size();) {
        const qsizetype n = cuts.next(stream.size() - at);
        out += unmarker.unmark(stream.mid(at, n));
        at += n;
    }
    return out;
}

void expectSame(const QByteArray& got, const QByteArray& expected, const char* what)
{
    if (got == expected)
        return;
    qsizetype i = 0;
    while (i < got.size() && i < expected.size() && got[i] == expected[i])
        ++i;
    std::fprintf(stderr, "%s: first difference at %lld (got %lld bytes, expected %lld)\n", what,
                 static_cast<long long>(i), static_cast<long long>(got.size()),
                 static_cast<long long>(expected.size()));
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2)
        return 0;
    const QByteArray replacement = data[0] % 3 == 0   ? QByteArray()
                                   : data[0] % 3 == 1 ? QByteArray("?")
                                                      : QByteArray("\xa1\xa1");
    const uint32_t seed = data[1];
    const QByteArray input(reinterpret_cast<const char*>(data + 2), qsizetype(size - 2));

    QByteArray marked;
    QByteArray expected;
    for (qsizetype i = 0; i + 1 < input.size(); i += 2) {
        const bool error = (static_cast<unsigned char>(input[i]) & 1) != 0;
        const char b = input[i + 1];
        if (error) {
            marked += QByteArray("\xff\x00", 2) + b;
            expected += replacement.isEmpty() ? QByteArray(1, b) : replacement;
        } else {
            marked += b == '\xff' ? QByteArray("\xff\xff", 2) : QByteArray(1, b);
            expected += b;
        }
    }
    expectSame(unmarkInPieces(marked, replacement, seed), expected, "marked events");

    qv::ParityUnmarker whole;
    whole.setReplacement(replacement);
    expectSame(unmarkInPieces(input, replacement, seed), whole.unmark(input), "raw stream in pieces");
    return 0;
}
