/*
 * Finds out what stands behind a printer port by opening it and asking three independent
 * questions: the device ID, the status lines and whether anything can be read back. Each answer or
 * its failure goes into its own part of the report, so a device that knows only one of the
 * requests still yields that answer. Only a failed open ends the probe early. statusWords and
 * deviceIdWords turn the raw answers into text for display.
 */
#include "platform/comm/printerportprobe.h"

// platform
#include "platform/comm/failurereason.h"

// Qt
#include <QFile>
#include <QStringList>

// std
#include <algorithm>
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <linux/lp.h>
#include <sys/ioctl.h>
#include <unistd.h>

namespace qv
{

namespace
{

// The USB printer driver's request for the device ID (drivers/usb/class/usblp.c; no header of the kernel's
// uapi has it): the ID is returned with its length in the first two bytes, big-endian, the two included.
constexpr unsigned long deviceIdRequest(unsigned int length)
{
    // The buffer size is encoded in the request number itself, so the length passed here must be
    // that of the buffer handed to ioctl.
    return _IOC(_IOC_READ, 'P', 1, length);
}
constexpr unsigned int kDeviceIdRoom = 1024;

// Keeps the system's text as it is, where failurereason::forErrno lowers the first letter.
QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

PrinterPortProbe::Report PrinterPortProbe::probe(const QString& path) const
{
    Report report;
    report.path = path;
    const QByteArray name = QFile::encodeName(path);
    // Non-blocking: a printer that is off or out of paper must not hold the listing.
    bool readable = true;
    int fd = ::open(name.constData(), O_RDWR | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    // These errors can mean that only reading is refused, so a write-only open gets a try. If that
    // fails too, its errno is the one reported.
    if (fd < 0 && (errno == EACCES || errno == EROFS || errno == EINVAL)) {
        readable = false;
        fd = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    }
    if (fd < 0) {
        report.openError = failurereason::forOpen(errno, path);
        return report;
    }
    char id[kDeviceIdRoom] = {};
    if (::ioctl(fd, deviceIdRequest(kDeviceIdRoom), id) == 0) {
        // The casts keep bytes from 0x80 up from turning negative. Bytes 00 2C give 44, so 42
        // characters follow. The clamp turns a length below 2 into an empty ID and caps a large
        // one at 1022, the room left after the length bytes.
        const int length = (static_cast<unsigned char>(id[0]) << 8) | static_cast<unsigned char>(id[1]);
        report.deviceId = QByteArray(id + 2, std::clamp(length - 2, 0, int(kDeviceIdRoom) - 2));
    } else {
        report.deviceIdError = errno == ENOTTY || errno == EINVAL
                                   ? QStringLiteral("none (only USB printers report one)")
                                   : systemWords(errno);
    }
    int status = 0;
    if (::ioctl(fd, LPGETSTATUS, &status) == 0)
        report.status = status;
    else
        report.statusError =
            errno == ENOTTY || errno == EINVAL ? QStringLiteral("not a printer port") : systemWords(errno);
    if (readable) {
        char answer[64];
        // The descriptor is non-blocking, so an idle device gives EAGAIN instead of a wait. Bytes
        // that were waiting are consumed, and kept in the report. Errors not listed below leave
        // reads at its initial value.
        const ssize_t n = ::read(fd, answer, sizeof answer);
        if (n > 0) {
            report.reads = Reads::Answered;
            report.answered = QByteArray(answer, n);
        } else if (n == 0 || errno == EAGAIN) {
            report.reads = Reads::Nothing;
        } else if (errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP) {
            report.reads = Reads::OneWay;
        }
    }
    ::close(fd);
    return report;
}

QString PrinterPortProbe::statusWords(int status)
{
    QStringList words;
    words << ((status & LP_PSELECD) ? QStringLiteral("selected") : QStringLiteral("not selected"));
    words << ((status & LP_POUTPA) ? QStringLiteral("paper out") : QStringLiteral("paper present"));
    // This bit is set when there is no error, unlike the paper bit, which is set when there is a
    // problem. 0x18 reads "selected, paper present, no error".
    words << ((status & LP_PERRORP) ? QStringLiteral("no error") : QStringLiteral("error"));
    return words.join(QStringLiteral(", "));
}

// Splits KEY:VALUE fields at semicolons and accepts the short and long key names in any case.
// "MFG:Acme;MDL:P1;" gives "maker Acme, model P1, command set -"; the empty piece after the last
// semicolon has no colon and is skipped. A repeated key takes its last value.
QString PrinterPortProbe::deviceIdWords(const QByteArray& id)
{
    QString maker;
    QString model;
    QString commands;
    for (const QByteArray& field : id.split(';')) {
        const qsizetype colon = field.indexOf(':');
        if (colon < 0)
            continue;
        const QByteArray key = field.left(colon).trimmed().toUpper();
        const QString value = QString::fromLatin1(field.mid(colon + 1).trimmed());
        if (key == "MFG" || key == "MANUFACTURER")
            maker = value;
        else if (key == "MDL" || key == "MODEL")
            model = value;
        else if (key == "CMD" || key == "COMMAND SET")
            commands = value;
    }
    const auto orDash = [](const QString& s) { return s.isEmpty() ? QStringLiteral("-") : s; };
    return QStringLiteral("maker %1, model %2, command set %3")
        .arg(orDash(maker), orDash(model), orDash(commands));
}

} // namespace qv
