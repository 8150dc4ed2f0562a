#pragma once

// Qt
#include <QByteArray>
#include <QList>
#include <QString>

// std
#include <memory>
#include <optional>
#include <vector>

namespace qv
{

enum class TrafficDirection { Sent, Received };

// The traffic log's lines made from what happened, in the order it happened, without a file or a clock: the
// log's writer feeds it and writes what comes out.
//
// Bytes that follow each other in one direction on one port share a line, at most 16 of them, stamped with
// the time of the first and "+MS", the milliseconds since the previous line of that port (how long a device
// took to answer, or a send to follow the open):
//
//   2026-12-22T09:14:03.118Z COM1 open /dev/ttyUSB0
//   2026-12-22T09:14:03.120Z COM1 > +2 10 04 01  |...|
//   2026-12-22T09:14:03.171Z COM1 < +51 12  |.|
//   2026-12-22T09:14:03.171Z COM1 # status: online, cover closed, paper present, no error
//
// A line ends at its 16th byte, when the direction or the port changes, at any other line (an open, a
// close, a failure, a note), and when the next byte comes more than the gap (10 ms) after the one before.
// A line still open when nothing follows ends once its gap has passed (deadline(), expire()).
class TrafficLines
{
public:
    static constexpr int kBytesPerLine = 16;
    static constexpr int kDefaultGapMs = 10;

    TrafficLines();
    ~TrafficLines();
    TrafficLines(const TrafficLines&) = delete;
    TrafficLines& operator=(const TrafficLines&) = delete;

    void setGapMs(int ms) { gapMs_ = ms; }
    [[nodiscard]] int gapMs() const { return gapMs_; }
    // Received bytes that answer a status request sent on their port get a line with their meaning
    // (StatusFollower); on unless set off.
    void setStatusWords(bool on) { statusWords_ = on; }

    // Each appends to out the lines it ends or makes, each ending in a line feed; ms is the time of the
    // event in milliseconds since the epoch (UTC).
    void bytes(const QString& port, TrafficDirection direction, const QByteArray& data, qint64 ms,
               QList<QByteArray>* out);
    void opened(const QString& port, const QString& target, qint64 ms, QList<QByteArray>* out);
    void closed(const QString& port, const QString& target, qint64 ms, QList<QByteArray>* out);
    // A line that is not a port's (a failure as its stderr line says it, a note).
    void text(const QString& text, qint64 ms, QList<QByteArray>* out);
    // Ends the open line if its gap has passed by ms; finish() ends it in any case.
    void expire(qint64 ms, QList<QByteArray>* out);
    void finish(QList<QByteArray>* out);
    // When the open line ends by itself, if one is open.
    [[nodiscard]] std::optional<qint64> deadline() const;

    // "2026-12-22T09:14:03.120Z".
    [[nodiscard]] static QByteArray stamp(qint64 ms);
    // The hex and text of a piece of data, as a line shows it: "1b 40 48 69  |.@Hi|".
    [[nodiscard]] static QString dump(const QByteArray& data);

private:
    struct Port;
    [[nodiscard]] Port& portNamed(const QString& name);
    void endLine(QList<QByteArray>* out);
    void portLine(Port& port, const QString& text, qint64 ms, QList<QByteArray>* out);
    void append(QByteArray* line, qint64 ms);

    int gapMs_ = kDefaultGapMs;
    bool statusWords_ = true;
    std::vector<std::unique_ptr<Port>> ports_;
    // The line being filled: at most one, so that the file stays in the order of time.
    Port* open_ = nullptr;
    TrafficDirection direction_ = TrafficDirection::Sent;
    char held_[kBytesPerLine] = {};
    int heldCount_ = 0;
    qint64 firstMs_ = 0;
    qint64 lastMs_ = 0;
    // The date and time to the second of the last stamp, which most lines share.
    std::optional<qint64> stampSecond_;
    QByteArray stampHead_;
};

} // namespace qv
