/*
 * A small model of a text pane, kept as a string and a parallel vector with one cell per UTF-16
 * unit. Positions pass through normalised and written text through crlf, so edits keep the two in
 * step and never split a line end. Snapshots of a DumpText are built by of, and difference reports
 * the first mismatch between two panes.
 */
#include "dump/tests/plainpane.h"

// dump
#include "dump/dumpline.h"
#include "dump/dumptext.h"

namespace qv
{
namespace
{

QString crlf(const QString& value)
{
    QString out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QChar::LineSeparator ||
            c == QChar::ParagraphSeparator) {
            out.append(QStringLiteral("\r\n"));
            // CR LF counts as one line end, so its LF is skipped; "a", CR, LF, LF becomes "a" and
            // two line ends, not three.
            if (c == QLatin1Char('\r') && i + 1 < value.size() && value.at(i + 1) == QLatin1Char('\n'))
                ++i;
        } else {
            out.append(c);
        }
    }
    return out;
}

} // namespace

// In "a", CR, LF, "b" position 2 becomes 1, and 99 becomes 4.
qint64 PlainPane::normalised(qint64 position) const
{
    position = std::clamp<qint64>(position, 0, text.size());
    if (position > 0 && position < text.size() && text.at(position) == QLatin1Char('\n') &&
        text.at(position - 1) == QLatin1Char('\r'))
        --position;
    return position;
}

void PlainPane::setText(const QString& value)
{
    text = crlf(value);
    cells.assign(static_cast<std::size_t>(text.size()), insertion);
    start_ = end_ = 0;
}

void PlainPane::setSelStart(qint64 position)
{
    start_ = end_ = normalised(position);
}

// The end is normalised as well: with the start on a CR, length 1 falls between CR and LF and
// leaves nothing selected.
void PlainPane::setSelLength(qint64 length)
{
    end_ = length > 0 ? normalised(start_ + length) : start_;
}

// Replaces the selection, or inserts at the caret when it is empty; an empty value just deletes.
// New cells take the insertion look, not that of the text they replace.
void PlainPane::setSelText(const QString& value)
{
    const QString written = crlf(value);
    text.replace(start_, end_ - start_, written);
    cells.erase(cells.begin() + start_, cells.begin() + end_);
    cells.insert(cells.begin() + start_, static_cast<std::size_t>(written.size()), insertion);
    start_ = end_ = start_ + written.size();
}

int PlainPane::consoleIndex(int rgb)
{
    if (rgb < 0)
        return -1;
    for (const int index :
         {DumpLine::kHexColour, DumpLine::kNumberColour, DumpLine::kTextColour, DumpLine::kMarkColour}) {
        if (DumpLine::consoleRgb(index) == static_cast<unsigned>(rgb & 0xFFFFFF))
            return index;
    }
    // The offset keeps other colours apart from the dump's indices: 0x000102, if not one of the
    // four, gives 1258.
    return 1000 + (rgb & 0xFFFFFF);
}

void PlainPane::setSelColor(unsigned rgb)
{
    const int colour = consoleIndex(static_cast<int>(rgb & 0xFFFFFFu));
    // With an empty selection the loop below does nothing; with text selected the insertion look
    // stays as it was.
    if (start_ == end_)
        insertion.colour = colour;
    for (qint64 i = start_; i < end_; ++i)
        cells[static_cast<std::size_t>(i)].colour = colour;
}

void PlainPane::setSelUnderline(bool underline)
{
    if (start_ == end_)
        insertion.underline = underline;
    for (qint64 i = start_; i < end_; ++i)
        cells[static_cast<std::size_t>(i)].underline = underline;
}

PlainPane PlainPane::of(const DumpText& content)
{
    PlainPane out;
    std::vector<DumpText::Look> looks;
    content.read(0, content.textLength(), &out.text, &looks);
    for (const DumpText::Look& look : looks)
        out.cells.push_back(Cell{consoleIndex(look.colour), look.underline});
    // Set directly, without normalising, so the selection stays exactly as the content reports it.
    out.start_ = content.selStart();
    out.end_ = content.selStart() + content.selLength();
    out.insertion = Cell{consoleIndex(content.insertionLook().colour), content.insertionLook().underline};
    return out;
}

QString PlainPane::difference(const PlainPane& a, const PlainPane& b)
{
    // Only the common length is compared here, so "a" against "ab" with equal looks gets past the
    // loop and is reported as a length difference.
    const qsizetype n = std::min(a.text.size(), b.text.size());
    for (qsizetype i = 0; i < n; ++i) {
        const Cell& x = a.cells[static_cast<std::size_t>(i)];
        const Cell& y = b.cells[static_cast<std::size_t>(i)];
        if (a.text.at(i) != b.text.at(i) || !(x == y))
            return QStringLiteral("position %1: '%2' colour %3 underline %4 vs '%5' colour %6 underline %7")
                .arg(i)
                .arg(a.text.at(i))
                .arg(x.colour)
                .arg(x.underline)
                .arg(b.text.at(i))
                .arg(y.colour)
                .arg(y.underline);
    }
    if (a.text.size() != b.text.size())
        return QStringLiteral("length %1 vs %2").arg(a.text.size()).arg(b.text.size());
    if (a.start_ != b.start_ || a.end_ != b.end_)
        return QStringLiteral("selection %1..%2 vs %3..%4")
            .arg(a.start_)
            .arg(a.end_)
            .arg(b.start_)
            .arg(b.end_);
    if (!(a.insertion == b.insertion))
        return QStringLiteral("insertion colour %1 underline %2 vs colour %3 underline %4")
            .arg(a.insertion.colour)
            .arg(a.insertion.underline)
            .arg(b.insertion.colour)
            .arg(b.insertion.underline);
    return {};
}

} // namespace qv
