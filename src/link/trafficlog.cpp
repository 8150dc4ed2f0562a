/*
 * Appends time-stamped lines about port traffic to a log through a raw file descriptor. The public
 * calls compose their text and hand it to write, which adds the time and deals with partial and
 * failed writes. A failure there goes to stop, which closes the descriptor and reports once. A
 * negative fd_ is the whole stopped state, and with it later calls do nothing.
 */
#include "link/trafficlog.h"

// Qt
#include <QDateTime>
#include <QFile>

// std
#include <cerrno>
#include <cstdio>
#include <cstring>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{

std::unique_ptr<TrafficLog> TrafficLog::open(const QString& path, QString* error)
{
    // Non-blocking: a FIFO or a slow device as the log must not hold up the window.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = QString::fromLocal8Bit(std::strerror(errno));
        return nullptr;
    }
    // The constructor is private, so std::make_unique could not call it.
    return std::unique_ptr<TrafficLog>(new TrafficLog(fd, path));
}

TrafficLog::TrafficLog(int fd, QString path) : fd_(fd), path_(std::move(path))
{
    stopReport_ = [](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
}

TrafficLog::~TrafficLog()
{
    if (fd_ >= 0)
        ::close(fd_);
}

QString TrafficLog::dump(const QByteArray& data)
{
    QString hex;
    QString text;
    // Two digits and a space a byte: four bytes fill 11 of the 12 characters reserved.
    hex.reserve(data.size() * 3);
    text.reserve(data.size());
    for (const char c : data) {
        // A plain char may be negative from 0x80 up, and its hex would then run past two digits.
        const auto byte = static_cast<unsigned char>(c);
        if (!hex.isEmpty())
            hex += QLatin1Char(' ');
        hex += QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0'));
        text += byte >= 0x20 && byte < 0x7f ? QLatin1Char(char(byte)) : QLatin1Char('.');
    }
    return hex + QStringLiteral("  |") + text + QLatin1Char('|');
}

void TrafficLog::bytes(const QString& port, Direction direction, const QByteArray& data)
{
    // Checked here as well as in write, so that a stopped log does not pay for the dump.
    if (stopped() || data.isEmpty())
        return;
    write(port + (direction == Direction::Sent ? QStringLiteral(" > ") : QStringLiteral(" < ")) + dump(data));
}

void TrafficLog::opened(const QString& port, const QString& target)
{
    write(port + QStringLiteral(" open ") + target);
}

void TrafficLog::closed(const QString& port, const QString& target)
{
    write(port + QStringLiteral(" close ") + target);
}

void TrafficLog::failure(const QString& line)
{
    write(QStringLiteral("failure ") + line);
}

void TrafficLog::note(const QString& text)
{
    write(text);
}

void TrafficLog::write(const QString& text)
{
    if (stopped())
        return;
    // A file removed meanwhile would swallow every line unseen.
    struct stat st {
    };
    // Only a regular file can lose its last name this way; a FIFO or a device goes straight to the
    // write.
    if (::fstat(fd_, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
        stop(QStringLiteral("the file was removed"));
        return;
    }
    const QByteArray line = (QDateTime::currentDateTimeUtc().toString(Qt::ISODateWithMs) + QLatin1Char(' ') +
                             text + QLatin1Char('\n'))
                                .toUtf8();
    // A write may take part of the line: after 30 of 50 bytes, the next one sends the 20 from
    // offset 30.
    qsizetype done = 0;
    while (done < line.size()) {
        const ssize_t n = ::write(fd_, line.constData() + done, std::size_t(line.size() - done));
        if (n > 0) {
            done += n;
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        // A write of 0 bytes sets no errno, so it is reported as EIO.
        stop(n < 0 && errno == EAGAIN ? QStringLiteral("it does not take the lines fast enough")
                                      : QString::fromLocal8Bit(std::strerror(n < 0 ? errno : EIO)));
        return;
    }
}

void TrafficLog::stop(const QString& why)
{
    ::close(fd_);
    // Cleared before the report runs: a report that logs again returns at once, and the destructor
    // does not close the number a second time.
    fd_ = -1;
    if (stopReport_)
        stopReport_(QStringLiteral("quorvane: the traffic log %1 stops: %2").arg(path_, why));
}

} // namespace qv
