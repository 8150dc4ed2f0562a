#include "dumpmodel.h"

#include "dumpline.h"

namespace qv
{

void DumpModel::start(qint64 length, std::int16_t dumpColumn, qint64 tailStart, const QString& tail)
{
    base_ = length;
    tailStart_ = tailStart;
    tail_ = tail;
    dumpColumn_ = dumpColumn;
    bytes_ = 0;
    patches_.clear();
    append_.clear();
    colours_.clear();
}

QChar DumpModel::charAt(qint64 position) const
{
    if (position >= base_)
        return append_.at(position - base_);
    return tail_.at(position - tailStart_);
}

bool DumpModel::canTake() const
{
    const qint64 p = caret();
    if (p == 0 || (p + 2) % DumpLine::kStride == 0)
        return true;
    const qint64 h = p - dumpColumn_;
    if (h < tailStart_ || h + 2 > p)
        return false;
    for (qint64 x = h; x < h + 2; ++x) {
        const QChar c = charAt(x);
        // A line end is one character of the document but two positions; half a surrogate pair is not a
        // character. Replacing either is the pane's business, not the plan's.
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isSurrogate())
            return false;
    }
    return true;
}

void DumpModel::appendRun(const QString& text, std::uint8_t colour)
{
    append_.append(text);
    colours_.insert(colours_.end(), static_cast<std::size_t>(text.size()), colour);
}

void DumpModel::writeHex(qint64 position, const QString& digits)
{
    for (qsizetype i = 0; i < digits.size(); ++i) {
        const qint64 x = position + i;
        if (x >= base_) {
            append_[x - base_] = digits.at(i);
            colours_[static_cast<std::size_t>(x - base_)] = DumpLine::kHexColour;
            continue;
        }
        tail_[x - tailStart_] = digits.at(i);
        if (!patches_.empty()) {
            Patch& last = patches_.back();
            if (last.position + last.text.size() == x) {
                last.text.append(digits.at(i));
                continue;
            }
        }
        patches_.push_back(Patch{x, QString(digits.at(i))});
    }
}

qint64 DumpModel::take(std::uint8_t byte)
{
    Q_ASSERT(canTake());
    const qint64 p = caret();
    if (p == 0 || (p + 2) % DumpLine::kStride == 0) {
        if (p != 0)
            appendRun(QStringLiteral("\r\n"), DumpLine::kNumberColour);
        appendRun(DumpLine::lineNumber(caret()), DumpLine::kNumberColour);
        appendRun(QString(DumpLine::kBlanks, QLatin1Char(' ')), DumpLine::kHexColour);
        dumpColumn_ = DumpLine::kBlanks;
    }
    writeHex(caret() - dumpColumn_, DumpLine::hexCell(byte));
    dumpColumn_ = static_cast<std::int16_t>(dumpColumn_ - 2);
    // The text cell goes to the hex cell's end plus dumpColumn, which is the end of the text here.
    appendRun(QString(DumpLine::textCell(byte)), DumpLine::kTextColour);
    ++bytes_;
    return caret();
}

} // namespace qv
