/*
 * Turns a port number into a port name, and the name into a device path taken from an environment
 * variable or a default. The environment is read at each lookup and nothing is kept between calls.
 */
#include "portmap.h"

#include <QByteArray>
#include <cstdlib>

namespace qv::portmap {

QString deviceForName(const QString& portName)
{
    const char* variable = nullptr;
    const char* fallback = nullptr;
    if (portName == QLatin1String("COM1")) {
        variable = "QUORVANE_COM1";
        fallback = "/dev/ttyS0";
    } else if (portName == QLatin1String("COM2")) {
        variable = "QUORVANE_COM2";
        fallback = "/dev/ttyS1";
    } else if (portName == QLatin1String("LPT1")) {
        variable = "QUORVANE_LPT1";
        fallback = "/dev/lp0";
    } else {
        return {};
    }
    const QByteArray value = qgetenv(variable);
    // A variable set to nothing counts as unset: COM1 still gives /dev/ttyS0.
    return value.isEmpty() ? QString::fromLatin1(fallback) : QString::fromLocal8Bit(value);
}

QString deviceForComPort(int commPort)
{
    if (commPort == 1)
        return deviceForName(QStringLiteral("COM1"));
    if (commPort == 2)
        return deviceForName(QStringLiteral("COM2"));
    return {};
}

} // namespace qv::portmap
