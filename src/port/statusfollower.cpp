#include "port/statusfollower.h"

// status
#include "status/statusdecoder.h"

namespace qv
{

namespace
{

using status::StatusDecoder;
using Answer = StatusDecoder::Answer;

// Requests are three bytes; so is GS a n.
constexpr qsizetype kRequestLength = 3;
// Bits 0, 1 and 7 clear, bit 4 set: how the first byte of an automatic status back looks.
bool startsAutomatic(char c)
{
    return (static_cast<unsigned char>(c) & 0x93U) == 0x10U;
}

} // namespace

void StatusFollower::sent(QByteArrayView bytes, qint64 ms)
{
    QByteArray seen = tail_;
    seen.append(bytes.data(), bytes.size());
    // A request is counted where its last byte is sent: tail_ holds no complete one.
    for (qsizetype i = 0; i + kRequestLength <= seen.size(); ++i) {
        const QByteArrayView at(seen.constData() + i, kRequestLength);
        if (i + kRequestLength <= tail_.size())
            continue;
        if (const std::optional<Answer> answer = StatusDecoder::answerTo(at)) {
            cutStar();
            asked_.push_back({static_cast<int>(*answer), ms});
        } else if (at == StatusDecoder::request(Answer::Star)) {
            cutStar();
            asked_.push_back({static_cast<int>(Answer::Star), ms});
        } else if (at[0] == 0x1D && at[1] == 'a') {
            automatic_ = at[2] != 0;
            partial_.clear();
        }
    }
    tail_ = seen.right(kRequestLength - 1);
}

std::optional<StatusFollower::Words> StatusFollower::received(QByteArrayView bytes, qint64 ms)
{
    if (bytes.isEmpty())
        return std::nullopt;
    while (!asked_.empty() && ms - asked_.front().ms > kAnswerWithinMs) {
        asked_.pop_front();
        star_.clear();
    }
    if (!asked_.empty() && static_cast<Answer>(asked_.front().answer) == Answer::Star)
        return starBlock(bytes, ms);
    if (partial_.isEmpty() && !asked_.empty()) {
        const auto answer = static_cast<Answer>(asked_.front().answer);
        asked_.pop_front();
        return Words{StatusDecoder::describe(answer, bytes.first(1)), 1};
    }
    if (!automatic_)
        return std::nullopt;
    if (partial_.isEmpty() && !startsAutomatic(bytes[0]))
        return std::nullopt;
    const qsizetype want = StatusDecoder::length(Answer::Automatic) - partial_.size();
    const qsizetype used = std::min(want, bytes.size());
    partial_.append(bytes.data(), used);
    if (used < want)
        return std::nullopt;
    const QByteArray answer = partial_;
    partial_.clear();
    const auto state = StatusDecoder::decode(Answer::Automatic, answer);
    // Four bytes that are no automatic status back were something else; only a real one is told.
    if (!state)
        return std::nullopt;
    return Words{QStringLiteral("automatic status back: ") + state->text(), used};
}

void StatusFollower::cutStar()
{
    // The printer answers in order and a client asks again once it has its answer: a block still short when
    // the next request goes out was cut, and the bytes after it answer that request.
    if (!star_.isEmpty() && !asked_.empty()) {
        asked_.pop_front();
        star_.clear();
    }
}

std::optional<StatusFollower::Words> StatusFollower::starBlock(QByteArrayView bytes, qint64 ms)
{
    // The first byte gives the block's length; a block shorter than the layout's six bytes is none either.
    const int length = StatusDecoder::starLength(star_.isEmpty() ? bytes[0] : star_[0]);
    if (length < 6) {
        asked_.pop_front();
        return Words{QString::fromLatin1(StatusDecoder::NotAnAnswer), 1};
    }
    const qsizetype used = std::min<qsizetype>(length - star_.size(), bytes.size());
    star_.append(bytes.data(), used);
    // The rest of a block that a read split is waited for as long as an answer is.
    asked_.front().ms = ms;
    if (star_.size() < length)
        return std::nullopt;
    const QByteArray block = star_;
    star_.clear();
    asked_.pop_front();
    return Words{StatusDecoder::describe(Answer::Star, block), used};
}

} // namespace qv
