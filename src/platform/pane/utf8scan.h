#pragma once

// Qt
#include <QByteArrayView>

namespace qv
{

// Reads bytes, as they come and in pieces of any size, as UTF-8 and tells what they would be: valid UTF-8 or
// not, and whether any character took three bytes. Plain-text files carry no mark of their encoding (unless
// they begin with a BOM), and this is what tells a UTF-8 file from a CP949 one: CP949 writes every character
// beyond ASCII as a pair of bytes, so a UTF-8 character of two or four bytes may just as well be one or two
// CP949 characters (C3 A2 is 창, F0 A1 B0 A1 is 靜가), while one of three bytes never is. Hangul in UTF-8 is
// three bytes a syllable: only UTF-8 explains it.
class Utf8Scan
{
public:
    void feed(QByteArrayView bytes);

    // Every byte so far is part of a well-formed UTF-8 character (RFC 3629: no overlong form, no surrogate,
    // nothing beyond U+10FFFF) and no character is left open at the end.
    [[nodiscard]] bool valid() const;
    // A character of three bytes was seen (only meaningful while valid()).
    [[nodiscard]] bool hasThreeByteCharacter() const;
    // The bytes begin with the UTF-8 byte order mark EF BB BF.
    [[nodiscard]] bool startsWithBom() const;

private:
    void take(unsigned char byte);

    bool broken_ = false;
    bool threeBytes_ = false;
    int pending_ = 0;          // continuation bytes the open character still needs
    unsigned char low_ = 0x80; // the range the next continuation byte must lie in
    unsigned char high_ = 0xBF;
    unsigned char head_[3] = {}; // the first three bytes, for the BOM
    int seen_ = 0;
};

} // namespace qv
