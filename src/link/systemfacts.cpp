/*
 * Answers why a device may refuse to open, from the group database, the lock folders and /proc.
 * RunningSystem holds no state: each question reads the system afresh, so two answers in a row may
 * differ. For the holder it asks the lock files first and walks the open files of the other
 * processes only when no lock names a living one. What cannot be read or found ends as an empty
 * result or false, not as an error.
 */
#include "systemfacts.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <vector>

namespace qv
{

namespace
{

// The entry lies in storage that a later group lookup may overwrite, so only the number is copied
// out.
std::optional<gid_t> groupId(const QString& name)
{
    const struct group* entry = ::getgrnam(name.toLocal8Bit().constData());
    if (!entry)
        return std::nullopt;
    return entry->gr_gid;
}

// The kernel ends the name with a newline, which trimmed() removes. A process that has ended
// meanwhile gives an empty name.
QString commandName(qint64 pid)
{
    QFile comm(QStringLiteral("/proc/%1/comm").arg(pid));
    if (!comm.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLocal8Bit(comm.readAll()).trimmed();
}

// A lock file can outlast its process, so its number counts only while /proc lists it. The test
// for a positive number also refuses the 0 that a failed parse leaves.
bool alive(qint64 pid)
{
    return pid > 0 && QFileInfo::exists(QStringLiteral("/proc/%1").arg(pid));
}

// The folders serial programs keep their UUCP lock files in, as QSerialPort looks for them.
const char* const kLockFolders[] = {"/var/lock",       "/run/lock", "/etc/locks", "/var/spool/locks",
                                    "/var/spool/uucp", "/tmp",      "/var/tmp"};

std::optional<SystemFacts::Holder> lockHolder(const QString& path)
{
    // /dev/ttyUSB0 is locked as LCK..ttyUSB0, /dev/pts/3 as LCK..pts_3.
    QString name = QFileInfo(path).canonicalFilePath();
    // The canonical path is empty when the device does not exist, as after unplugging; its lock is
    // then sought under the name as given.
    if (name.isEmpty())
        name = path;
    if (name.startsWith(QLatin1String("/dev/")))
        name.remove(0, 5);
    name.replace(QLatin1Char('/'), QLatin1Char('_'));
    for (const char* folder : kLockFolders) {
        QFile lock(QLatin1String(folder) + QStringLiteral("/LCK..") + name);
        if (!lock.open(QIODevice::ReadOnly))
            continue;
        // QLockFile and lockdev write the process number first, as text (old UUCP files: a binary int).
        const QByteArray content = lock.readAll();
        bool ok = false;
        // Only the first line counts: "  1234\n" gives 1234. Four raw bytes that do not parse as a
        // number are read as a binary int below.
        qint64 pid = content.split('\n').value(0).trimmed().toLongLong(&ok);
        if (!ok && content.size() == 4)
            pid = *reinterpret_cast<const qint32*>(content.constData());
        // A lock whose process is gone does not end the search; the next folder may hold a living
        // one.
        if (alive(pid))
            return SystemFacts::Holder{pid, commandName(pid)};
    }
    return std::nullopt;
}

// Links are resolved first, because the entries under /proc name the real device. The first match
// in listing order is returned.
std::optional<SystemFacts::Holder> openedBy(const QString& path)
{
    const QString target = QFileInfo(path).canonicalFilePath();
    if (target.isEmpty())
        return std::nullopt;
    const qint64 self = ::getpid();
    const QDir proc(QStringLiteral("/proc"));
    for (const QString& entry : proc.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        // Entries of /proc that are not numbers are no processes, and this process is not reported
        // as its own obstacle.
        if (!ok || pid == self)
            continue;
        const QDir fds(proc.filePath(entry + QStringLiteral("/fd")));
        // A folder that may not be listed, usual for another user's process, yields no entries, so
        // such a holder stays unfound. QDir::System keeps links to devices and broken links in the
        // list.
        for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
            if (QFile::symLinkTarget(fds.filePath(fd)) == target)
                return SystemFacts::Holder{pid, commandName(pid)};
        }
    }
    return std::nullopt;
}

class RunningSystem : public SystemFacts
{
public:
    std::optional<QString> accessGroup(const QString& path) const override
    {
        struct stat st {
        };
        if (::stat(QFile::encodeName(path).constData(), &st) != 0)
            return std::nullopt;
        // Both bits are needed: mode 0660 passes, 0640 does not, since the group could read but
        // not write.
        if ((st.st_mode & (S_IRGRP | S_IWGRP)) != (S_IRGRP | S_IWGRP))
            return std::nullopt;
        const struct group* entry = ::getgrgid(st.st_gid);
        if (!entry)
            return QString::number(st.st_gid);
        return QString::fromLocal8Bit(entry->gr_name);
    }

    bool processHasGroup(const QString& group) const override
    {
        const std::optional<gid_t> gid = groupId(group);
        if (!gid)
            return false;
        // The system may leave the effective group out of the supplementary list, so it is
        // compared separately.
        if (::getegid() == *gid)
            return true;
        // A size of 0 only asks for the count. If the second call fails, got is -1 and the loop
        // does not run.
        const int count = ::getgroups(0, nullptr);
        std::vector<gid_t> groups(count > 0 ? std::size_t(count) : 0);
        const int got = ::getgroups(int(groups.size()), groups.data());
        for (int i = 0; i < got; ++i) {
            if (groups[std::size_t(i)] == *gid)
                return true;
        }
        return false;
    }

    bool accountHasGroup(const QString& group) const override
    {
        const std::optional<gid_t> gid = groupId(group);
        const struct passwd* user = ::getpwuid(::getuid());
        if (!gid || !user)
            return false;
        int count = 64;
        std::vector<gid_t> groups(64);
        // When 64 places are too few, the call fails and sets count to the number needed; with 70
        // groups the second call gets room for 70.
        if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0) {
            groups.resize(std::size_t(count));
            if (::getgrouplist(user->pw_name, user->pw_gid, groups.data(), &count) < 0)
                return false;
        }
        for (int i = 0; i < count; ++i) {
            if (groups[std::size_t(i)] == *gid)
                return true;
        }
        return false;
    }

    std::optional<Holder> holder(const QString& path) const override
    {
        if (auto locked = lockHolder(path))
            return locked;
        return openedBy(path);
    }
};

} // namespace

const SystemFacts& SystemFacts::system()
{
    static const RunningSystem facts;
    return facts;
}

} // namespace qv
