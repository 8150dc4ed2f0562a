#pragma once

// check
#include "check/stepresult.h"

// Qt
#include <QString>

// std
#include <vector>

namespace qv::check
{

// One check file's run: its checks in order, or why the file was refused, and its traffic.
struct FileResult {
    QString name;
    QString malformed;       // "FILE:LINE: reason" when the file was refused; nothing was sent then
    bool portFailed = false; // a port could not be opened, written, read or closed
    std::vector<StepResult> steps;
    QString traffic; // every open, close and byte of the file's ports, one line each
    double ms = 0;

    [[nodiscard]] int count(StepResult::Outcome outcome) const
    {
        int n = 0;
        for (const StepResult& step : steps)
            n += step.outcome == outcome ? 1 : 0;
        return n;
    }
};

} // namespace qv::check
