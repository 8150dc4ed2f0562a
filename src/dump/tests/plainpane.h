#pragma once

// Qt
#include <QString>
#include <QtGlobal>

// std
#include <cstdint>
#include <vector>

namespace qv
{

class DumpText;

// A text pane reduced to what the dump relies on: the text with every line end as CR LF, a console colour
// (-1: none set) and an underline per character, the selection and the format of text inserted next. It
// follows the contract of the real pane: positions past the end mean the end, a position between CR and LF
// means the CR, written line ends of any kind become CR LF, colour and underline go to the selection or,
// with nothing selected, to the insertion format, which the pane keeps until changed.
class PlainPane
{
public:
    struct Cell {
        int colour = -1;
        bool underline = false;
        friend bool operator==(const Cell&, const Cell&) = default;
    };

    QString text;
    std::vector<Cell> cells;
    Cell insertion;

    [[nodiscard]] qint64 textLength() const { return text.size(); }
    [[nodiscard]] qint64 selStart() const { return start_; }
    [[nodiscard]] qint64 selLength() const { return end_ - start_; }
    void setText(const QString& value);
    void setSelStart(qint64 position);
    void setSelLength(qint64 length);
    void setSelText(const QString& value);
    // Colour as 0xRRGGBB, held as its console colour index (1000 + RGB for any other colour).
    void setSelColor(unsigned rgb);
    void setSelUnderline(bool underline);

    // The console colour index of a colour: -1 for none, 1000 + RGB for one not of the dump.
    [[nodiscard]] static int consoleIndex(int rgb);
    // What the dump pane's content shows, in these terms.
    [[nodiscard]] static PlainPane of(const DumpText& text);

    // Text and formats position by position, then selection and insertion format; "" when equal.
    [[nodiscard]] static QString difference(const PlainPane& a, const PlainPane& b);

private:
    [[nodiscard]] qint64 normalised(qint64 position) const;

    qint64 start_ = 0;
    qint64 end_ = 0;
};

} // namespace qv
