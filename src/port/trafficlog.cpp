#include "port/trafficlog.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QList>

// std
#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

// system
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace qv
{

namespace
{

// What the log holds for its writer (the bytes handed over, and a share for each event) before a caller waits
// for it: a stream faster than the disk is then held back as a line with flow control holds back its sender,
// and the memory the log holds stays bounded.
constexpr qsizetype kMostWaiting = qsizetype(16) << 20;
// What an event costs beside its bytes: the event itself and its place in the queue.
constexpr qsizetype kEventCost = 128;
// The lines go to the file in pieces of about this size: a fast stream makes 65,536 lines a MiB, more than a
// write a line can keep up with.
constexpr qsizetype kWriteBytes = qsizetype(256) << 10;
// A writer that has finished nothing for this long while a caller waits is stuck on a disk that no longer
// answers: the log stops rather than hold the program for good.
constexpr int kStuckMs = 10000;
// How often a busy writer looks for more bytes without being woken.
constexpr qint64 kLookMs = 5;

QString systemWords(int error)
{
    return QString::fromLocal8Bit(std::strerror(error));
}

} // namespace

struct TrafficLog::Impl {
    struct Event {
        enum Kind { Bytes, Open, Close, Text } kind = Bytes;
        Direction direction = Direction::Sent;
        qint64 ms = 0;
        QString port;
        QString text;
        QByteArray data;
    };

    int fd = -1;
    QString path;
    std::function<void(const QString&)> stopReport;
    std::function<qint64()> clock;

    std::mutex mutex;
    std::condition_variable wake; // the writer: events, a flush, the end
    std::condition_variable done; // flush(): the writer has caught up
    std::condition_variable room; // a caller held back: the writer has made room
    std::deque<Event> events;
    // What the queued events and the batch the writer is at cost (kMostWaiting bounds it).
    qsizetype waiting = 0;
    // Counts the writer's steps, so that a caller held back sees whether it still moves.
    quint64 progress = 0;
    bool quit = false;
    bool idle = false; // the writer waits for an event, with nothing to look at in the meantime
    quint64 flushAsked = 0;
    quint64 flushDone = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> gapMs{TrafficLines::kDefaultGapMs};
    std::atomic<bool> statusWords{true};
    std::thread writer;

    // Whether the file is a regular one: anything else (a FIFO) takes a write whole only up to PIPE_BUF.
    bool regular = true;

    // The writer's own.
    TrafficLines lines;
    // Whole lines made and not written yet.
    QByteArray pending;

    void push(Event event)
    {
        if (stopped.load(std::memory_order_relaxed))
            return;
        const qsizetype cost = event.data.size() + kEventCost;
        bool wakeWriter = false;
        {
            std::unique_lock<std::mutex> lock(mutex);
            if (waiting + cost > kMostWaiting && !holdBack(lock))
                return;
            // Stamped under the lock: the writer, finding nothing queued, may take every later event to be
            // later than its own look at the clock.
            event.ms = clock();
            waiting += cost;
            // Bytes wait for the writer's next look (within kLookMs) unless it sleeps for good: a stream's
            // reads then cost no system call each.
            wakeWriter = idle || event.kind != Event::Bytes;
            events.push_back(std::move(event));
        }
        if (wakeWriter)
            wake.notify_one();
    }

    // The caller waits, the lock held, until the writer has made room (down to half the bound, so that a
    // stream is held back in long strides rather than at every read). False when the log stopped meanwhile,
    // or the writer finished nothing for kStuckMs and the log stops now.
    bool holdBack(std::unique_lock<std::mutex>& lock)
    {
        wake.notify_one();
        quint64 seen = progress;
        while (waiting > kMostWaiting / 2 && !stopped) {
            if (room.wait_for(lock, std::chrono::milliseconds(kStuckMs)) == std::cv_status::no_timeout ||
                progress != seen) {
                seen = progress;
                continue;
            }
            lock.unlock();
            stop(QStringLiteral("it took nothing for %1 s").arg(kStuckMs / 1000));
            lock.lock();
        }
        return !stopped;
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        QList<QByteArray> out;
        bool justWrote = false;
        for (;;) {
            if (!events.empty()) {
                std::deque<Event> batch;
                batch.swap(events);
                justWrote = true;
                lock.unlock();
                lines.setGapMs(gapMs);
                lines.setStatusWords(statusWords);
                // The bytes of each event go as soon as its lines are made, and the lines in large pieces:
                // what the batch holds shrinks as the file grows.
                qsizetype done = 0;
                for (Event& e : batch) {
                    make(e, &out);
                    gather(&out);
                    done += e.data.size() + kEventCost;
                    e.data = QByteArray();
                    if (pending.size() >= kWriteBytes) {
                        writePending();
                        madeRoom(done);
                        done = 0;
                    }
                }
                writePending();
                madeRoom(done);
                lock.lock();
                continue;
            }
            // Nothing queued: every event still to come is stamped later than now.
            if (quit || flushDone < flushAsked) {
                lines.finish(&out);
                const quint64 asked = flushAsked;
                const bool ending = quit;
                lock.unlock();
                gather(&out);
                writePending();
                lock.lock();
                flushDone = asked;
                done.notify_all();
                if (ending && events.empty())
                    return;
                continue;
            }
            if (const std::optional<qint64> deadline = lines.deadline()) {
                const qint64 now = clock();
                if (now >= *deadline) {
                    lines.expire(now, &out);
                    lock.unlock();
                    gather(&out);
                    writePending();
                    lock.lock();
                    continue;
                }
                wake.wait_for(lock, std::chrono::milliseconds(std::min<qint64>(*deadline - now, kLookMs)));
                continue;
            }
            if (justWrote) {
                // More may follow at once (a stream): looked for shortly without being woken.
                justWrote = false;
                wake.wait_for(lock, std::chrono::milliseconds(kLookMs));
                continue;
            }
            idle = true;
            wake.wait(lock);
            idle = false;
        }
    }

    // The writer has written (or dropped) what cost this much: a caller held back may go on.
    void madeRoom(qsizetype cost)
    {
        {
            const std::lock_guard<std::mutex> lock(mutex);
            waiting -= cost;
            ++progress;
        }
        room.notify_all();
    }

    void make(const Event& e, QList<QByteArray>* out)
    {
        switch (e.kind) {
        case Event::Bytes:
            lines.bytes(e.port, e.direction, e.data, e.ms, out);
            break;
        case Event::Open:
            lines.opened(e.port, e.text, e.ms, out);
            break;
        case Event::Close:
            lines.closed(e.port, e.text, e.ms, out);
            break;
        case Event::Text:
            lines.text(e.text, e.ms, out);
            break;
        }
    }

    void gather(QList<QByteArray>* out)
    {
        for (const QByteArray& line : std::as_const(*out))
            pending += line;
        out->clear();
    }

    // The pending lines in as few writes as the file takes whole: one piece of them for a regular file,
    // pieces of whole lines no larger than PIPE_BUF for anything else (a line longer than that goes alone).
    void writePending()
    {
        if (pending.isEmpty())
            return;
        if (stopped) {
            pending.clear();
            closeFile();
            return;
        }
        // A file removed meanwhile would swallow every line unseen.
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
            pending.clear();
            stop(QStringLiteral("the file was removed"));
            closeFile();
            return;
        }
        qsizetype start = 0;
        while (start < pending.size()) {
            qsizetype end = pending.size();
            if (!regular && end - start > PIPE_BUF) {
                const void* last = ::memrchr(pending.constData() + start, '\n', PIPE_BUF);
                end = last ? static_cast<const char*>(last) - pending.constData() + 1
                           : pending.indexOf('\n', start) + 1;
                if (end <= start)
                    end = pending.size();
            }
            if (!writeWhole(pending.constData() + start, end - start))
                break;
            start = end;
        }
        pending.clear();
    }

    // One piece of whole lines with as few write() calls as the file needs; a piece the file took only in
    // part is cut back to its last whole line.
    bool writeWhole(const char* data, qsizetype size)
    {
        qsizetype written = 0;
        while (written < size) {
            const ssize_t n = ::write(fd, data + written, std::size_t(size - written));
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            const int error = n < 0 ? errno : EIO;
            const void* lastEnd = written > 0 ? ::memrchr(data, '\n', std::size_t(written)) : nullptr;
            const qsizetype torn = written - (lastEnd ? static_cast<const char*>(lastEnd) - data + 1 : 0);
            if (torn > 0) {
                // O_APPEND left the offset after the part that went in.
                // Not a regular file (a FIFO takes a line whole or not at all): nothing to take back.
                const off_t end = ::lseek(fd, 0, SEEK_CUR);
                if (end >= torn) {
                    [[maybe_unused]] const int cut = ::ftruncate(fd, end - torn);
                }
            }
            stop(error == EAGAIN ? QStringLiteral("it does not take the lines fast enough")
                                 : systemWords(error));
            closeFile();
            return false;
        }
        return true;
    }

    void closeFile()
    {
        if (fd >= 0)
            ::close(fd);
        fd = -1;
    }

    // Stops the log for good, with its one line, from the writer or a caller held back; the writer closes
    // the file.
    void stop(const QString& why)
    {
        if (stopped.exchange(true))
            return;
        room.notify_all();
        std::function<void(const QString&)> report;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            report = stopReport;
        }
        if (report)
            report(QStringLiteral("quorvane: the traffic log %1 stops: %2").arg(path, why));
    }
};

std::unique_ptr<TrafficLog> TrafficLog::open(const QString& path, QString* error)
{
    // Non-blocking: a FIFO or a slow device as the log must not hold up even the writer for good.
    const int fd = ::open(QFile::encodeName(path).constData(),
                          O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0644);
    if (fd < 0) {
        *error = systemWords(errno);
        return nullptr;
    }
    auto impl = std::make_unique<Impl>();
    impl->fd = fd;
    struct stat st {
    };
    impl->regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    impl->path = path;
    impl->stopReport = [](const QString& line) {
        std::fputs((line + QLatin1Char('\n')).toLocal8Bit().constData(), stderr);
        std::fflush(stderr);
    };
    impl->clock = [] { return QDateTime::currentMSecsSinceEpoch(); };
    return std::unique_ptr<TrafficLog>(new TrafficLog(std::move(impl)));
}

TrafficLog::TrafficLog(std::unique_ptr<Impl> impl) : d(std::move(impl))
{
    d->writer = std::thread([impl = d.get()] { impl->run(); });
}

TrafficLog::~TrafficLog()
{
    {
        const std::lock_guard<std::mutex> lock(d->mutex);
        d->quit = true;
    }
    d->wake.notify_one();
    d->writer.join();
    if (d->fd >= 0)
        ::close(d->fd);
}

void TrafficLog::bytes(const QString& port, Direction direction, const QByteArray& data)
{
    if (data.isEmpty())
        return;
    Impl::Event e;
    e.kind = Impl::Event::Bytes;
    e.direction = direction;
    e.port = port;
    e.data = data;
    d->push(std::move(e));
}

void TrafficLog::opened(const QString& port, const QString& target)
{
    Impl::Event e;
    e.kind = Impl::Event::Open;
    e.port = port;
    e.text = target;
    d->push(std::move(e));
}

void TrafficLog::closed(const QString& port, const QString& target)
{
    Impl::Event e;
    e.kind = Impl::Event::Close;
    e.port = port;
    e.text = target;
    d->push(std::move(e));
}

void TrafficLog::failure(const QString& line)
{
    note(QStringLiteral("failure ") + line);
}

void TrafficLog::note(const QString& text)
{
    Impl::Event e;
    e.kind = Impl::Event::Text;
    e.text = text;
    d->push(std::move(e));
}

void TrafficLog::flush()
{
    std::unique_lock<std::mutex> lock(d->mutex);
    const quint64 asked = ++d->flushAsked;
    d->wake.notify_one();
    d->done.wait(lock, [&] { return d->flushDone >= asked; });
}

void TrafficLog::setGapMs(int ms)
{
    d->gapMs = ms;
}

void TrafficLog::setStatusWords(bool on)
{
    d->statusWords = on;
}

bool TrafficLog::stopped() const
{
    return d->stopped;
}

void TrafficLog::setStopReport(std::function<void(const QString&)> report)
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->stopReport = std::move(report);
}

void TrafficLog::setClock(std::function<qint64()> clock)
{
    const std::lock_guard<std::mutex> lock(d->mutex);
    d->clock = std::move(clock);
}

} // namespace qv
