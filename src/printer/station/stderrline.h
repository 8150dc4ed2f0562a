#pragma once

// Qt
#include <QString>

namespace qv::printer
{

// One line on standard error in the program's name ("quorvane-printer: ..."): what a run tells its user
// (a mistake on the command line, a file it could not write, a receipt that differs from its golden one).
void stderrLine(const QString& message);

} // namespace qv::printer
