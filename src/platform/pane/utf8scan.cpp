#include "platform/pane/utf8scan.h"

namespace qv
{

void Utf8Scan::feed(QByteArrayView bytes)
{
    // Once broken and past the BOM, nothing more can change what the scan tells.
    if (broken_ && seen_ == 3)
        return;
    for (const char c : bytes) {
        const auto byte = static_cast<unsigned char>(c);
        if (seen_ < 3)
            head_[seen_++] = byte;
        if (!broken_)
            take(byte);
    }
}

void Utf8Scan::take(unsigned char byte)
{
    if (pending_ > 0) {
        if (byte < low_ || byte > high_) {
            broken_ = true;
            return;
        }
        --pending_;
        low_ = 0x80;
        high_ = 0xBF;
        return;
    }
    if (byte < 0x80)
        return;
    // The second byte's range after a lead that would otherwise allow an overlong form, a surrogate or a
    // code point beyond U+10FFFF (RFC 3629, section 4).
    if (byte >= 0xC2 && byte <= 0xDF) {
        pending_ = 1;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
        pending_ = 2;
        low_ = byte == 0xE0 ? 0xA0 : 0x80;
        high_ = byte == 0xED ? 0x9F : 0xBF;
        threeBytes_ = true;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
        pending_ = 3;
        low_ = byte == 0xF0 ? 0x90 : 0x80;
        high_ = byte == 0xF4 ? 0x8F : 0xBF;
    } else {
        broken_ = true;
    }
}

bool Utf8Scan::valid() const
{
    return !broken_ && pending_ == 0;
}

bool Utf8Scan::hasThreeByteCharacter() const
{
    return threeBytes_;
}

bool Utf8Scan::startsWithBom() const
{
    return seen_ == 3 && head_[0] == 0xEF && head_[1] == 0xBB && head_[2] == 0xBF;
}

} // namespace qv
