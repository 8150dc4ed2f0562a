/*
 * Delivers the bytes of a job file or of standard input as received signals, then signals ended
 * once. open picks what drives the reading, a timer for a regular file or a socket notifier for
 * anything else, and both lead to readChunk. setReading pauses and resumes whichever is in use.
 * drain bypasses the signals and returns directly what can be read without waiting.
 */
#include "printer/lines/fileline.h"

// Qt
#include <QFile>
#include <QSocketNotifier>

// std
#include <algorithm>
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv::printer
{
namespace
{

constexpr int ChunkSize = 64 * 1024;
// What a stop reads at most of a file not read yet.
constexpr qsizetype MaxDrain = 1 << 20;

} // namespace

FileLine::FileLine(QObject* parent) : OneWayLine(parent)
{
    // An interval of 0 fires once per turn of the event loop, so a long file is read in pieces
    // while other events still get their turn.
    turn_.setInterval(0);
    connect(&turn_, &QTimer::timeout, this, &FileLine::readChunk);
}

FileLine::~FileLine()
{
    // Standard input was not opened here and stays open.
    if (ownsFd_ && fd_ >= 0)
        ::close(fd_);
}

bool FileLine::open(const QString& path, QString* error)
{
    path_ = path;
    if (path == QLatin1String("-")) {
        fd_ = STDIN_FILENO;
    } else {
        fd_ = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        ownsFd_ = true;
    }
    struct stat st {
    };
    if (fd_ < 0 || ::fstat(fd_, &st) != 0) {
        *error = QStringLiteral("cannot open %1: %2").arg(path, QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // Opening a folder read-only succeeds and only reading it fails, so it is caught here, where
    // there is still an error to report.
    if (S_ISDIR(st.st_mode)) {
        *error = QStringLiteral("%1 is a folder").arg(path);
        return false;
    }
    if (S_ISREG(st.st_mode)) {
        turn_.start();
    } else {
        notifier_ = new QSocketNotifier(fd_, QSocketNotifier::Read, this);
        connect(notifier_, &QSocketNotifier::activated, this, &FileLine::readChunk);
    }
    return true;
}

void FileLine::readChunk()
{
    QByteArray chunk(ChunkSize, Qt::Uninitialized);
    ssize_t n;
    do {
        // A read interrupted by a signal is tried again; otherwise it would pass for the end of
        // the file below.
        n = ::read(fd_, chunk.data(), ChunkSize);
    } while (n < 0 && errno == EINTR);
    if (n > 0) {
        chunk.truncate(n);
        emit received(chunk);
        return;
    }
    // The end of the file, or a read that fails: either way no more bytes come.
    done_ = true;
    // `done_` is already set, so a later setReading(true) cannot start the timer again and bring a
    // second ended.
    turn_.stop();
    if (notifier_)
        notifier_->setEnabled(false);
    emit ended();
}

void FileLine::setReading(bool on)
{
    // A full printer holds the file back as it would a sender.
    if (done_ || fd_ < 0)
        return;
    if (notifier_)
        notifier_->setEnabled(on);
    else if (on)
        turn_.start();
    else
        turn_.stop();
}

QByteArray FileLine::drain(qint64 max)
{
    QByteArray bytes;
    if (fd_ < 0 || done_)
        return bytes;
    char buffer[16384];
    pollfd p{fd_, POLLIN, 0};
    // The descriptor is blocking, so poll with a timeout of 0 asks first whether there are bytes;
    // a silent terminal would otherwise hang the caller. A regular file is ready at any time,
    // which is why MaxDrain bounds the loop as well.
    while (bytes.size() < std::min<qint64>(max, MaxDrain) && ::poll(&p, 1, 0) > 0 && (p.revents & POLLIN)) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n <= 0)
            break;
        bytes.append(buffer, n);
    }
    return bytes;
}

} // namespace qv::printer
