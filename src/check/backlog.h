#pragma once

// Qt
#include <QByteArray>
#include <QByteArrayView>

// std
#include <vector>

namespace qv::check
{

// What a port received and no step has taken yet, with when it came. Bounded: a device that floods while
// nothing reads it (a wait, the time between steps) fills it up to kUnreadLimit; what comes after that is
// only counted, as lost, until a step has seen the hole. The times are kept for each take off the port, up
// to kArrivalLimit of them; later takes share the time of the last one kept.
class Backlog
{
public:
    static constexpr qsizetype kUnreadLimit = qsizetype(1) << 20;
    static constexpr size_t kArrivalLimit = 4096;

    void append(QByteArrayView bytes, qint64 ns);
    // Lets go of the first n bytes kept.
    void consume(qsizetype n);
    // Lets go of everything, the count of lost bytes too.
    void clear();

    [[nodiscard]] const QByteArray& bytes() const { return bytes_; }
    [[nodiscard]] qsizetype size() const { return bytes_.size(); }
    [[nodiscard]] bool isEmpty() const { return bytes_.isEmpty(); }
    // When the byte at index (of bytes()) was taken off the port.
    [[nodiscard]] qint64 arrivedNs(qsizetype index) const;
    // The bytes that came after the last one kept and were not kept.
    [[nodiscard]] qint64 lost() const { return lost_; }

private:
    struct Arrival {
        qint64 end = 0; // the stream position after the take's last byte
        qint64 ns = 0;
    };
    QByteArray bytes_;
    qint64 consumed_ = 0; // the stream position of bytes_[0]
    std::vector<Arrival> arrivals_;
    qint64 lost_ = 0;
};

} // namespace qv::check
