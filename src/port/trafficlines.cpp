/*
 * Turns port events into the time-stamped text lines of a traffic log, appended to a list the
 * caller passes; it reads no clock and opens no file. Bytes of one port and direction gather in a
 * single held line, which ends when it is full, when a pause or a change of port or direction
 * comes, or when another event needs a line. A held line carries the time of its first byte, so it
 * must go out before any later line to keep the order. The caller has to use expire() or finish(),
 * or the last bytes stay held.
 */
#include "port/trafficlines.h"

// port
#include "port/statusfollower.h"

// std
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace qv
{

namespace
{

constexpr char kHexDigits[] = "0123456789abcdef";

char textCell(unsigned char byte)
{
    // One cell per byte keeps the text column as long as the number of hex pairs; 0x7f and the
    // high bytes become dots.
    return byte >= 0x20 && byte < 0x7f ? char(byte) : '.';
}

// "1b 40 48 69  |.@Hi|" into line.
void appendDump(QByteArray* line, const char* data, qsizetype n)
{
    for (qsizetype i = 0; i < n; ++i) {
        const auto byte = static_cast<unsigned char>(data[i]);
        if (i > 0)
            line->append(' ');
        line->append(kHexDigits[byte >> 4]);
        line->append(kHexDigits[byte & 0xf]);
    }
    line->append("  |");
    for (qsizetype i = 0; i < n; ++i)
        line->append(textCell(static_cast<unsigned char>(data[i])));
    line->append('|');
}

// Seconds and milliseconds of a time before the epoch count down, not up.
qint64 floorDiv(qint64 a, qint64 b)
{
    // Division truncates toward zero, so -1 / 1000 is 0; the correction makes it -1.
    return a / b - (a % b != 0 && (a < 0) != (b < 0) ? 1 : 0);
}

QByteArray secondText(qint64 second)
{
    const auto t = static_cast<std::time_t>(second);
    std::tm tm{};
    ::gmtime_r(&t, &tm);
    char text[32];
    const int n = std::snprintf(text, sizeof text, "%04d-%02d-%02dT%02d:%02d:%02d.", tm.tm_year + 1900,
                                tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
    return QByteArray(text, n);
}

void appendMillis(QByteArray* line, qint64 ms)
{
    // Stays within 0 to 999 before the epoch too: -1 gives -1 - (-1000) = 999, so each digit below
    // is valid.
    const int milli = static_cast<int>(ms - floorDiv(ms, 1000) * 1000);
    line->append(char('0' + milli / 100));
    line->append(char('0' + milli / 10 % 10));
    line->append(char('0' + milli % 10));
    line->append('Z');
}

} // namespace

// Each port has its own previous stamp and status follower, so traffic on one does not disturb the
// other's deltas.
struct TrafficLines::Port {
    QString name;
    QByteArray utf8;
    std::optional<qint64> previousMs; // stamp of the port's previous line
    StatusFollower status;
};

TrafficLines::TrafficLines() = default;
// Defined here because destroying the ports needs the complete Port type.
TrafficLines::~TrafficLines() = default;

QByteArray TrafficLines::stamp(qint64 ms)
{
    QByteArray text = secondText(floorDiv(ms, 1000));
    appendMillis(&text, ms);
    return text;
}

QString TrafficLines::dump(const QByteArray& data)
{
    QByteArray line;
    appendDump(&line, data.constData(), data.size());
    return QString::fromLatin1(line);
}

// Makes the port on first use. Ports live on the heap, so open_ and returned references stay valid
// while ports_ grows.
TrafficLines::Port& TrafficLines::portNamed(const QString& name)
{
    for (const auto& port : ports_) {
        if (port->name == name)
            return *port;
    }
    auto port = std::make_unique<Port>();
    port->name = name;
    port->utf8 = name.toUtf8();
    ports_.push_back(std::move(port));
    return *ports_.back();
}

void TrafficLines::append(QByteArray* line, qint64 ms)
{
    const qint64 second = floorDiv(ms, 1000);
    // The date text is rebuilt only when the second changes; lines within one second share it.
    if (second != stampSecond_) {
        stampSecond_ = second;
        stampHead_ = secondText(second);
    }
    line->append(stampHead_);
    appendMillis(line, ms);
    line->append(' ');
}

void TrafficLines::endLine(QList<QByteArray>* out)
{
    // Callers may end a line without checking whether one is held.
    if (!open_)
        return;
    Port& port = *open_;
    open_ = nullptr;
    // Made in place: a fast stream makes 65,536 of these a MiB.
    const qint64 delta = port.previousMs ? std::max<qint64>(0, firstMs_ - *port.previousMs) : 0;
    char digits[24];
    const int digitCount = std::snprintf(digits, sizeof digits, "%lld", static_cast<long long>(delta));
    QByteArray head;
    append(&head, firstMs_);
    // Four characters a byte: two hex digits, a blank and a text cell. The last byte has no blank
    // after it, so this is one more than needed.
    QByteArray line(head.size() + port.utf8.size() + 4 + digitCount + 1 + 4 * heldCount_ + 5,
                    Qt::Uninitialized);
    char* p = line.data();
    const auto put = [&p](const char* text, qsizetype n) {
        std::memcpy(p, text, std::size_t(n));
        p += n;
    };
    put(head.constData(), head.size());
    put(port.utf8.constData(), port.utf8.size());
    put(direction_ == TrafficDirection::Sent ? " > +" : " < +", 4);
    put(digits, digitCount);
    *p++ = ' ';
    for (int i = 0; i < heldCount_; ++i) {
        const auto byte = static_cast<unsigned char>(held_[i]);
        if (i > 0)
            *p++ = ' ';
        *p++ = kHexDigits[byte >> 4];
        *p++ = kHexDigits[byte & 0xf];
    }
    put("  |", 3);
    for (int i = 0; i < heldCount_; ++i)
        *p++ = textCell(static_cast<unsigned char>(held_[i]));
    put("|\n", 2);
    // Drops the spare character, which was never initialised.
    line.truncate(p - line.constData());
    out->append(line);
    // The next delta counts from this line's first byte, not its last.
    port.previousMs = firstMs_;
    heldCount_ = 0;
}

void TrafficLines::bytes(const QString& portName, TrafficDirection direction, const QByteArray& data,
                         qint64 ms, QList<QByteArray>* out)
{
    if (data.isEmpty())
        return;
    Port& port = portNamed(portName);
    // A pause of exactly gapMs_ still continues the line, as in expire().
    if (open_ && (open_ != &port || direction_ != direction || ms - lastMs_ > gapMs_))
        endLine(out);
    if (direction == TrafficDirection::Sent && statusWords_)
        port.status.sent(data, ms);
    qsizetype at = 0;
    // Where a status answer that these bytes complete ends, and its words.
    std::optional<StatusFollower::Words> status;
    qsizetype statusEnd = -1;
    const auto nextStatus = [&] {
        status.reset();
        statusEnd = -1;
        if (direction != TrafficDirection::Received || !statusWords_ || at >= data.size())
            return;
        status = port.status.received(QByteArrayView(data).sliced(at), ms);
        // At least one byte is consumed, so the loop always advances, and the end never passes the
        // data.
        if (status)
            statusEnd = at + std::clamp<qsizetype>(status->bytesUsed, 1, data.size() - at);
    };
    nextStatus();
    while (at < data.size()) {
        if (!open_) {
            open_ = &port;
            direction_ = direction;
            firstMs_ = ms;
            heldCount_ = 0;
        }
        // Stops at the end of a status answer, so that its words follow directly after the bytes
        // that completed it.
        const qsizetype end = statusEnd >= 0 ? statusEnd : data.size();
        const qsizetype n = std::min<qsizetype>(kBytesPerLine - heldCount_, end - at);
        std::copy_n(data.constData() + at, n, held_ + heldCount_);
        heldCount_ += int(n);
        at += n;
        lastMs_ = ms;
        if (heldCount_ == kBytesPerLine)
            endLine(out);
        if (at == statusEnd) {
            endLine(out);
            // Uses the words before nextStatus() clears them and searches the remaining bytes for
            // another answer.
            portLine(port, QStringLiteral("# status: ") + status->words, ms, out);
            nextStatus();
        }
    }
}

void TrafficLines::portLine(Port& port, const QString& text, qint64 ms, QList<QByteArray>* out)
{
    endLine(out);
    QByteArray line;
    append(&line, ms);
    line.append(port.utf8);
    line.append(' ');
    line.append(text.toUtf8());
    line.append('\n');
    out->append(line);
    // Open, close and status lines also move the base from which the next bytes line's delta is
    // counted.
    port.previousMs = ms;
}

void TrafficLines::opened(const QString& port, const QString& target, qint64 ms, QList<QByteArray>* out)
{
    endLine(out);
    portLine(portNamed(port), QStringLiteral("open ") + target, ms, out);
}

void TrafficLines::closed(const QString& port, const QString& target, qint64 ms, QList<QByteArray>* out)
{
    endLine(out);
    portLine(portNamed(port), QStringLiteral("close ") + target, ms, out);
}

void TrafficLines::text(const QString& text, qint64 ms, QList<QByteArray>* out)
{
    // The text belongs to no port, so no port's previous stamp changes.
    endLine(out);
    QByteArray line;
    append(&line, ms);
    line.append(text.toUtf8());
    line.append('\n');
    out->append(line);
}

void TrafficLines::expire(qint64 ms, QList<QByteArray>* out)
{
    if (open_ && ms - lastMs_ > gapMs_)
        endLine(out);
}

void TrafficLines::finish(QList<QByteArray>* out)
{
    endLine(out);
}

std::optional<qint64> TrafficLines::deadline() const
{
    if (!open_)
        return std::nullopt;
    // The first millisecond at which expire() would act: with a gap of 10 and a last byte at 100,
    // 110 still holds the line and 111 ends it.
    return lastMs_ + gapMs_ + 1;
}

} // namespace qv
