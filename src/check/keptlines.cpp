#include "check/keptlines.h"

namespace qv::check
{

KeptLines::KeptLines(qsizetype headLimit, qsizetype tailLimit) : headLimit_(headLimit), tailLimit_(tailLimit)
{
}

void KeptLines::append(const QString& line)
{
    if (!headFull_ && head_.size() + line.size() <= headLimit_) {
        head_ += line;
        return;
    }
    headFull_ = true;
    tail_.push_back(line);
    tailSize_ += line.size();
    while (tailSize_ > tailLimit_ && !tail_.empty()) {
        tailSize_ -= tail_.front().size();
        leftOutCharacters_ += tail_.front().size();
        ++leftOutLines_;
        tail_.pop_front();
    }
}

void KeptLines::clear()
{
    head_.clear();
    headFull_ = false;
    tail_.clear();
    tailSize_ = 0;
    leftOutLines_ = 0;
    leftOutCharacters_ = 0;
}

QString KeptLines::text() const
{
    QString out = head_;
    if (leftOutLines_ > 0)
        out += QStringLiteral("... %1 lines (%2 characters) left out ...\n")
                   .arg(leftOutLines_)
                   .arg(leftOutCharacters_);
    for (const QString& line : tail_)
        out += line;
    return out;
}

} // namespace qv::check
