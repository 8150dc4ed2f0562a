/*
 * Puts the errno of a failed device call into a short phrase for the user. forOpen picks the
 * wording by error: a refused permission is looked into through the owning group of the path, a
 * busy device through the lock files of serial tools. Whatever has no wording of its own falls
 * back to the system's text in forErrno.
 */
#include "platform/comm/failurereason.h"

// Qt
#include <QFile>
#include <QFileInfo>

// std
#include <cerrno>
#include <cstring>
#include <vector>

// system
#include <grp.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::failurereason
{
namespace
{

// Where the serial tools of this system keep their lock files, in the order they look.
constexpr const char* kLockDirectories[] = {"/var/lock",        "/run/lock",        "/etc/locks",
                                            "/var/spool/locks", "/var/spool/uucp",  "/tmp",
                                            "/var/tmp",         "/var/lock/lockdev"};

// Asks about the groups of the running process, not the group database: a user added to a group
// after logging in does not count as a member yet.
bool inGroup(gid_t group)
{
    // The supplementary list need not contain the effective group, so that one is compared by
    // itself.
    if (::getegid() == group)
        return true;
    const int count = ::getgroups(0, nullptr);
    if (count <= 0)
        return false;
    std::vector<gid_t> groups(static_cast<size_t>(count));
    // On failure this is -1 and the loop does not run, which reads as not a member.
    const int got = ::getgroups(count, groups.data());
    for (int i = 0; i < got; ++i) {
        if (groups[static_cast<size_t>(i)] == group)
            return true;
    }
    return false;
}

} // namespace

QString forErrno(int error)
{
    QString text = QString::fromLocal8Bit(std::strerror(error));
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

QString forOpen(int error, const QString& path)
{
    switch (error) {
    case ENOENT:
        // The path is made absolute but links are not followed: a missing /dev/ttyUSB9 is "no such
        // device", a missing /tmp/x gets the system's text.
        return QFileInfo(path).absoluteFilePath().startsWith(QLatin1String("/dev/"))
                   ? QStringLiteral("no such device")
                   : forErrno(error);
    case EACCES:
    case EPERM:
        return permissionDenied(path);
    case EBUSY:
        return busy(path);
    case ENXIO:
    case ENODEV:
        return QStringLiteral("no such device: the node has no device behind it");
    default:
        return forErrno(error);
    }
}

QString permissionText(const QString& group, bool member)
{
    // A member was refused for some other reason, so naming the group would mislead.
    if (member || group.isEmpty())
        return QStringLiteral("permission denied");
    return QStringLiteral("permission denied: the user is not in the group that owns it (%1)").arg(group);
}

QString permissionDenied(const QString& path)
{
    struct stat st {
    };
    // Without the owner there is no group to name; these arguments select the plain text.
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return permissionText(QString(), true);
    const group* g = ::getgrgid(st.st_gid);
    // A group with no entry is shown by its number.
    const QString name = g != nullptr ? QString::fromLocal8Bit(g->gr_name) : QString::number(st.st_gid);
    return permissionText(name, inGroup(st.st_gid));
}

qint64 lockFilePid(const QByteArray& contents)
{
    // Padding and further fields drop out: "   1234 tool" gives 1234. Empty or binary contents
    // give 0, meaning no process known.
    const QByteArray first = contents.simplified().split(' ').value(0);
    bool ok = false;
    const qint64 pid = first.toLongLong(&ok);
    return ok && pid > 0 ? pid : 0;
}

QString busy(const QString& path)
{
    // /dev/ttyUSB0 is locked as LCK..ttyUSB0, /dev/pts/3 as LCK..pts_3, also when reached through a link.
    const QFileInfo info(path);
    // Empty when the path does not resolve; the absolute path then supplies the name.
    QString name = info.canonicalFilePath();
    if (name.isEmpty())
        name = info.absoluteFilePath();
    if (name.startsWith(QLatin1String("/dev/")))
        name = name.mid(5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* directory : kLockDirectories) {
        QFile lock(QString::fromLatin1(directory) + QStringLiteral("/LCK..") + name);
        // A lock that is missing or unreadable, or below holds no process number, leaves the
        // search to the next directory.
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        if (const qint64 pid = lockFilePid(lock.read(256)); pid > 0)
            return QStringLiteral("busy: locked by process %1").arg(pid);
    }
    return QStringLiteral("busy: held by another program");
}

} // namespace qv::failurereason
