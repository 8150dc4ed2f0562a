#pragma once

#include <QString>
#include <QtGlobal>

#include <cstdint>
#include <vector>

namespace qv
{

class DumpModel;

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
    void setSelConsoleColour(int colour);
    void setSelUnderline(bool underline);

    // The bulk writer's side, as the real pane's adapter does it.
    void startPlan(DumpModel& model, std::int16_t dumpColumn) const;
    void apply(const DumpModel& model);

    // Text and formats position by position, then selection and insertion format; "" when equal.
    [[nodiscard]] static QString difference(const PlainPane& a, const PlainPane& b);

private:
    [[nodiscard]] qint64 normalised(qint64 position) const;

    qint64 start_ = 0;
    qint64 end_ = 0;
};

} // namespace qv
