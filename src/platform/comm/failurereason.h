#pragma once

// Qt
#include <QByteArray>
#include <QString>

// Why a port failed, in plain words from the system, for the one line on stderr that names the port and its
// target ("COM2 (/dev/ttyUSB1): no such device"). Lower case, no port name, no full stop.
namespace qv::failurereason
{

// The system's text for an errno value; for a failing open of a device path, the words a user acts on: a
// missing device, a permission held by a group, a device held exclusively by another program.
[[nodiscard]] QString forErrno(int error);
[[nodiscard]] QString forOpen(int error, const QString& path);
// A device the user may not open: names the group that owns it when the user is not in it.
[[nodiscard]] QString permissionDenied(const QString& path);
[[nodiscard]] QString permissionText(const QString& group, bool member);
// A device another program holds: "busy: locked by process 1234" from its lock file, when there is one.
[[nodiscard]] QString busy(const QString& path);
// The process id in a lock file (as QSerialPort, minicom or the UUCP tools write it: the number first, in
// text); 0 when none can be read.
[[nodiscard]] qint64 lockFilePid(const QByteArray& contents);

} // namespace qv::failurereason
