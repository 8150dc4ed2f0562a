#pragma once

// Qt
#include <QByteArray>
#include <QString>

// std
#include <functional>
#include <memory>

namespace qv
{

// The traffic log: every byte sent and received, one line per write or read, as hex and as text, with the
// opens, closes and failures of the ports, each line stamped with the time (ISO 8601, milliseconds, UTC):
//
//   2026-12-22T09:14:03.118Z COM1 open /dev/ttyUSB0
//   2026-12-22T09:14:03.120Z COM1 > 1b 40 48 69  |.@Hi|
//   2026-12-22T09:14:03.171Z COM1 < 12  |.|
//
// Each line goes to the file as it happens, appended, in one write without waiting: the window never waits
// for the log. A write that fails (a full disk, a removed file, a reader that does not keep up) stops the log
// for good, with one line on stderr; the program goes on without it.
class TrafficLog
{
public:
    enum class Direction { Sent, Received };

    // Opens (or creates) the file for appending; null and the reason when it cannot.
    [[nodiscard]] static std::unique_ptr<TrafficLog> open(const QString& path, QString* error);
    ~TrafficLog();
    TrafficLog(const TrafficLog&) = delete;
    TrafficLog& operator=(const TrafficLog&) = delete;

    void bytes(const QString& port, Direction direction, const QByteArray& data);
    void opened(const QString& port, const QString& target);
    void closed(const QString& port, const QString& target);
    // The failure as its stderr line says it.
    void failure(const QString& line);
    // A line of its own, for what ends the program.
    void note(const QString& text);

    [[nodiscard]] bool stopped() const { return fd_ < 0; }
    // Where the one line about a stopped log goes; stderr unless a test listens.
    void setStopReport(std::function<void(const QString&)> report) { stopReport_ = std::move(report); }

    // The hex and text of a piece of data, as a line shows it: "1b 40 48 69  |.@Hi|".
    [[nodiscard]] static QString dump(const QByteArray& data);

private:
    TrafficLog(int fd, QString path);
    void write(const QString& text);
    void stop(const QString& why);

    int fd_ = -1;
    QString path_;
    std::function<void(const QString&)> stopReport_;
};

} // namespace qv
