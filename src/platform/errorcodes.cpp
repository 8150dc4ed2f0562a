/*
 * Folds errno values into the program's own codes, several to one where the user's situation is
 * the same; a value without a case yields the caller's `otherwise`, such as DeviceIo from
 * DeviceFile.
 */
#include "platform/errorcodes.h"

// std
#include <cerrno>

namespace qv::err
{

int fromErrno(int error, int otherwise)
{
    switch (error) {
    case ENOENT:
        return FileNotFound;
    case ENOTDIR:
        return PathNotFound;
    case EACCES:
    case EPERM:
    case EROFS:
        return PermissionDenied;
    case EISDIR:
    case ENAMETOOLONG:
    case ELOOP:
        return PathFileAccess;
    case ENOSPC:
    case EDQUOT:
    case EFBIG:
        return DiskFull;
    case EIO:
        return DeviceIo;
    case ENXIO:
    case ENODEV:
    case EBUSY:
        return DeviceUnavailable;
    default:
        return otherwise;
    }
}

} // namespace qv::err
