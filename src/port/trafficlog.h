#pragma once

// port
#include "port/trafficlines.h"

// Qt
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

// std
#include <functional>
#include <memory>

namespace qv
{

// The traffic log (--log, and the check command's): every byte sent and received, the opens, closes and
// failures of the ports, and what status answers mean, as the lines TrafficLines makes of them:
//
//   2026-12-22T09:14:03.118Z COM1 open /dev/ttyUSB0
//   2026-12-22T09:14:03.120Z COM1 > +2 10 04 01  |...|
//   2026-12-22T09:14:03.171Z COM1 < +51 12  |.|
//   2026-12-22T09:14:03.171Z COM1 # status: online, ...
//
// Principles of operation
// - The caller only hands over what happened, stamped with the time it was handed over: received bytes
//   where they come off the line (once per read), sent bytes where they are written. That costs a lock and
//   a shared copy of the bytes, never a system call.
// - A writer thread of the log's own makes the lines and writes them in pieces of whole lines (about
//   256 KiB to a file; to a FIFO, pieces it takes whole, PIPE_BUF at most) to the file opened with
//   O_APPEND, so that no line is split between writes or interleaved with another program's. A line still
//   being filled is written once its gap (10 ms) has passed without a byte.
// - What waits for the writer is bounded (16 MiB handed over): a caller that would pass the bound waits
//   until the writer has made room, so that a stream faster than the disk holds the window back as a line
//   with flow control holds back its sender, and the memory the log holds stays bounded. A disk that takes
//   everything, however slowly, never stops the log.
// - Every line reaches the file in the order the calls were made; destroying the log (the program's end,
//   after a failed transfer too) writes whatever is still pending first, so the last lines say why.
// - A write that fails (a full disk, a removed file, a FIFO whose reader does not keep up), or a writer that
//   has finished nothing for 10 s while a caller waits, stops the log for good, with one line on stderr; the
//   program goes on without it. A line the disk took only in part is
//   cut off again: the file never ends in a torn line.
//
// For the check command and any other user: open(), then sent()/received() (or bytes()), opened(),
// closed(), failure() and note(); flush() when the file must hold everything so far.
class TrafficLog
{
public:
    using Direction = TrafficDirection;

    // Opens (or creates) the file for appending; null and the reason when it cannot.
    [[nodiscard]] static std::unique_ptr<TrafficLog> open(const QString& path, QString* error);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    void bytes(const QString& port, Direction direction, const QByteArray& data);
    void sent(const QString& port, const QByteArray& data) { bytes(port, Direction::Sent, data); }
    void received(const QString& port, const QByteArray& data) { bytes(port, Direction::Received, data); }
    void opened(const QString& port, const QString& target);
    void closed(const QString& port, const QString& target);
    // The failure as its stderr line says it.
    void failure(const QString& line);
    // A line of its own, for what ends the program.
    void note(const QString& text);
    // Waits until every line handed over so far, the one being filled included, is in the file (or the log
    // has stopped).
    void flush();

    // Bytes further apart than this start a new line; 10 ms unless set.
    void setGapMs(int ms);
    // Received bytes that answer a status request get a line with their meaning (on unless set off).
    void setStatusWords(bool on);

    [[nodiscard]] bool stopped() const;
    // Where the one line about a stopped log goes; stderr unless a test listens. Called on the log's writer
    // thread, or on a caller's that waited for a writer stuck on its disk.
    void setStopReport(std::function<void(const QString&)> report);
    // The time in milliseconds since the epoch that stamps each event; the system clock unless a test sets
    // one. Called on the caller's thread, and on the writer's for the gaps.
    void setClock(std::function<qint64()> clock);

    // The hex and text of a piece of data, as a line shows it: "1b 40 48 69  |.@Hi|".
    [[nodiscard]] static QString dump(const QByteArray& data) { return TrafficLines::dump(data); }

private:
    struct Impl;
    explicit TrafficLog(std::unique_ptr<Impl> impl);
    std::unique_ptr<Impl> d;
};

} // namespace qv
