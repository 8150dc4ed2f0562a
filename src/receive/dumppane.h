#pragma once

#include <QColor>
#include <QString>

#include <cstdint>

namespace qv
{

class DumpModel;
class TextPane;

// The hex dump's view of a text pane: the caret operations of the byte-by-byte algorithm with console
// colours, and the bulk application of a planned run of bytes.
class DumpPane
{
public:
    explicit DumpPane(TextPane& pane) : pane_(pane) {}

    [[nodiscard]] static QColor consoleColour(int index);

    [[nodiscard]] qint64 selStart() const;
    [[nodiscard]] qint64 selLength() const;
    [[nodiscard]] qint64 textLength() const;
    void setSelStart(qint64 position);
    void setSelLength(qint64 length);
    void setSelText(const QString& text);
    void setSelUnderline(bool underline);
    void setSelConsoleColour(int index);

    // Begins a plan at the end of the pane (the caret must stand there): the known tail is the end of the
    // last line, so that a planned byte never reaches across a line end.
    void startPlan(DumpModel& model, std::int16_t dumpColumn) const;
    // Applies the plan in one edit block and leaves caret and insertion format as the byte-by-byte edits
    // would: the caret at the end, nothing selected, insertion in black without underline.
    void apply(const DumpModel& model);

private:
    TextPane& pane_;
};

} // namespace qv
