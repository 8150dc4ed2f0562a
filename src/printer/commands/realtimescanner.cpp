/*
 * Matches a byte stream against a few fixed requests, one byte at a time. push keeps the longest
 * unfinished match in partial_, drops it when couldStart refuses it, and hands it over and empties
 * it once complete accepts it.
 */
#include "printer/commands/realtimescanner.h"

namespace qv::printer
{
namespace
{

constexpr char Dle = 0x10;
const QByteArray ClearBuffers("\x10\x14\x08\x01\x03\x14\x01\x06\x02\x08", 10);

unsigned byteAt(const QByteArray& b, qsizetype i)
{
    return static_cast<unsigned char>(b.at(i));
}

} // namespace

bool RealTimeScanner::couldStart(const QByteArray& bytes)
{
    if (bytes.size() < 2)
        return bytes == QByteArray(1, Dle);
    const unsigned kind = byteAt(bytes, 1);
    if (kind == 0x04)
        return bytes.size() == 2 || (byteAt(bytes, 2) >= 1 && byteAt(bytes, 2) <= 4);
    if (kind == 0x05)
        return bytes.size() == 2 || byteAt(bytes, 2) <= 2;
    return ClearBuffers.startsWith(bytes);
}

// Looks at length and selector but not at the range of n, so it counts only for bytes that
// couldStart has accepted.
bool RealTimeScanner::complete(const QByteArray& bytes)
{
    const bool statusOrEnquiry = bytes.size() == 3 && (byteAt(bytes, 1) == 0x04 || byteAt(bytes, 1) == 0x05);
    return statusOrEnquiry || bytes == ClearBuffers;
}

QByteArray RealTimeScanner::push(char byte)
{
    // Nearly every byte starts nothing: it costs a comparison, not an allocation.
    if (partial_.isEmpty() && byte != Dle)
        return QByteArray();
    partial_.append(byte);
    // No request holds a DLE after its first byte, so on a mismatch just the newest byte can begin
    // another.
    if (!couldStart(partial_)) {
        // A DLE that breaks a sequence may begin the next one.
        partial_ = byte == Dle ? QByteArray(1, Dle) : QByteArray();
        return QByteArray();
    }
    if (!complete(partial_))
        return QByteArray();
    QByteArray request;
    request.swap(partial_);
    return request;
}

} // namespace qv::printer
