#include "files/renamenoreplace.h"

// platform
#include "platform/errorcodes.h"

// Qt
#include <QFile>

// std
#include <cerrno>
#include <cstdio>

// system
#include <fcntl.h>
#include <unistd.h>

namespace qv
{
namespace
{

int codeOf(int error)
{
    return err::fromErrno(error, err::PathFileAccess); // EEXIST among the rest
}

} // namespace

int renameNoReplace(const QString& from, const QString& to)
{
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return err::Ok;
    if (errno != EINVAL && errno != ENOSYS)
        return codeOf(errno);
    return renameByLink(from, to);
}

int renameByLink(const QString& from, const QString& to)
{
    // A hard link fails on an existing target just as RENAME_NOREPLACE does. Where links are not supported
    // either, the rename fails rather than risk replacing a file.
    const QByteArray source = QFile::encodeName(from);
    const QByteArray target = QFile::encodeName(to);
    if (::link(source.constData(), target.constData()) != 0)
        return codeOf(errno);
    if (::unlink(source.constData()) != 0) {
        const int error = errno;
        ::unlink(target.constData());
        return codeOf(error);
    }
    return err::Ok;
}

} // namespace qv
