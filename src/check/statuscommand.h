#pragma once

// check
#include "check/checkrunner.h"

// Qt
#include <QString>

// std
#include <cstdio>

namespace qv::check
{

// quorvane status: the status step alone on one port. Prints each of the four answers with its bits in
// words, the state, and one verdict word, the most serious that holds, which is also the exit code:
//
//   ready 0, paper-near-end 4, offline 5, cover-open 6, paper-end 7, error 8, no-answer 9
//
// (no-answer also when an answer is not a status answer). 2 is a malformed command line and 3 a port that
// cannot be opened or written, as for check.
class StatusCommand
{
public:
    struct Verdict {
        const char* word;
        int code;
    };
    static constexpr Verdict kReady{"ready", 0};
    static constexpr Verdict kPaperNearEnd{"paper-near-end", 4};
    static constexpr Verdict kOffline{"offline", 5};
    static constexpr Verdict kCoverOpen{"cover-open", 6};
    static constexpr Verdict kPaperEnd{"paper-end", 7};
    static constexpr Verdict kError{"error", 8};
    static constexpr Verdict kNoAnswer{"no-answer", 9};
    static constexpr int kPortFailed = 3;

    // star: asks as a Star printer is asked, ESC ACK SOH, and reads its status block.
    [[nodiscard]] static int run(const QString& port, qint64 withinMs, bool star,
                                 const CheckRunner::DeviceMaker& makeDevice, std::FILE* out);
};

} // namespace qv::check
