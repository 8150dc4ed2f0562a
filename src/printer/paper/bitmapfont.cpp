/*
 * Turns the glyph text built into the program into rows of bits and answers for one dot at a time.
 * face() builds a font when it is first asked for and hands out the same object from then on. The
 * text is parsed only in the constructor, so dot() costs a hash lookup and a shift.
 */
#include "printer/paper/bitmapfont.h"

// std
#include <iterator>
#include <string_view>

namespace qv::printer
{
namespace
{

// Each entry: the character in hex, a blank, then every row as ceil(width / 4) hex digits.
constexpr const char* FontAGlyphs[] = {
#include "data/fonts/fonta.inc"
};
constexpr const char* FontBGlyphs[] = {
#include "data/fonts/fontb.inc"
};
constexpr const char* HangulGlyphs[] = {
#include "data/fonts/hangul.inc"
};

// Takes upper-case digits only: 'A' gives 10, but a lower-case 'a' would give 42.
quint32 hexValue(std::string_view digits)
{
    quint32 value = 0;
    for (char c : digits)
        value = value * 16 + static_cast<quint32>(c <= '9' ? c - '0' : c - 'A' + 10);
    return value;
}

} // namespace

BitmapFont::BitmapFont(int width, int height, const char* const* glyphs, qsizetype count)
    : width_(width), height_(height)
{
    // Rounded up to whole digits: 12 dots take 3, 9 dots also 3, 24 dots take 6.
    const auto digits = static_cast<size_t>((width + 3) / 4);
    rows_.reserve(static_cast<size_t>(count * height));
    for (qsizetype g = 0; g < count; ++g) {
        const std::string_view entry(glyphs[g]);
        const size_t blank = entry.find(' ');
        index_.insert(static_cast<char32_t>(hexValue(entry.substr(0, blank))), g);
        for (int y = 0; y < height; ++y)
            rows_.push_back(hexValue(entry.substr(blank + 1 + static_cast<size_t>(y) * digits, digits)));
    }
    // Stays -1 if the font has no U+FFFD; dot() then shows unknown characters as blank.
    replacement_ = index_.value(U'\uFFFD', -1);
}

const BitmapFont& BitmapFont::face(Face face)
{
    // Built on first use; the statics make that safe from any thread.
    switch (face) {
    case Face::A: {
        static const BitmapFont a(12, 24, FontAGlyphs, std::size(FontAGlyphs));
        return a;
    }
    case Face::B: {
        static const BitmapFont b(9, 17, FontBGlyphs, std::size(FontBGlyphs));
        return b;
    }
    case Face::Hangul:
        break;
    }
    static const BitmapFont hangul(24, 24, HangulGlyphs, std::size(HangulGlyphs));
    return hangul;
}

bool BitmapFont::dot(char32_t character, int x, int y) const
{
    const qsizetype glyph = index_.value(character, replacement_);
    if (glyph < 0 || x < 0 || y < 0 || x >= width_ || y >= height_)
        return false;
    // Rows are right-aligned: in the 9-dot face x = 0 is bit 8, and the three bits above it go
    // unread.
    return (rows_[static_cast<size_t>(glyph * height_ + y)] >> (width_ - 1 - x)) & 1;
}

} // namespace qv::printer
