#include "port/trafficlog.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QList>

// std
#include <atomic>
#include <cerrno>
#include <chrono>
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

// What waits for the writer beyond this is a writer that cannot keep up (a file on a stalled disk): the log
// stops rather than hold the stream in memory.
constexpr qsizetype kMostWaiting = qsizetype(16) << 20;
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
    std::deque<Event> events;
    qsizetype waitingBytes = 0;
    bool overflow = false;
    bool quit = false;
    bool idle = false; // the writer waits for an event, with nothing to look at in the meantime
    quint64 flushAsked = 0;
    quint64 flushDone = 0;
    std::atomic<bool> stopped{false};
    std::atomic<int> gapMs{TrafficLines::kDefaultGapMs};
    std::atomic<bool> statusWords{true};
    std::thread writer;

    // The writer's own.
    TrafficLines lines;

    void push(Event event)
    {
        if (stopped.load(std::memory_order_relaxed))
            return;
        bool wakeWriter = false;
        {
            const std::lock_guard<std::mutex> lock(mutex);
            // Stamped under the lock: the writer, finding nothing queued, may take every later event to be
            // later than its own look at the clock.
            event.ms = clock();
            waitingBytes += event.data.size();
            if (waitingBytes > kMostWaiting)
                overflow = true;
            // Bytes wait for the writer's next look (within kLookMs) unless it sleeps for good: a stream's
            // reads then cost no system call each.
            wakeWriter = idle || event.kind != Event::Bytes;
            events.push_back(std::move(event));
        }
        if (wakeWriter)
            wake.notify_one();
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        QList<QByteArray> out;
        bool justWrote = false;
        for (;;) {
            if (overflow && !stopped) {
                lock.unlock();
                stop(QStringLiteral("it does not take the lines fast enough"));
                lock.lock();
            }
            if (!events.empty()) {
                std::deque<Event> batch;
                batch.swap(events);
                waitingBytes = 0;
                justWrote = true;
                lock.unlock();
                lines.setGapMs(gapMs);
                lines.setStatusWords(statusWords);
                for (const Event& e : batch)
                    make(e, &out);
                write(&out);
                lock.lock();
                continue;
            }
            // Nothing queued: every event still to come is stamped later than now.
            if (quit || flushDone < flushAsked) {
                lines.finish(&out);
                const quint64 asked = flushAsked;
                const bool ending = quit;
                lock.unlock();
                write(&out);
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
                    write(&out);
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

    void write(QList<QByteArray>* out)
    {
        if (out->isEmpty() || stopped) {
            out->clear();
            return;
        }
        // A file removed meanwhile would swallow every line unseen.
        struct stat st {
        };
        if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && st.st_nlink == 0) {
            out->clear();
            stop(QStringLiteral("the file was removed"));
            return;
        }
        for (const QByteArray& line : std::as_const(*out)) {
            if (!writeLine(line))
                break;
        }
        out->clear();
    }

    // One write() for the line; a line the file took only in part is cut off again.
    bool writeLine(const QByteArray& line)
    {
        qsizetype written = 0;
        while (written < line.size()) {
            const ssize_t n = ::write(fd, line.constData() + written, std::size_t(line.size() - written));
            if (n > 0) {
                written += n;
                continue;
            }
            if (n < 0 && errno == EINTR)
                continue;
            const int error = n < 0 ? errno : EIO;
            if (written > 0) {
                // O_APPEND left the offset after the part that went in.
                // Not a regular file (a FIFO takes a line whole or not at all): nothing to take back.
                const off_t end = ::lseek(fd, 0, SEEK_CUR);
                if (end >= written) {
                    [[maybe_unused]] const int cut = ::ftruncate(fd, end - written);
                }
            }
            stop(error == EAGAIN ? QStringLiteral("it does not take the lines fast enough")
                                 : systemWords(error));
            return false;
        }
        return true;
    }

    void stop(const QString& why)
    {
        if (stopped.exchange(true))
            return;
        ::close(fd);
        fd = -1;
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
