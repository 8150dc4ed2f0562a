#pragma once

// Qt
#include <QByteArray>
#include <QString>

namespace qv
{

// Renames a file without ever replacing an existing one (rename() alone silently replaces the target).
// Returns 0, or an error code (errorcodes.h): an existing target is err::PathFileAccess.
[[nodiscard]] int renameNoReplace(const QString& from, const QString& to);
// The same with both paths as the bytes the system knows them by (a name that is not UTF-8).
[[nodiscard]] int renameNoReplace(const QByteArray& from, const QByteArray& to);
// The way used where the file system does not know RENAME_NOREPLACE: a hard link, then the old name removed.
[[nodiscard]] int renameByLink(const QString& from, const QString& to);
[[nodiscard]] int renameByLink(const QByteArray& from, const QByteArray& to);

} // namespace qv
