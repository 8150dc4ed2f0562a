#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

namespace qv
{

// An entry of a folder as the classic lists show it: the name as shown (FileNameText) and the name's real
// bytes, which alone reach it.
struct FolderEntry {
    QString shown;
    QByteArray name;
};

enum class EntryKind { RegularFile, Folder };

// The entries of one kind in a folder given as the system's bytes, sorted as the lists show them: by the
// shown name without regard to case, then by the shown name, then by the bytes (a UTF-8 name and its CP949
// twin look alike). Every name is listed whatever its bytes: Qt's folder listing leaves out without a word
// every name that is not valid UTF-8, such as a CP949 name copied from an older machine. Hidden entries
// (names beginning with '.', "." and ".." among them) are not listed. Links are followed: a link is listed
// as what it leads to, so a link to a FIFO or a device is neither, since no load could read it to an end.
[[nodiscard]] QList<FolderEntry> folderEntries(const QByteArray& folder, EntryKind kind);

} // namespace qv
