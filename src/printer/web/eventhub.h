#pragma once

// Qt
#include <QByteArray>

// std
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <vector>

namespace qv::printer
{

// The events every open page and CI job follows, from the printer's thread to any number of readers on the
// server's threads. Publishing never waits for a reader: each stream has a bounded queue, and a stream that
// falls behind by more than MaxQueuedBytes is dropped (its reader reconnects and asks for what it missed).
// The last ReplayEvents events are kept, so that a reader that reconnects with the id of the last event it
// saw misses nothing; one that asks for an id no longer kept is told to start over.
class EventHub
{
public:
    static constexpr size_t ReplayEvents = 4096;
    static constexpr qsizetype MaxQueuedBytes = 1024 * 1024;
    static constexpr int MaxStreams = 64;

    struct Event {
        quint64 id = 0;
        QByteArray type; // "receipt", "state", "progress"; "reset" tells a reader to reload what it shows
        QByteArray data; // one JSON object
    };

    class Stream
    {
    public:
        Stream(const Stream&) = delete;
        Stream& operator=(const Stream&) = delete;
        ~Stream();

        // Waits up to `timeout` for events and takes them. False once the stream is dropped (it fell behind
        // or the hub closed); the events already taken before that stay valid.
        [[nodiscard]] bool wait(std::chrono::milliseconds timeout, std::vector<Event>* events);
        // The id of the last event before this stream's first: where a reader that has had no event yet
        // resumes from.
        [[nodiscard]] quint64 startId() const { return startId_; }

    private:
        friend class EventHub;
        explicit Stream(EventHub& hub) : hub_(hub) {}

        EventHub& hub_;
        std::condition_variable ready_;
        std::deque<Event> queue_;
        qsizetype queuedBytes_ = 0;
        quint64 startId_ = 0;
        bool dropped_ = false;
    };

    EventHub() = default;
    EventHub(const EventHub&) = delete;
    EventHub& operator=(const EventHub&) = delete;

    // A new stream that first gets the events after `lastEventId` (none without one); nullptr when
    // MaxStreams are open already.
    [[nodiscard]] std::unique_ptr<Stream> open(std::optional<quint64> lastEventId = std::nullopt);
    // Hands the event to every stream; returns its id (1, 2, ...).
    quint64 publish(const QByteArray& type, const QByteArray& data);
    // Drops every stream and refuses new ones, so that readers waiting on the server's threads return.
    void close();

    [[nodiscard]] int streams() const;
    [[nodiscard]] quint64 lastId() const;

private:
    // With mutex_ held.
    void deliver(Stream& stream, const Event& event);
    void release(Stream* stream);

    mutable std::mutex mutex_;
    std::deque<Event> replay_;
    std::vector<Stream*> streams_;
    quint64 lastId_ = 0;
    bool closed_ = false;
};

} // namespace qv::printer
