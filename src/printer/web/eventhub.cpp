/*
 * Hands numbered events from a publisher to streams that readers drain on their own threads. One
 * mutex guards the hub's list and replay buffer as well as the queues inside the streams, so
 * publish(), open() and wait() see each other's work whole. The hub keeps bare pointers while the
 * caller of open() owns the stream, so the hub must outlive its streams, whose destructors take
 * them off the list.
 */
#include "printer/web/eventhub.h"

// std
#include <algorithm>

namespace qv::printer
{

EventHub::Stream::~Stream()
{
    hub_.release(this);
}

bool EventHub::Stream::wait(std::chrono::milliseconds timeout, std::vector<Event>* events)
{
    std::unique_lock lock(hub_.mutex_);
    // The mutex is let go while waiting. A plain timeout returns true with nothing added, so only
    // false means the stream is finished.
    ready_.wait_for(lock, timeout, [this] { return dropped_ || !queue_.empty(); });
    events->insert(events->end(), std::make_move_iterator(queue_.begin()),
                   std::make_move_iterator(queue_.end()));
    queue_.clear();
    queuedBytes_ = 0;
    return !dropped_;
}

std::unique_ptr<EventHub::Stream> EventHub::open(std::optional<quint64> lastEventId)
{
    std::lock_guard lock(mutex_);
    if (closed_ || streams_.size() >= MaxStreams)
        return nullptr;
    std::unique_ptr<Stream> stream(new Stream(*this));
    stream->startId_ = lastId_;
    if (lastEventId) {
        // Ids start again when the printer does: an id from before (or one too old to be kept) cannot be
        // caught up with, and the reader starts over.
        const bool kept =
            *lastEventId <= lastId_ &&
            (*lastEventId == lastId_ || (!replay_.empty() && replay_.front().id <= *lastEventId + 1));
        if (!kept) {
            deliver(*stream, Event{lastId_, QByteArrayLiteral("reset"), QByteArrayLiteral("{}")});
        } else {
            for (const Event& event : replay_)
                if (event.id > *lastEventId)
                    deliver(*stream, event);
        }
    }
    // Joined under the same lock as the replay above, so that no event published meanwhile is
    // missed or sent twice.
    streams_.push_back(stream.get());
    return stream;
}

quint64 EventHub::publish(const QByteArray& type, const QByteArray& data)
{
    std::lock_guard lock(mutex_);
    Event event{++lastId_, type, data};
    for (Stream* stream : streams_)
        deliver(*stream, event);
    replay_.push_back(std::move(event));
    if (replay_.size() > ReplayEvents)
        replay_.pop_front();
    return lastId_;
}

void EventHub::deliver(Stream& stream, const Event& event)
{
    if (stream.dropped_)
        return;
    const qsizetype size = event.type.size() + event.data.size();
    // Checked before the event is queued: a queue of exactly 1048576 bytes is still kept.
    if (stream.queuedBytes_ + size > MaxQueuedBytes) {
        // A reader this far behind is not waited for: it is dropped and its queue freed at once.
        stream.dropped_ = true;
        stream.queue_.clear();
        stream.queuedBytes_ = 0;
    } else {
        stream.queue_.push_back(event);
        stream.queuedBytes_ += size;
    }
    stream.ready_.notify_one();
}

void EventHub::close()
{
    std::lock_guard lock(mutex_);
    closed_ = true;
    for (Stream* stream : streams_) {
        // The queue is left in place, so that the last wait() still hands over what was in it
        // while returning false.
        stream->dropped_ = true;
        stream->ready_.notify_one();
    }
}

void EventHub::release(Stream* stream)
{
    std::lock_guard lock(mutex_);
    streams_.erase(std::remove(streams_.begin(), streams_.end(), stream), streams_.end());
}

int EventHub::streams() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(streams_.size());
}

quint64 EventHub::lastId() const
{
    std::lock_guard lock(mutex_);
    return lastId_;
}

} // namespace qv::printer
