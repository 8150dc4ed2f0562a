/*
 * Turns a failure code into one line of text and sends it to stderr and, when given, the log.
 * report() builds the line through line(), which gets its last part from reason(). The reason
 * comes from the first source that has one: the caller's system text, then a lookup on the target
 * for a forbidden or busy device, then the fixed texts by code.
 */
#include "port/portfailure.h"

// platform
#include "platform/comm/failurereason.h"
#include "platform/errorcodes.h"

// port
#include "port/trafficlog.h"

// std
#include <cstdio>

namespace qv
{

namespace
{

// PermissionDenied and PortBusy have no case here, since reason() answers them earlier; a new code
// without a case comes out as its number.
QString byCode(int code)
{
    switch (code) {
    case err::FileNotFound:
        return QStringLiteral("no such device");
    case err::PathNotFound:
        return QStringLiteral("no such device: a folder on its path is missing");
    case err::PathFileAccess:
        return QStringLiteral("not a device: a folder or a name that cannot be opened");
    case err::DeviceUnavailable:
        return QStringLiteral("not ready: the device did not answer in time, or is gone");
    case err::DeviceIo:
        return QStringLiteral("input/output error");
    case err::DiskFull:
        return QStringLiteral("no space left on the device");
    case err::BadSettings:
        return QStringLiteral("the device refused the line settings");
    case err::InvalidPropertyValue:
        return QStringLiteral("the device refused a line property");
    case err::ReadFailed:
        return QStringLiteral("reading failed: the device went away (unplugged, or the other end closed)");
    case err::WriteFailed:
        return QStringLiteral("writing failed: the device went away (unplugged, or the other end closed)");
    case err::WriteTimeout:
        return QStringLiteral("the device took no bytes in time (off line, out of paper, or held by flow "
                              "control)");
    case err::PortNotOpen:
        return QStringLiteral("the port is not open");
    case err::PortAlreadyOpen:
        return QStringLiteral("the port is open already");
    case err::InvalidPortNumber:
        return QStringLiteral("no device for this port number");
    case err::BadFileHandle:
        return QStringLiteral("no device file is open");
    case err::InvalidCall:
        return QStringLiteral("a second write while one waits");
    default:
        break;
    }
    return QStringLiteral("failure code %1").arg(code);
}

} // namespace

QString PortFailure::reason(const QString& target, int code, const QString& systemReason)
{
    // A system text wins over the code, even for a forbidden or busy device.
    if (!systemReason.isEmpty())
        return systemReason;
    if (code == err::PermissionDenied)
        return failurereason::permissionDenied(target);
    if (code == err::PortBusy)
        return failurereason::busy(target);
    return byCode(code);
}

QString PortFailure::line(const QString& portName, const QString& target, int code,
                          const QString& systemReason)
{
    // The three texts are filled in by one arg() call, so a "%1" inside a target or reason stays
    // as it is and is not replaced.
    return QStringLiteral("%1 (%2): %3").arg(portName, target, reason(target, code, systemReason));
}

QString PortFailure::report(const QString& portName, const QString& target, int code,
                            const QString& systemReason, TrafficLog* log)
{
    const QString text = line(portName, target, code, systemReason);
    // The program's name and the line break go to stderr only; the log and the caller get the bare
    // text.
    std::fputs((QStringLiteral("quorvane: ") + text + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
    // Flushed at once, so that the line is out even if stderr has been given a buffer.
    std::fflush(stderr);
    if (log)
        log->failure(text);
    return text;
}

} // namespace qv
