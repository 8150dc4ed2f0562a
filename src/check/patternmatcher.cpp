#include "check/patternmatcher.h"

// std
#include <vector>

namespace qv::check
{
namespace
{

using Element = Pattern::Element;

// The search after the first star: leftmost star shortest first, remembering the places that cannot match
// so that no place is tried twice (a few stars over a long backlog stay quadratic at worst).
class LazySearch
{
public:
    LazySearch(const std::vector<Element>& elements, QByteArrayView bytes)
        : elements_(elements), bytes_(bytes),
          dead_((elements.size() + 1) * static_cast<size_t>(bytes.size() + 1), false)
    {
    }

    // The end of the match of elements[index...] starting at pos, or -1.
    qsizetype from(size_t index, qsizetype pos)
    {
        if (index == elements_.size())
            return pos;
        const size_t key = index * static_cast<size_t>(bytes_.size() + 1) + static_cast<size_t>(pos);
        if (dead_[key])
            return -1;
        qsizetype end = -1;
        const Element& e = elements_[index];
        if (e.kind == Element::Kind::Star) {
            for (qsizetype p = pos; p <= bytes_.size() && end < 0; ++p)
                end = from(index + 1, p);
        } else if (pos < bytes_.size() && e.accepts(static_cast<quint8>(bytes_[pos]))) {
            end = from(index + 1, pos + 1);
        }
        if (end < 0)
            dead_[key] = true;
        return end;
    }

private:
    const std::vector<Element>& elements_;
    QByteArrayView bytes_;
    std::vector<bool> dead_;
};

} // namespace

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
    if (index == elements.size())
        return {Result::Kind::Match, pos, -1};
    LazySearch search(elements, received);
    const qsizetype end = search.from(index, pos);
    if (end < 0)
        return {Result::Kind::NeedMore, 0, -1};
    return {Result::Kind::Match, end, -1};
}

} // namespace qv::check
