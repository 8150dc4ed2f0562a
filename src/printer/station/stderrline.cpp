/*
 * Prints a message on standard error, percent signs in it unharmed.
 */
#include "printer/station/stderrline.h"

// std
#include <cstdio>

namespace qv::printer
{

void stderrLine(const QString& message)
{
    std::fprintf(stderr, "quorvane-printer: %s\n", qPrintable(message));
}

} // namespace qv::printer
