#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <deque>
#include <optional>

namespace qv
{

// Follows the status requests sent on one port and reads the answers that come back after them, for the
// traffic log: DLE EOT 1 to 4 and GS r 1 or 2 ask for one byte each, answered in the order asked; GS a n
// (n not 0) makes the printer send four bytes of automatic status back of itself whenever its state
// changes. ESC ACK SOH asks a Star printer for its status block, as long as its first byte gives. A request
// found anywhere in what is sent counts, split over writes too, as the printer takes real-time requests
// wherever they stand.
class StatusFollower
{
public:
    // What a complete answer means, and how many of the bytes given it took.
    struct Words {
        QString words;
        qsizetype bytesUsed = 0;
    };

    // A request left unanswered this long (a one-way printer) no longer claims the bytes that come.
    static constexpr qint64 kAnswerWithinMs = 2000;

    void sent(QByteArrayView bytes, qint64 ms);
    // Words for an answer that the start of bytes completes, if it does; called again with the bytes after
    // the ones an answer used.
    [[nodiscard]] std::optional<Words> received(QByteArrayView bytes, qint64 ms);

private:
    void cutStar();
    [[nodiscard]] std::optional<Words> starBlock(QByteArrayView bytes, qint64 ms);

    struct Asked {
        int answer = 0; // StatusDecoder::Answer
        qint64 ms = 0;
    };
    std::deque<Asked> asked_;
    // The end of what was sent before, where a request split over writes begins.
    QByteArray tail_;
    bool automatic_ = false;
    // The first bytes of an automatic status back that a read split.
    QByteArray partial_;
    // The first bytes of a Star status block that a read split.
    QByteArray star_;
};

} // namespace qv
