#include "check/patternmatcher.h"

// std
#include <vector>

namespace qv::check
{
namespace
{

using Element = Pattern::Element;

// Whether elements [from, to) match the bytes starting at pos (all of them there).
bool segmentAt(const std::vector<Element>& elements, size_t from, size_t to, QByteArrayView bytes,
               qsizetype pos)
{
    for (size_t i = from; i < to; ++i, ++pos)
        if (!elements[i].accepts(static_cast<quint8>(bytes[pos])))
            return false;
    return true;
}

} // namespace

// Stars as few as let the rest match, the first before the second, is the same as each run of one-byte
// elements between stars at its leftmost place after the run before: moving a run to the left never takes a
// place from the runs after it. So the match ends where the last run, placed so, ends; one pass a run.
PatternMatcher::Result PatternMatcher::match(const Pattern& pattern, QByteArrayView received)
{
    const std::vector<Element>& elements = pattern.elements();
    size_t index = 0;
    qsizetype pos = 0;
    for (; index < elements.size() && elements[index].kind == Element::Kind::Byte; ++index, ++pos) {
        if (pos == received.size())
            return {Result::Kind::NeedMore, 0, -1};
        if (!elements[index].accepts(static_cast<quint8>(received[pos])))
            return {Result::Kind::Mismatch, 0, pos};
    }
    while (index < elements.size()) {
        ++index; // the star
        size_t end = index;
        while (end < elements.size() && elements[end].kind == Element::Kind::Byte)
            ++end;
        const qsizetype length = static_cast<qsizetype>(end - index);
        qsizetype at = pos;
        while (at + length <= received.size() && !segmentAt(elements, index, end, received, at))
            ++at;
        if (at + length > received.size())
            return {Result::Kind::NeedMore, 0, -1};
        pos = at + length;
        index = end;
    }
    return {Result::Kind::Match, pos, -1};
}

} // namespace qv::check
