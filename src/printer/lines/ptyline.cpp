/*
 * Plays the printer's side of a pseudo-terminal inside the Qt event loop. open() creates the pair,
 * makes it raw, sets the optional link and starts a notifier on the master; each wake-up then runs
 * readAvailable(), which emits what drain() collects. write() sends answers through the same
 * non-blocking master, so neither direction can stall the loop. Until open() has been called,
 * master_ is -1 and both drain() and write() do nothing.
 */
#include "printer/lines/ptyline.h"

// Qt
#include <QFile>
#include <QSocketNotifier>

// std
#include <algorithm>
#include <cerrno>
#include <cstring>

// system
#include <fcntl.h>
#include <pty.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace qv::printer
{

PtyLine::PtyLine(QObject* parent) : PrinterLine(parent) {}

PtyLine::~PtyLine()
{
    // Remove the link only while it still leads to this pty: another simulator may have taken it over.
    if (!linkPath_.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath_);
        char target[256] = {};
        const ssize_t n = ::readlink(link.constData(), target, sizeof target - 1);
        // readlink() adds no terminating zero, so its result n gives the length; a link that is
        // already gone returns -1 and is skipped.
        if (n > 0 && QString::fromLocal8Bit(target, n) == slavePath_)
            ::unlink(link.constData());
    }
    if (master_ >= 0)
        ::close(master_);
    if (slave_ >= 0)
        ::close(slave_);
}

bool PtyLine::open(const QString& linkPath, QString* error)
{
    char name[256] = {};
    if (::openpty(&master_, &slave_, name, nullptr, nullptr) != 0) {
        *error = QStringLiteral("cannot open a pseudo-terminal: %1")
                     .arg(QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    slavePath_ = QString::fromLocal8Bit(name);
    // Without raw mode the terminal layer would echo the printer's answers back to the master as
    // if they were print data, and could alter line ends in what the tool sends.
    termios settings{};
    if (::tcgetattr(slave_, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::tcsetattr(slave_, TCSANOW, &settings);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
    ::fcntl(master_, F_SETFD, FD_CLOEXEC);
    ::fcntl(slave_, F_SETFD, FD_CLOEXEC);

    if (!linkPath.isEmpty()) {
        const QByteArray link = QFile::encodeName(linkPath);
        struct stat st {
        };
        // lstat() looks at the link itself, so a link whose target no longer exists is found too;
        // stat() would report nothing there, and symlink() would then fail because the name is
        // taken.
        if (::lstat(link.constData(), &st) == 0) {
            if (!S_ISLNK(st.st_mode)) {
                *error = QStringLiteral("%1 exists and is not a symbolic link").arg(linkPath);
                return false;
            }
            ::unlink(link.constData());
        }
        if (::symlink(name, link.constData()) != 0) {
            *error = QStringLiteral("cannot link %1: %2")
                         .arg(linkPath, QString::fromLocal8Bit(std::strerror(errno)));
            return false;
        }
        // Set only once the link has been made, so that the destructor leaves a path alone that
        // this object never linked.
        linkPath_ = linkPath;
    }
    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyLine::readAvailable);
    return true;
}

QByteArray PtyLine::drain(qint64 max)
{
    QByteArray bytes;
    char buffer[16384];
    while (master_ >= 0 && bytes.size() < max) {
        // Asks for no more than is left of max: with max at 65536 and a 16384-byte buffer, four
        // full reads end the loop.
        const ssize_t n =
            ::read(master_, buffer, static_cast<size_t>(std::min<qint64>(sizeof buffer, max - bytes.size())));
        if (n > 0) {
            bytes.append(buffer, n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        break; // EAGAIN: nothing more now
    }
    return bytes;
}

void PtyLine::setReading(bool on)
{
    reading_ = on;
    if (notifier_)
        notifier_->setEnabled(on);
}

void PtyLine::readAvailable()
{
    // Whatever exceeds ReadChunk stays in the kernel and wakes the notifier again.
    const QByteArray bytes = drain(ReadChunk);
    if (!bytes.isEmpty())
        emit received(bytes);
}

void PtyLine::write(const QByteArray& bytes)
{
    // The kernel may take only part of an answer: if it takes 6 of 10 bytes, the next turn starts
    // at offset 6.
    qsizetype done = 0;
    while (master_ >= 0 && done < bytes.size()) {
        const ssize_t n =
            ::write(master_, bytes.constData() + done, static_cast<size_t>(bytes.size() - done));
        if (n > 0)
            done += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else
            break; // the tool's side is full: a printer that is not listened to loses its answers
    }
}

} // namespace qv::printer
