// platform
#include "platform/errorcodes.h"
#include "platform/pane/rtf.h"

// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace
{

// Adjacent runs of one format joined, line ends as the writer writes them ('\n').
qv::rtf::Document normalised(const qv::rtf::Document& d)
{
    qv::rtf::Document out;
    for (qv::rtf::Run r : d.runs) {
        // CR LF has to go first; replacing the lone CR before it would turn one line end into two.
        r.text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"))
            .replace(QLatin1Char('\r'), QLatin1Char('\n'));
        // Dropped before the comparison with the last run, so that an empty run does not keep its
        // neighbours apart: "ab", "" and "c" in one format become "abc".
        if (r.text.isEmpty())
            continue;
        if (!out.runs.isEmpty() && out.runs.last().colour == r.colour &&
            out.runs.last().underline == r.underline)
            out.runs.last().text += r.text;
        else
            out.runs.append(r);
    }
    return out;
}

[[noreturn]] void fail(const char* what, const QByteArray& input)
{
    std::fprintf(stderr, "rtf: %s for %lld bytes: %s\n", what, static_cast<long long>(input.size()),
                 input.toHex().constData());
    std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    qv::rtf::Document first;
    QString error;
    const int code = qv::rtf::read(input, &first, &error);
    // Arbitrary bytes may be refused only with RtfFormat, and then with a reason in error; another
    // code counts as a failure of the reader.
    if (code != 0 && code != qv::err::RtfFormat)
        fail("unexpected code", input);
    if (code != 0) {
        if (error.isEmpty())
            fail("failure without a reason", input);
        return 0;
    }
    const QByteArray written = qv::rtf::write(first, QStringLiteral("MS Gothic"), 20);
    qv::rtf::Document second;
    if (qv::rtf::read(written, &second, &error) != 0)
        fail("our own output does not read", input);
    // Documents are compared, not bytes, since the input may spell the same content differently
    // from the writer. Both sides are normalised, because runs may be split differently after the
    // second read.
    if (!(normalised(first) == normalised(second)))
        fail("a document changed through a write and a read", input);
    return 0;
}
