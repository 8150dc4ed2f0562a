#pragma once

// Qt
#include <QByteArray>
#include <QString>

namespace qv
{

// A file the program writes for others to read (a receipt's picture and log, a golden receipt): written whole
// or not at all, so that a full disk or a file size limit never leaves a torn or empty file behind, and never
// through a symbolic link someone planted where the file goes.
class WholeFile
{
public:
    // Writes `content` into a temporary file beside `path`, then renames it over `path`: a reader sees the
    // old file or the new one, and a symbolic link at `path` is replaced, not followed. False with `why`
    // set (the system's reason) when nothing was written.
    [[nodiscard]] static bool write(const QString& path, const QByteArray& content, QString* why);
    // Appends `content` to `path` (made when missing), all of it or, when that fails, none: the file is cut
    // back to its size before. A symbolic link at `path` is refused.
    [[nodiscard]] static bool append(const QString& path, const QByteArray& content, QString* why);
    // Removes `path` when it is a file or a symbolic link (the link, not what it names); true when nothing is
    // left there.
    [[nodiscard]] static bool remove(const QString& path, QString* why);
};

} // namespace qv
