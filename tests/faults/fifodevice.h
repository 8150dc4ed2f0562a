#pragma once

// Qt
#include <QByteArray>
#include <QFile>
#include <QSocketNotifier>
#include <QString>

// std
#include <algorithm>
#include <cerrno>
#include <memory>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

// A FIFO standing in for the parallel port, its reader held by the test. The FIFO holds one page, so a
// reader that stops leaves the writer waiting after a few kilobytes.
class FifoDevice
{
public:
    explicit FifoDevice(const QString& path) : path_(path)
    {
        const QByteArray name = QFile::encodeName(path);
        if (::mkfifo(name.constData(), 0600) != 0)
            return;
        reader_ = ::open(name.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        if (reader_ >= 0)
            ::fcntl(reader_, F_SETPIPE_SZ, 4096);
    }
    ~FifoDevice()
    {
        notifier_.reset();
        if (writer_ >= 0)
            ::close(writer_);
        if (reader_ >= 0)
            ::close(reader_);
    }
    FifoDevice(const FifoDevice&) = delete;
    FifoDevice& operator=(const FifoDevice&) = delete;

    [[nodiscard]] bool isValid() const { return reader_ >= 0; }
    [[nodiscard]] QString path() const { return path_; }
    [[nodiscard]] qsizetype bytesRead() const { return read_; }

    // Reads in the window's thread (during its yields) until limit bytes have come, then stops reading but
    // keeps the FIFO open; or, with thenClose, the reader goes away.
    void readUpTo(qsizetype limit, bool thenClose)
    {
        notifier_ = std::make_unique<QSocketNotifier>(reader_, QSocketNotifier::Read);
        QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this, limit, thenClose] {
            char buffer[256];
            const ssize_t n = ::read(reader_, buffer, size_t(std::min<qsizetype>(256, limit - read_)));
            if (n > 0)
                read_ += n;
            if (n == 0 || read_ >= limit) {
                notifier_->setEnabled(false);
                if (thenClose) {
                    ::close(reader_);
                    reader_ = -1;
                }
            }
        });
    }

    // The test writes into the FIFO itself until it takes no more.
    qsizetype fill()
    {
        if (writer_ < 0)
            writer_ = ::open(QFile::encodeName(path_).constData(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        qsizetype filled = 0;
        const QByteArray block(512, 'f');
        for (;;) {
            const ssize_t n = ::write(writer_, block.constData(), size_t(block.size()));
            if (n <= 0)
                break;
            filled += n;
        }
        return filled;
    }

private:
    QString path_;
    int reader_ = -1;
    int writer_ = -1;
    qsizetype read_ = 0;
    std::unique_ptr<QSocketNotifier> notifier_;
};
