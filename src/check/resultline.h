#pragma once

// check
#include "check/fileresult.h"
#include "check/stepresult.h"

// Qt
#include <QByteArray>
#include <QString>

// std
#include <cstdio>

namespace qv::check
{

// The lines a check run prints: one per checking step, with what was expected and received under a
// failure, and the count at the end.
//
//   PASS check.txt:7 expect 12 within 500 (1 byte, first after 2.3 ms)
//   FAIL check.txt:7 expect 12 within 500: got 1E after 2.1 ms
//        expected: 12
//        received: [1E]
class ResultLine
{
public:
    // colour: ANSI colours for the verdict word, for a terminal.
    [[nodiscard]] static QString format(const QString& fileName, const StepResult& result, bool colour);
    // "3 passed, 1 failed, 1 errors, 2 skipped": errors are the steps a port failed in and the files that
    // were refused.
    [[nodiscard]] static QString summary(int passed, int failed, int errors, int skipped);

    // Writes and flushes at once: a line shows as its step ends.
    static void print(std::FILE* stream, const QString& text);

    // Bytes in hex, upper case, a blank apart; the byte at mark (if any) in brackets; at most limit bytes,
    // then "... (N bytes)".
    [[nodiscard]] static QString hex(QByteArrayView bytes, qsizetype mark = -1, qsizetype limit = 64);
    // The bytes as text, as the traffic log shows them: "|.@Hi|", printable ASCII as it is, every other
    // byte a dot.
    [[nodiscard]] static QString text(QByteArrayView bytes);
    // hex() with the text of the same bytes beside it: "12 [34] 56  |.4V|".
    [[nodiscard]] static QString hexAndText(QByteArrayView bytes, qsizetype mark = -1, qsizetype limit = 64);
};

} // namespace qv::check
