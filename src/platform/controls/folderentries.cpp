/*
 * Reads a folder through the system's own directory calls, so that names reach the list boxes as
 * raw bytes; a folder that cannot be opened gives an empty list.
 */
#include "platform/controls/folderentries.h"

// platform
#include "platform/controls/filenametext.h"

// std
#include <algorithm>

// system
#include <dirent.h>
#include <sys/stat.h>

namespace qv
{

QList<FolderEntry> folderEntries(const QByteArray& folder, EntryKind kind)
{
    QList<FolderEntry> entries;
    DIR* dir = ::opendir(folder.constData());
    if (!dir)
        return entries;
    const int fd = ::dirfd(dir);
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        struct stat info = {};
        // The name is looked up relative to the open folder. Flag 0 follows links, so a link to
        // nothing fails here and is passed over.
        if (::fstatat(fd, entry->d_name, &info, 0) != 0)
            continue;
        if (kind == EntryKind::RegularFile ? S_ISREG(info.st_mode) : S_ISDIR(info.st_mode)) {
            QByteArray name(entry->d_name);
            // Braces evaluate from left to right, so shown() reads the name before it is moved.
            entries.append({FileNameText::shown(name), std::move(name)});
        }
    }
    ::closedir(dir);
    std::sort(entries.begin(), entries.end(), [](const FolderEntry& a, const FolderEntry& b) {
        const int c = QString::compare(a.shown, b.shown, Qt::CaseInsensitive);
        if (c != 0)
            return c < 0;
        return a.shown != b.shown ? a.shown < b.shown : a.name < b.name;
    });
    return entries;
}

} // namespace qv
