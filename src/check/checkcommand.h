#pragma once

// check
#include "check/checkrunner.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <cstdio>

namespace qv::check
{

// quorvane check: every file in order, a line for each checking step as it ends, the count last, and the
// exit code: 0 every check passed, 1 a check failed, 2 a file (or the report's file) is malformed or
// unreadable, 3 a port could not be opened, written or read; the highest that applies. Stopped by SIGINT,
// SIGTERM or SIGHUP, 128 and the signal's number, as a shell reports a program the signal ended.
class CheckCommand
{
public:
    static constexpr int kPassed = 0;
    static constexpr int kFailed = 1;
    static constexpr int kMalformed = 2;
    static constexpr int kPortFailed = 3;
    static constexpr int kSignalled = 128;

    struct Options {
        QList<QByteArray> files; // as the system gives the names: they need not be UTF-8; "-" standard input
        QString junit;           // empty: no report
        bool keepGoing = false;
    };

    // out: the result lines (coloured when colour); err: the refusals of files.
    [[nodiscard]] static int run(const Options& options, const CheckRunner::DeviceMaker& makeDevice,
                                 std::FILE* out, std::FILE* err, bool colour);
};

} // namespace qv::check
