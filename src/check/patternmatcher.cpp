#include "check/patternmatcher.h"

// std
#include <algorithm>

namespace qv::check
{

// Stars as few as let the rest match, the first before the second, is the same as each run of one-byte
// elements between stars at its leftmost place after the run before: moving a run to the left never takes a
// place from the runs after it. So the match ends where the last run, placed so, ends. The leftmost place
// of a run is where its automaton first reaches its last element: every run has a fixed length, so the
// occurrence that ends first also starts first.
PatternMatcher::PatternMatcher(const Pattern& pattern)
{
    const std::vector<Pattern::Element>& elements = pattern.elements();
    size_t i = 0;
    for (; i < elements.size() && elements[i].kind == Pattern::Element::Kind::Byte; ++i)
        prefix_.push_back(elements[i]);
    while (i < elements.size()) {
        ++i; // the star
        const size_t from = i;
        while (i < elements.size() && elements[i].kind == Pattern::Element::Kind::Byte)
            ++i;
        if (i == from)
            continue; // a star at the end matches nothing
        Run run;
        run.length = int(i - from);
        run.words = (run.length + 63) / 64;
        run.accepts.assign(size_t(256 * run.words), 0);
        for (int e = 0; e < run.length; ++e)
            for (int b = 0; b < 256; ++b)
                if (elements[from + size_t(e)].accepts(quint8(b)))
                    run.accepts[size_t(b * run.words + e / 64)] |= std::uint64_t(1) << (e % 64);
        runs_.push_back(std::move(run));
    }
    if (prefix_.empty() && !runs_.empty())
        startRun();
}

void PatternMatcher::startRun()
{
    state_.assign(size_t(runs_[run_].words), 0);
}

bool PatternMatcher::stepRun(quint8 byte)
{
    const Run& run = runs_[run_];
    const std::uint64_t* accepts = run.accepts.data() + size_t(byte) * size_t(run.words);
    // Shift by one element, start a new candidate at element 0, keep the elements that take the byte.
    std::uint64_t carry = 1;
    for (int w = 0; w < run.words; ++w) {
        const std::uint64_t next = state_[size_t(w)] >> 63;
        state_[size_t(w)] = ((state_[size_t(w)] << 1) | carry) & accepts[w];
        carry = next;
    }
    const int last = run.length - 1;
    return (state_[size_t(last / 64)] >> (last % 64)) & 1U;
}

PatternMatcher::Result PatternMatcher::feed(QByteArrayView bytes, qsizetype offset)
{
    if (result_.kind != Result::Kind::NeedMore)
        return result_;
    const qsizetype end = offset + bytes.size();
    while (pos_ < end) {
        const auto byte = static_cast<quint8>(bytes[pos_ - offset]);
        ++examined_;
        if (size_t(pos_) < prefix_.size()) {
            if (!prefix_[size_t(pos_)].accepts(byte)) {
                result_ = {Result::Kind::Mismatch, 0, pos_};
                return result_;
            }
            ++pos_;
            if (size_t(pos_) == prefix_.size() && !runs_.empty())
                startRun();
        } else {
            ++pos_;
            if (!stepRun(byte))
                continue;
            if (++run_ < runs_.size())
                startRun();
        }
        if (size_t(pos_) >= prefix_.size() && run_ == runs_.size()) {
            result_ = {Result::Kind::Match, pos_, -1};
            return result_;
        }
    }
    return result_;
}

PatternMatcher::Result PatternMatcher::match(const Pattern& pattern, QByteArrayView received)
{
    return PatternMatcher(pattern).feed(received);
}

} // namespace qv::check
