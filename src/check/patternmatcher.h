#pragma once

// check
#include "check/pattern.h"

// Qt
#include <QByteArrayView>

// std
#include <cstdint>
#include <vector>

namespace qv::check
{

// Matches a pattern against the bytes received so far, from the first byte not yet matched. Fed again as
// more bytes arrive, it answers one of three: the pattern matched the first length bytes; it may still
// match once more bytes come; or it cannot match whatever comes (an unexpected byte at a given place).
//
// A star takes as few bytes as let the rest match, the first star before the second; so a pattern always
// ends at its last one-byte element, and a star at the end matches nothing. Only the part before the first
// star can fail for good: after a star, later bytes may always still complete the match.
//
// The matcher keeps its place between feeds: each byte is read once, whatever the pattern and however the
// bytes come, so a step's work is linear in the bytes it receives (the run of one-byte elements after a star
// is searched with a bit-parallel automaton, a machine word for every 64 elements). Behind its place it
// needs no byte again: a caller that holds a long stream may let go of the bytes before needed().
class PatternMatcher
{
public:
    struct Result {
        enum class Kind { Match, NeedMore, Mismatch };
        Kind kind = Kind::NeedMore;
        qsizetype length = 0; // Match: the bytes the pattern took
        qsizetype at = -1; // Mismatch: the first byte no reading accepts; -1 where no single byte is to blame
    };

    explicit PatternMatcher(const Pattern& pattern);

    // bytes: the stream from offset on (offset counts from the first byte of the match); they continue what
    // earlier feeds gave, and may start anywhere up to needed(). Once the answer is a match or a mismatch it
    // stays so.
    [[nodiscard]] Result feed(QByteArrayView bytes, qsizetype offset = 0);
    // The first byte of the stream the matcher still reads; every byte before it is decided.
    [[nodiscard]] qsizetype needed() const { return pos_; }
    // The bytes read so far: at most one reading of each byte received.
    [[nodiscard]] qint64 examined() const { return examined_; }

    // A single reading of all the bytes received.
    [[nodiscard]] static Result match(const Pattern& pattern, QByteArrayView received);

private:
    // A run of one-byte elements after a star, as a shift-and automaton: accepts[b] has bit i set when the
    // run's element i takes byte b.
    struct Run {
        int length = 0;
        int words = 0;
        std::vector<std::uint64_t> accepts; // 256 * words
    };
    void startRun();
    [[nodiscard]] bool stepRun(quint8 byte);

    std::vector<Pattern::Element> prefix_; // the one-byte elements before the first star
    std::vector<Run> runs_;                // the runs after each star, empty ones left out
    size_t run_ = 0;                       // the run being searched, once the prefix is matched
    std::vector<std::uint64_t> state_;     // its automaton's state
    qsizetype pos_ = 0;                    // the next byte to read
    qint64 examined_ = 0;
    Result result_;
};

} // namespace qv::check
