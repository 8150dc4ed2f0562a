#pragma once

// Qt
#include <QByteArray>
#include <QString>

namespace qv
{

// How a file name, as the bytes the system keeps, is shown in a list. The names this program writes are
// UTF-8, as the system's locale has them; names copied from an older machine are often CP949, which the
// system's own decoding cannot read and Qt's folder listing leaves out. A name is read as UTF-8 when it is
// valid UTF-8, else as CP949 when it is valid CP949; a name that is neither is read in whichever of the two
// decodes more of its bytes, and each byte that reading cannot decode is shown as \xhh (two lower-case hex
// digits), so that the user sees that the name is not what it seems and two such names stay apart.
class FileNameText
{
public:
    [[nodiscard]] static QString shown(const QByteArray& name);
};

} // namespace qv
