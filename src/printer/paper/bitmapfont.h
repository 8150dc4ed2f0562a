#pragma once

// Qt
#include <QHash>

// std
#include <vector>

namespace qv::printer
{

// A font of fixed cells as a printer's character generator holds it: every glyph the same width and
// height, a dot on or off. The dots are built into the program (data/fonts/ at the top of the tree: data,
// not source, made from Debian's PCF fonts by generate-tables.py), so that a receipt prints the same on
// every machine whatever fonts it has.
class BitmapFont
{
public:
    enum class Face {
        A,      // 12 x 24
        B,      // 9 x 17
        Hangul, // 24 x 24: the double-byte characters of KS X 1001
    };

    [[nodiscard]] static const BitmapFont& face(Face face);

    [[nodiscard]] int width() const { return width_; }
    [[nodiscard]] int height() const { return height_; }
    [[nodiscard]] bool has(char32_t character) const { return index_.contains(character); }
    // Whether dot (x, y) of the character is on; a character the font lacks prints as U+FFFD.
    [[nodiscard]] bool dot(char32_t character, int x, int y) const;

    BitmapFont(const BitmapFont&) = delete;
    BitmapFont& operator=(const BitmapFont&) = delete;

private:
    BitmapFont(int width, int height, const char* const* glyphs, qsizetype count);

    int width_;
    int height_;
    // Row y of glyph g is rows_[g * height_ + y], the leftmost dot its highest of width_ bits.
    std::vector<quint32> rows_;
    QHash<char32_t, qsizetype> index_;
    qsizetype replacement_ = -1;
};

} // namespace qv::printer
