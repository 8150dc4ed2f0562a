// check
#include "check/checkfile.h"
#include "check/patternmatcher.h"

// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

using Kind = qv::check::PatternMatcher::Result::Kind;

[[noreturn]] void broken(const char* what, const QString& pattern, const QByteArray& received)
{
    std::fprintf(stderr, "pattern %s against %s: %s\n", pattern.toUtf8().constData(),
                 received.toHex(' ').constData(), what);
    std::abort();
}

} // namespace

// The input: a check file, a NUL, then the bytes a device sent. Every expect of a file the reader takes is
// matched against those bytes and every prefix of them; the answers must agree with one another.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype split = input.indexOf('\0');
    const QByteArray text = split < 0 ? input : input.left(split);
    const QByteArray received = split < 0 ? QByteArray() : input.mid(split + 1);
    QString error;
    const auto file = qv::check::CheckFile::read(QStringLiteral("fuzz.check"), text, &error);
    if (!file) {
        if (!error.startsWith(QStringLiteral("fuzz.check:")))
            std::abort();
        return 0;
    }
    for (const qv::check::CheckStep& step : file->steps()) {
        if (!step.pattern)
            continue;
        const auto& pattern = *step.pattern;
        const auto whole = qv::check::PatternMatcher::match(pattern, received);
        if (whole.kind == Kind::Match && (whole.length < 1 || whole.length > received.size()))
            broken("a match outside the bytes", pattern.text(), received);
        if (whole.kind == Kind::Mismatch && (whole.at < 0 || whole.at >= received.size()))
            broken("a mismatch outside the bytes", pattern.text(), received);
        // Fed a byte at a time, letting go of what it no longer needs, it gives the same answer.
        qv::check::PatternMatcher fed(pattern);
        qv::check::PatternMatcher::Result piecewise = fed.feed({});
        for (qsizetype n = 0; n < received.size(); ++n)
            piecewise = fed.feed(QByteArrayView(received).sliced(n, 1), n);
        if (piecewise.kind != whole.kind || piecewise.length != whole.length || piecewise.at != whole.at)
            broken("a different answer fed a byte at a time", pattern.text(), received);
        // A match is found again on exactly its bytes; a final mismatch stays final with more bytes; what may
        // still match was no match or mismatch on any shorter prefix either.
        if (whole.kind == Kind::Match) {
            const auto again = qv::check::PatternMatcher::match(pattern, received.left(whole.length));
            if (again.kind != Kind::Match || again.length != whole.length)
                broken("a match not found on its own bytes", pattern.text(), received);
        }
        for (qsizetype n = 0; n < received.size() && n < 64; ++n) {
            const auto prefix = qv::check::PatternMatcher::match(pattern, received.left(n));
            if (prefix.kind == Kind::Mismatch && whole.kind != Kind::Mismatch)
                broken("a mismatch undone by more bytes", pattern.text(), received);
            if (whole.kind == Kind::NeedMore && prefix.kind == Kind::Match)
                broken("a match on a prefix lost", pattern.text(), received);
        }
    }
    return 0;
}
