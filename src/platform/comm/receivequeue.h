#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>

// std
#include <deque>

namespace qv
{

// The bytes a line has received and the program has not read yet, oldest first. A device (or a peer on a
// fast local line) can send faster than the window takes bytes for a while; what waits then can grow to
// many megabytes. It is held in blocks, so that appending a read and taking bytes from the front cost what
// those bytes cost, never what waits behind them: one contiguous buffer would be moved whole whenever it
// regains the space its front has given up, which stalls the window for as long as the backlog is large.
class ReceiveQueue
{
public:
    [[nodiscard]] qsizetype size() const { return size_; }
    [[nodiscard]] bool isEmpty() const { return size_ == 0; }
    // Adds the bytes of one read at the back.
    void append(const QByteArray& bytes);
    // Moves the oldest n bytes (at most size()) to the end of out.
    void take(qsizetype n, QByteArray* out);
    // The oldest bytes that lie together (all of them, or those of the front block), read in place: valid
    // until the queue next changes. Empty when none wait.
    [[nodiscard]] QByteArrayView front() const;
    // Takes the oldest n bytes (at most size()) without a copy.
    void drop(qsizetype n);
    void clear();

private:
    // Small reads are gathered into blocks of up to this many bytes; a larger read is a block of its own.
    static constexpr qsizetype kBlock = 64 * 1024;

    // Drops the front block once every byte of it is taken.
    void dropSpentFront();

    std::deque<QByteArray> blocks_;
    qsizetype head_ = 0; // bytes of the front block already taken
    qsizetype size_ = 0;
};

} // namespace qv
