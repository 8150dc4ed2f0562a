#pragma once

// check
#include "check/fileresult.h"

// Qt
#include <QByteArray>

// std
#include <vector>

namespace qv::check
{

// The results as JUnit XML, the form CI servers read: a testsuite per check file, a testcase per checking
// step named "LINE: step" with its time, a failure with its message and the expected and received hex, a
// skipped element for a step after a failure, an error for a port that failed or a file that was refused,
// and the file's traffic in its system-out.
class JUnitWriter
{
public:
    [[nodiscard]] static QByteArray write(const std::vector<FileResult>& files);
};

} // namespace qv::check
