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
    return renameNoReplace(QFile::encodeName(from), QFile::encodeName(to));
}

int renameNoReplace(const QByteArray& source, const QByteArray& target)
{
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) == 0)
        return err::Ok;
    if (errno != EINVAL && errno != ENOSYS)
        return codeOf(errno);
    return renameByLink(source, target);
}

int renameByLink(const QString& from, const QString& to)
{
    return renameByLink(QFile::encodeName(from), QFile::encodeName(to));
}

int renameByLink(const QByteArray& source, const QByteArray& target)
{
    // A hard link fails on an existing target just as RENAME_NOREPLACE does. Where links are not supported
    // either, the rename fails rather than risk replacing a file.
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
