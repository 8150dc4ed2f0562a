/*
 * Reads print data from a named pipe without ever blocking the event loop. open makes sure the
 * path is a FIFO and openEnds opens both ends of it; a notifier then calls readAvailable, which
 * passes on what drain collects. When drain meets end-of-file it closes and reopens the ends, and
 * the reading state set by setReading carries over to the new notifier.
 */
#include "printer/lines/fifoline.h"

// Qt
#include <QFile>
#include <QSocketNotifier>

// std
#include <algorithm>
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::printer
{

FifoLine::FifoLine(QObject* parent) : OneWayLine(parent) {}

FifoLine::~FifoLine()
{
    closeEnds();
}

bool FifoLine::open(const QString& path, QString* error)
{
    path_ = path;
    const QByteArray name = QFile::encodeName(path);
    struct stat st {
    };
    if (::stat(name.constData(), &st) == 0) {
        if (!S_ISFIFO(st.st_mode)) {
            *error = QStringLiteral("%1 exists and is not a FIFO").arg(path);
            return false;
        }
    } else if (::mkfifo(name.constData(), 0600) != 0) {
        *error = QStringLiteral("cannot make the FIFO %1: %2")
                     .arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    return openEnds(error);
}

bool FifoLine::openEnds(QString* error)
{
    const QByteArray name = QFile::encodeName(path_);
    // Without O_NONBLOCK this open would wait until some writer came.
    reader_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (reader_ < 0) {
        *error =
            QStringLiteral("cannot open %1: %2").arg(path_, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The reader has to be open first: a non-blocking open for writing fails with ENXIO on a FIFO
    // that has no reader.
    keepAlive_ = ::open(name.constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
    notifier_ = new QSocketNotifier(reader_, QSocketNotifier::Read, this);
    // A new notifier starts enabled, so after a reopening a line that is being held back would
    // otherwise be read again.
    notifier_->setEnabled(reading_);
    connect(notifier_, &QSocketNotifier::activated, this, &FifoLine::readAvailable);
    return true;
}

void FifoLine::closeEnds()
{
    // The notifier goes before its descriptor is closed, so it never watches a number that is
    // closed or already reused. The members are reset below, which makes a second call harmless.
    delete notifier_;
    notifier_ = nullptr;
    if (reader_ >= 0)
        ::close(reader_);
    if (keepAlive_ >= 0)
        ::close(keepAlive_);
    reader_ = keepAlive_ = -1;
}

QByteArray FifoLine::drain(qint64 max)
{
    QByteArray bytes;
    char buffer[16384];
    while (reader_ >= 0 && bytes.size() < max) {
        // Asks for no more than is still wanted: with a `max` of 20000 and a full first read of
        // 16384, the second asks for 3616.
        const ssize_t n =
            ::read(reader_, buffer, static_cast<size_t>(std::min<qint64>(sizeof buffer, max - bytes.size())));
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n == 0) {
            // End-of-file: every writer has gone. Open again to wait for the next one.
            closeEnds();
            QString error;
            if (!openEnds(&error))
                qWarning("%s", qPrintable(error));
        }
        // Reached after a reopening, and also when the pipe is empty for now, where the
        // non-blocking read fails at once.
        break;
    }
    return bytes;
}

void FifoLine::setReading(bool on)
{
    reading_ = on;
    if (notifier_)
        notifier_->setEnabled(on);
}

void FifoLine::readAvailable()
{
    const QByteArray bytes = drain(ReadChunk);
    if (!bytes.isEmpty())
        emit received(bytes);
}

} // namespace qv::printer
