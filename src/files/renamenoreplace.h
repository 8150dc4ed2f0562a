#pragma once

// Qt
#include <QString>

namespace qv
{

// Renames a file without ever replacing an existing one (rename() alone silently replaces the target).
// Returns 0, or an error code (errorcodes.h): an existing target is err::PathFileAccess.
[[nodiscard]] int renameNoReplace(const QString& from, const QString& to);
// The way used where the file system does not know RENAME_NOREPLACE: a hard link, then the old name removed.
[[nodiscard]] int renameByLink(const QString& from, const QString& to);

} // namespace qv
