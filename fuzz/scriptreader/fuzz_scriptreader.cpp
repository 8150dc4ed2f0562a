// script
#include "script/scriptreader.h"
#include "script/tests/scriptoracle.h"

// std
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace
{

[[noreturn]] void mismatch(const char* what, const QString& script)
{
    // Hex keeps line breaks and control characters in the script from breaking up the message; the
    // length counts UTF-16 units, not the bytes shown.
    std::fprintf(stderr, "script reader and oracle differ in %s for %lld units: %s\n", what,
                 static_cast<long long>(script.size()), script.toUtf8().toHex().constData());
    std::abort();
}

} // namespace

// The input is read as little-endian UTF-16 units, lone surrogates and all.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    // The string starts uninitialized, so the loop must write each of its size / 2 units: 5 bytes
    // make 2 units and the odd last byte is dropped. Testing i + 1 < size, not i < size - 1, keeps
    // a size of 0 from wrapping.
    QString script(static_cast<qsizetype>(size / 2), Qt::Uninitialized);
    for (std::size_t i = 0; i + 1 < size; i += 2)
        script[static_cast<qsizetype>(i / 2)] = QChar(char16_t(data[i] | (data[i + 1] << 8)));

    const qv::ScriptReader::Reading got = qv::ScriptReader::readAll(script);
    const qv::test::OracleReading want = qv::test::oracleRead(script);

    if (got.outcome != want.outcome)
        mismatch("outcome", script);
    if (got.droppedDigit != want.droppedDigit)
        mismatch("dropped digit", script);
    if (got.progress != want.progress)
        mismatch("progress values", script);
    // mismatch() does not return, so past this check the loop can index want.writes by the size of
    // got.writes.
    if (got.writes.size() != want.writes.size())
        mismatch("number of writes", script);
    for (std::size_t i = 0; i < got.writes.size(); ++i) {
        const auto& g = got.writes[i];
        const auto& w = want.writes[i];
        if (g.piece != w.piece || g.byte != w.byte || g.text != w.text || g.position != w.position)
            mismatch("a write", script);
    }
    return 0;
}
