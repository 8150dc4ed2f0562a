#pragma once

// check
#include "check/pattern.h"

// Qt
#include <QByteArrayView>

namespace qv::check
{

// Matches a pattern against the bytes received so far, from the first byte not yet matched. Asked again as
// more bytes arrive, it answers one of three: the pattern matched the first length bytes; it may still
// match once more bytes come; or it cannot match whatever comes (an unexpected byte at a given place).
//
// A star takes as few bytes as let the rest match, the first star before the second; so a pattern always
// ends at its last one-byte element, and a star at the end matches nothing. Only the part before the first
// star can fail for good: after a star, later bytes may always still complete the match. Time: the bytes
// times the pattern's length at worst.
class PatternMatcher
{
public:
    struct Result {
        enum class Kind { Match, NeedMore, Mismatch };
        Kind kind = Kind::NeedMore;
        qsizetype length = 0; // Match: the bytes the pattern took
        qsizetype at = -1; // Mismatch: the first byte no reading accepts; -1 where no single byte is to blame
    };

    [[nodiscard]] static Result match(const Pattern& pattern, QByteArrayView received);
};

} // namespace qv::check
