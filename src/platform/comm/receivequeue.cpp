#include "platform/comm/receivequeue.h"

// std
#include <algorithm>

namespace qv
{

void ReceiveQueue::append(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return;
    // Gathered into the back block while both are small; the front block may take more too, as what it has
    // given up stays at its front until it is dropped whole.
    if (!blocks_.empty() && blocks_.back().size() + bytes.size() <= kBlock)
        blocks_.back().append(bytes);
    else
        blocks_.push_back(bytes);
    size_ += bytes.size();
}

void ReceiveQueue::take(qsizetype n, QByteArray* out)
{
    n = std::clamp<qsizetype>(n, 0, size_);
    size_ -= n;
    // One byte at a time is how the receive loop reads.
    if (n == 1) {
        out->append(blocks_.front().at(head_++));
        dropSpentFront();
        return;
    }
    while (n > 0) {
        const QByteArray& front = blocks_.front();
        const qsizetype part = std::min(n, front.size() - head_);
        out->append(front.constData() + head_, part);
        head_ += part;
        n -= part;
        dropSpentFront();
    }
}

QByteArrayView ReceiveQueue::front() const
{
    if (blocks_.empty())
        return {};
    const QByteArray& block = blocks_.front();
    return QByteArrayView(block.constData() + head_, block.size() - head_);
}

void ReceiveQueue::drop(qsizetype n)
{
    n = std::clamp<qsizetype>(n, 0, size_);
    size_ -= n;
    while (n > 0) {
        const qsizetype part = std::min(n, blocks_.front().size() - head_);
        head_ += part;
        n -= part;
        dropSpentFront();
    }
}

void ReceiveQueue::dropSpentFront()
{
    if (head_ == blocks_.front().size()) {
        blocks_.pop_front();
        head_ = 0;
    }
}

void ReceiveQueue::clear()
{
    blocks_.clear();
    head_ = 0;
    size_ = 0;
}

} // namespace qv
