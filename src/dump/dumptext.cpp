#include "dump/dumptext.h"

// platform
#include "platform/pane/linebreaks.h"

// dump
#include "dump/dumpline.h"

// std
#include <algorithm>
#include <cstring>
#include <new>

// system
#include <sys/mman.h>
#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace qv
{
namespace
{

constexpr qint64 kChunk = qint64(1) << 20;
constexpr int kStride = DumpLine::kStride;
constexpr int kWidth = DumpLine::kWidth;
constexpr int kBytesPerLine = 16;
// The line numbers a run can show: eight digits.
constexpr qint64 kLastRunLine = 99'999'999;
// Content this large, once dropped, is worth handing its memory back to the system.
constexpr qint64 kLargeContent = qint64(1) << 20;
constexpr char kHexDigits[] = "0123456789ABCDEF";

// The characters from a position to the next line end on the grid of dump lines (0 when on it): the
// byte-by-byte algorithm begins a line wherever the caret stands there, however full the line before.
qint64 toGrid(qint64 position)
{
    return (kWidth - position % kStride + kStride) % kStride;
}

// changeLook leaves colour or underline as they are.
constexpr int kNoColourChange = -2;
constexpr int kNoUnderlineChange = -1;

} // namespace

// A dump run (run == true) or a text segment.
struct DumpText::Segment {
    qint64 start = 0;        // pane position of the first character
    qint64 breaksBefore = 0; // line ends before it
    qint64 length = 0;
    bool run = false;

    // Dump run: bytes [first, first + count) of the store, line numbers from firstLine, lead: the run
    // begins with the CR LF that ends the line before it.
    qint64 first = 0;
    qint64 count = 0;
    qint64 firstLine = 1;
    bool lead = false;

    // Text segment: characters, their looks, the offsets of its CRs, and the cells of its widest, first and
    // last lines.
    QString text;
    std::vector<Look> looks;
    std::vector<qint64> breaks;
    qint64 widest = 0;
    qint64 firstCells = 0;
    qint64 lastCells = 0;
    bool wide = false; // holds a character of two cells

    [[nodiscard]] qint64 lines() const { return (count + kBytesPerLine - 1) / kBytesPerLine; }
    [[nodiscard]] int fill(qint64 line) const
    {
        return line < lines() - 1 ? kBytesPerLine : static_cast<int>(count - kBytesPerLine * (lines() - 1));
    }
    // Offset of the first character of a run's line (after its CR LF).
    [[nodiscard]] qint64 lineOffset(qint64 line) const { return (lead ? 2 : 0) + kStride * line; }
    // The run's line that holds an offset (its CR LF counted with it) and the column there (-2, -1 for the
    // CR LF).
    [[nodiscard]] qint64 lineAt(qint64 offset) const
    {
        return std::min((offset - (lead ? 2 : 0) + 2) / kStride, lines() - 1);
    }
    [[nodiscard]] qint64 breakCount() const
    {
        return run ? (lead ? 1 : 0) + lines() - 1 : static_cast<qint64>(breaks.size());
    }
    void measureRun()
    {
        const int f = fill(lines() - 1);
        length = lineOffset(lines() - 1) + (f == kBytesPerLine ? kWidth : DumpLine::kTextColumn + f);
    }
    void indexText()
    {
        length = text.size();
        breaks.clear();
        widest = 0;
        wide = false;
        qint64 cells = 0;
        for (qsizetype i = 0; i < text.size(); ++i) {
            const QChar c = text.at(i);
            if (c == QLatin1Char('\r')) {
                if (breaks.empty())
                    firstCells = cells;
                breaks.push_back(i);
                widest = std::max(widest, cells);
                cells = 0;
                ++i; // the LF of the line end
                continue;
            }
            const int n = DumpText::cellsOf(c);
            wide = wide || n == 2;
            cells += n;
        }
        if (breaks.empty())
            firstCells = cells;
        lastCells = cells;
        widest = std::max(widest, cells);
    }
    void append(const Segment& other)
    {
        const qint64 joined = lastCells + other.firstCells;
        if (breaks.empty())
            firstCells = other.breaks.empty() ? joined : firstCells + other.firstCells;
        lastCells = other.breaks.empty() ? joined : other.lastCells;
        for (const qint64 b : other.breaks)
            breaks.push_back(b + length);
        text.append(other.text);
        looks.insert(looks.end(), other.looks.begin(), other.looks.end());
        widest = std::max({widest, other.widest, joined});
        wide = wide || other.wide;
        length = text.size();
    }
};

namespace
{

DumpText::Segment textSegment(QString text, DumpText::Look look)
{
    DumpText::Segment s;
    s.looks.assign(static_cast<std::size_t>(text.size()), look);
    s.text = std::move(text);
    s.indexText();
    return s;
}

DumpText::Look runLook(int column)
{
    if (column < 10)
        return {static_cast<int>(DumpLine::consoleRgb(DumpLine::kNumberColour)), false};
    if (column < DumpLine::kTextColumn)
        return {static_cast<int>(DumpLine::consoleRgb(DumpLine::kHexColour)), false};
    return {static_cast<int>(DumpLine::consoleRgb(DumpLine::kTextColour)), false};
}

} // namespace

DumpText::DumpText() = default;

DumpText::~DumpText()
{
    if (releaser_.joinable())
        releaser_.join();
}

std::uint8_t DumpText::storedByte(qint64 index) const
{
    return chunks_[static_cast<std::size_t>(index / kChunk)][static_cast<std::size_t>(index % kChunk)];
}

void DumpText::ChunkRelease::operator()(std::uint8_t* chunk) const
{
    ::munmap(chunk, static_cast<std::size_t>(kChunk));
}

void DumpText::storeByte(std::uint8_t byte)
{
    storeBytes(QByteArrayView(reinterpret_cast<const char*>(&byte), 1));
}

void DumpText::storeBytes(QByteArrayView bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        if (stored_ % kChunk == 0) {
            void* chunk = ::mmap(nullptr, static_cast<std::size_t>(kChunk), PROT_READ | PROT_WRITE,
                                 MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
            if (chunk == MAP_FAILED)
                throw std::bad_alloc();
            chunks_.emplace_back(static_cast<std::uint8_t*>(chunk));
        }
        const qint64 at = stored_ % kChunk;
        const qsizetype n = static_cast<qsizetype>(std::min<qint64>(kChunk - at, bytes.size() - done));
        std::memcpy(chunks_.back().get() + at, bytes.data() + done, static_cast<std::size_t>(n));
        stored_ += n;
        done += n;
    }
}

QChar DumpText::runChar(const Segment& s, qint64 offset) const
{
    const qint64 line = s.lineAt(offset);
    const int col = static_cast<int>(offset - s.lineOffset(line));
    if (col < 0)
        return col == -2 ? QLatin1Char('\r') : QLatin1Char('\n');
    if (col < DumpLine::kNumberWidth) {
        qint64 number = s.firstLine + line;
        for (int i = DumpLine::kNumberWidth - 1; i > col; --i)
            number /= 10;
        return QLatin1Char(static_cast<char>('0' + number % 10));
    }
    if (col < 10 || col == DumpLine::kTextColumn - 1)
        return QLatin1Char(' ');
    const qint64 base = s.first + kBytesPerLine * line;
    if (col < DumpLine::kTextColumn) {
        const int c = col - 10;
        const int cell = c / 3;
        if (c % 3 == 2 || cell >= s.fill(line))
            return QLatin1Char(' ');
        const std::uint8_t b = storedByte(base + cell);
        return QLatin1Char(kHexDigits[c % 3 == 0 ? b >> 4 : b & 15]);
    }
    return DumpLine::textCell(storedByte(base + col - DumpLine::kTextColumn));
}

DumpText::Look DumpText::runLookAt(const Segment& s, qint64 offset)
{
    const qint64 line = s.lineAt(offset);
    return runLook(static_cast<int>(offset - s.lineOffset(line)));
}

qint64 DumpText::normalised(qint64 position) const
{
    position = std::clamp<qint64>(position, 0, length_);
    if (position > 0 && position < length_ && at(position) == QLatin1Char('\n') &&
        at(position - 1) == QLatin1Char('\r'))
        return position - 1;
    return position;
}

std::size_t DumpText::segmentAt(qint64 position) const
{
    if (segments_.empty())
        return 0;
    const auto it = std::upper_bound(segments_.begin(), segments_.end(), position,
                                     [](qint64 p, const Segment& s) { return p < s.start; });
    return static_cast<std::size_t>(std::max<std::ptrdiff_t>(it - segments_.begin() - 1, 0));
}

void DumpText::renumber(std::size_t from)
{
    for (std::size_t k = from; k < segments_.size(); ++k) {
        if (k == 0) {
            segments_[k].start = 0;
            segments_[k].breaksBefore = 0;
            continue;
        }
        const Segment& before = segments_[k - 1];
        segments_[k].start = before.start + before.length;
        segments_[k].breaksBefore = before.breaksBefore + before.breakCount();
    }
}

std::size_t DumpText::materialiseLine(std::size_t index, qint64 line)
{
    const Segment s = segments_[index];
    const bool withLead = line > 0 || s.lead;
    const qint64 from = s.lineOffset(line) - (withLead ? 2 : 0);
    const qint64 to = line == s.lines() - 1 ? s.length : s.lineOffset(line) + kWidth;
    Segment text;
    text.text.reserve(to - from);
    text.looks.reserve(static_cast<std::size_t>(to - from));
    for (qint64 x = from; x < to; ++x) {
        text.text.append(runChar(s, x));
        text.looks.push_back(runLookAt(s, x));
    }
    text.indexText();

    std::vector<Segment> pieces;
    if (line > 0) {
        Segment before = s;
        before.count = kBytesPerLine * line;
        before.measureRun();
        pieces.push_back(std::move(before));
    }
    pieces.push_back(std::move(text));
    if (line < s.lines() - 1) {
        Segment after = s;
        after.first = s.first + kBytesPerLine * (line + 1);
        after.count = s.count - kBytesPerLine * (line + 1);
        after.firstLine = s.firstLine + line + 1;
        after.lead = true;
        after.measureRun();
        pieces.push_back(std::move(after));
    }
    const std::size_t textIndex = index + (line > 0 ? 1 : 0);
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(index));
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(index),
                     std::make_move_iterator(pieces.begin()), std::make_move_iterator(pieces.end()));
    renumber(index);
    return textIndex;
}

std::size_t DumpText::splitAt(qint64 position)
{
    if (position >= length_)
        return segments_.size();
    std::size_t i = segmentAt(position);
    if (segments_[i].start == position)
        return i;
    if (segments_[i].run) {
        i = materialiseLine(i, segments_[i].lineAt(position - segments_[i].start));
        if (segments_[i].start == position)
            return i;
    }
    Segment& s = segments_[i];
    const qsizetype offset = position - s.start;
    Segment tail;
    tail.text = s.text.mid(offset);
    tail.looks.assign(s.looks.begin() + offset, s.looks.end());
    tail.indexText();
    s.text.truncate(offset);
    s.looks.resize(static_cast<std::size_t>(offset));
    s.indexText();
    segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i + 1), std::move(tail));
    renumber(i);
    return i + 1;
}

void DumpText::mergeAround(std::size_t index)
{
    const std::size_t from = index > 0 ? index - 1 : 0;
    const std::size_t to = std::min(index + 2, segments_.size());
    for (std::size_t k = to; k-- > from + 1;) {
        if (k < segments_.size() && !segments_[k].run && !segments_[k - 1].run) {
            segments_[k - 1].append(segments_[k]);
            segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(k));
        }
    }
    renumber(from);
}

void DumpText::replace(qint64 from, qint64 to, const QString& text, Look look)
{
    const std::size_t j0 = splitAt(to);
    Q_UNUSED(j0);
    const std::size_t i = splitAt(from);
    std::size_t j = i;
    while (j < segments_.size() && segments_[j].start < to)
        ++j;
    segments_.erase(segments_.begin() + static_cast<std::ptrdiff_t>(i),
                    segments_.begin() + static_cast<std::ptrdiff_t>(j));
    if (!text.isEmpty())
        segments_.insert(segments_.begin() + static_cast<std::ptrdiff_t>(i), textSegment(text, look));
    length_ += text.size() - (to - from);
    renumber(i > 0 ? i - 1 : 0);
    mergeAround(i);
}

bool DumpText::runAltered(const Segment& s, qint64 from, qint64 to, int colour, int underline)
{
    if (underline == 1)
        return true;
    if (colour == kNoColourChange)
        return false;
    // A stretch longer than two lines holds all three colours of a run.
    if (to - from > 2 * kStride)
        return true;
    for (qint64 x = from; x < to; ++x) {
        if (runLookAt(s, x).colour != colour)
            return true;
    }
    return false;
}

void DumpText::changeLook(qint64 from, qint64 to, int colour, int underline)
{
    if (from >= to)
        return;
    const std::size_t first = segmentAt(from);
    std::size_t k = first;
    while (k < segments_.size() && segments_[k].start < to) {
        Segment& s = segments_[k];
        const qint64 a = std::max(from, s.start) - s.start;
        const qint64 b = std::min(to, s.start + s.length) - s.start;
        if (s.run) {
            if (runAltered(s, a, b, colour, underline))
                k = materialiseLine(k, s.lineAt(a));
            else
                ++k;
            continue;
        }
        for (qint64 x = a; x < b; ++x) {
            Look& look = s.looks[static_cast<std::size_t>(x)];
            if (colour != kNoColourChange)
                look.colour = colour;
            if (underline != kNoUnderlineChange)
                look.underline = underline == 1;
        }
        ++k;
    }
    const std::size_t last = std::min(k, segments_.size() - 1);
    for (std::size_t m = last + 1; m-- > first;)
        mergeAround(m);
}

void DumpText::clearAll()
{
    // The received bytes go back with their chunks; large text goes through the allocator.
    qint64 textChars = 0;
    for (const Segment& s : segments_)
        textChars += s.run ? 0 : s.length;
    const bool large = textChars > kLargeContent;
    segments_.clear();
    segments_.shrink_to_fit();
    if (releaser_.joinable())
        releaser_.join();
    if (!chunks_.empty())
        releaser_ = std::thread([chunks = std::move(chunks_)]() mutable { chunks.clear(); });
    chunks_ = Chunks();
    stored_ = 0;
    length_ = 0;
    start_ = 0;
    end_ = 0;
#ifdef __GLIBC__
    // The allocator keeps freed pages for itself; after a large dump give them back to the system.
    if (large)
        malloc_trim(0);
#else
    Q_UNUSED(large);
#endif
}

QString DumpText::text() const
{
    QString out;
    read(0, length_, &out, nullptr);
    return out;
}

void DumpText::setText(const QString& text)
{
    clearAll();
    const QString content = LineBreaks::toCrLf(text);
    if (!content.isEmpty())
        segments_.push_back(textSegment(content, insertion_));
    length_ = content.size();
}

void DumpText::setSelStart(qint64 position)
{
    start_ = end_ = normalised(position);
}

void DumpText::setSelLength(qint64 length)
{
    end_ = length > 0 ? normalised(length >= length_ - start_ ? length_ : start_ + length) : start_;
}

void DumpText::select(qint64 anchor, qint64 position)
{
    anchor = normalised(anchor);
    position = normalised(position);
    start_ = std::min(anchor, position);
    end_ = std::max(anchor, position);
}

QString DumpText::selText() const
{
    QString out;
    read(start_, end_, &out, nullptr);
    return out;
}

void DumpText::setSelText(const QString& text)
{
    typeText(text, insertion_);
}

void DumpText::typeText(const QString& text, Look look)
{
    const QString content = LineBreaks::toCrLf(text);
    replace(start_, end_, content, look);
    start_ = end_ = start_ + content.size();
}

DumpText::Look DumpText::selLook() const
{
    return start_ < end_ ? lookAt(start_) : insertion_;
}

void DumpText::setSelColor(unsigned rgb)
{
    const int colour = static_cast<int>(rgb & 0xFFFFFFu);
    if (start_ < end_)
        changeLook(start_, end_, colour, kNoUnderlineChange);
    else
        insertion_.colour = colour;
}

void DumpText::setSelUnderline(bool underline)
{
    if (start_ < end_)
        changeLook(start_, end_, kNoColourChange, underline ? 1 : 0);
    else
        insertion_.underline = underline;
}

qint64 DumpText::findQualifying(qint64 from, bool forward, const QString& set, bool negate,
                                bool wantQualifying) const
{
    // Forward: the first position at or after from whose character qualifies == wantQualifying, or the
    // end. Backward: the position after the first such character before from, or 0.
    const auto fits = [&](qint64 p) { return (set.contains(at(p)) != negate) == wantQualifying; };
    qint64 p = std::clamp<qint64>(from, 0, length_);
    if (forward) {
        while (p < length_ && !fits(p))
            ++p;
        return p;
    }
    while (p > 0 && !fits(p - 1))
        --p;
    return p;
}

void DumpText::moveToSet(const QString& set, bool forward, bool negate)
{
    setSelStart(findQualifying(start_, forward, set, negate, true));
}

void DumpText::selectRun(const QString& set, bool forward, bool negate)
{
    const qint64 caret = start_;
    select(caret, findQualifying(caret, forward, set, negate, false));
}

qsizetype DumpText::writeRunLine(const Segment& s, qint64 line, QChar* out) const
{
    QChar* p = out;
    if (line > 0 || s.lead) {
        *p++ = QLatin1Char('\r');
        *p++ = QLatin1Char('\n');
    }
    qint64 number = s.firstLine + line;
    for (int i = DumpLine::kNumberWidth - 1; i >= 0; --i) {
        p[i] = QLatin1Char(static_cast<char>('0' + number % 10));
        number /= 10;
    }
    p += DumpLine::kNumberWidth;
    *p++ = QLatin1Char(' ');
    *p++ = QLatin1Char(' ');
    const int n = s.fill(line);
    const qint64 base = s.first + kBytesPerLine * line;
    for (int cell = 0; cell < kBytesPerLine; ++cell) {
        if (cell < n) {
            const std::uint8_t b = storedByte(base + cell);
            *p++ = QLatin1Char(kHexDigits[b >> 4]);
            *p++ = QLatin1Char(kHexDigits[b & 15]);
        } else {
            *p++ = QLatin1Char(' ');
            *p++ = QLatin1Char(' ');
        }
        *p++ = QLatin1Char(' ');
    }
    *p++ = QLatin1Char(' ');
    for (int cell = 0; cell < n; ++cell)
        *p++ = DumpLine::textCell(storedByte(base + cell));
    return p - out;
}

void DumpText::forEachPiece(const std::function<void(QStringView, Look, bool ascii)>& sink, bool byLook) const
{
    QString buffer;
    for (const Segment& s : segments_) {
        if (!s.run) {
            qsizetype i = 0;
            while (i < s.text.size()) {
                qsizetype j = i + 1;
                if (byLook) {
                    while (j < s.text.size() && s.looks[static_cast<std::size_t>(j)] == s.looks[i])
                        ++j;
                } else {
                    j = s.text.size();
                }
                sink(QStringView(s.text).mid(i, j - i), s.looks[static_cast<std::size_t>(i)], false);
                i = j;
            }
            continue;
        }
        // A run goes out line by line in its three looks, or in blocks of lines.
        constexpr qint64 kBlockLines = 1024;
        buffer.resize(kStride * kBlockLines);
        qsizetype used = 0;
        for (qint64 line = 0; line < s.lines(); ++line) {
            const qsizetype size = writeRunLine(s, line, buffer.data() + used);
            if (byLook) {
                const qsizetype number = size - (DumpLine::kTextColumn + s.fill(line)) + 10;
                const QStringView all(buffer.data(), size);
                sink(all.first(number), runLook(0), true);
                sink(all.mid(number, DumpLine::kBlanks), runLook(10), true);
                sink(all.mid(number + DumpLine::kBlanks), runLook(DumpLine::kTextColumn), true);
                continue;
            }
            used += size;
            if (used > kStride * (kBlockLines - 1) || line == s.lines() - 1) {
                sink(QStringView(buffer.data(), used), runLook(0), true);
                used = 0;
            }
        }
    }
}

std::vector<int> DumpText::colours() const
{
    std::vector<int> out;
    const auto note = [&out](int colour) {
        if (colour >= 0 && std::find(out.begin(), out.end(), colour) == out.end())
            out.push_back(colour);
    };
    for (const Segment& s : segments_) {
        if (s.run) {
            note(runLook(0).colour);
            note(runLook(10).colour);
            note(runLook(DumpLine::kTextColumn).colour);
            continue;
        }
        for (const Look& look : s.looks)
            note(look.colour);
    }
    return out;
}

void DumpText::setRuns(const QList<rtf::Run>& runs)
{
    clearAll();
    Segment s;
    for (const rtf::Run& run : runs) {
        const QString text = LineBreaks::toCrLf(run.text);
        s.text.append(text);
        s.looks.insert(s.looks.end(), static_cast<std::size_t>(text.size()), Look{run.colour, run.underline});
    }
    s.indexText();
    length_ = s.length;
    if (length_ > 0)
        segments_.push_back(std::move(s));
}

QChar DumpText::at(qint64 position) const
{
    if (position < 0 || position >= length_)
        return QChar();
    const Segment& s = segments_[segmentAt(position)];
    const qint64 offset = position - s.start;
    return s.run ? runChar(s, offset) : s.text.at(offset);
}

DumpText::Look DumpText::lookAt(qint64 position) const
{
    if (position < 0 || position >= length_)
        return insertion_;
    const Segment& s = segments_[segmentAt(position)];
    const qint64 offset = position - s.start;
    return s.run ? runLookAt(s, offset) : s.looks[static_cast<std::size_t>(offset)];
}

void DumpText::read(qint64 from, qint64 to, QString* chars, std::vector<Look>* looks) const
{
    from = std::clamp<qint64>(from, 0, length_);
    to = std::clamp<qint64>(to, from, length_);
    if (chars)
        chars->reserve(chars->size() + (to - from));
    for (std::size_t k = segmentAt(from); k < segments_.size() && segments_[k].start < to; ++k) {
        const Segment& s = segments_[k];
        const qint64 a = std::max(from, s.start) - s.start;
        const qint64 b = std::min(to, s.start + s.length) - s.start;
        if (!s.run) {
            if (chars)
                chars->append(QStringView(s.text).mid(a, b - a));
            if (looks)
                looks->insert(looks->end(), s.looks.begin() + a, s.looks.begin() + b);
            continue;
        }
        for (qint64 x = a; x < b; ++x) {
            if (chars)
                chars->append(runChar(s, x));
            if (looks)
                looks->push_back(runLookAt(s, x));
        }
    }
}

qint64 DumpText::lineCount() const
{
    if (segments_.empty())
        return 1;
    const Segment& last = segments_.back();
    return last.breaksBefore + last.breakCount() + 1;
}

qint64 DumpText::lineStart(qint64 line) const
{
    if (line <= 0 || segments_.empty())
        return 0;
    if (line >= lineCount())
        return lineStart(lineCount() - 1);
    // The segment that holds line end number `line` (counted from 1).
    const auto it = std::partition_point(segments_.begin(), segments_.end(),
                                         [line](const Segment& s) { return s.breaksBefore < line; });
    const Segment& s = *(it - 1);
    const qint64 r = line - s.breaksBefore - 1;
    const qint64 cr = s.run ? s.lineOffset(r + (s.lead ? 0 : 1)) - 2 : s.breaks[static_cast<std::size_t>(r)];
    return s.start + cr + 2;
}

qint64 DumpText::lineEnd(qint64 line) const
{
    return line + 1 < lineCount() ? lineStart(line + 1) - 2 : length_;
}

qint64 DumpText::lineOf(qint64 position) const
{
    if (segments_.empty())
        return 0;
    position = std::clamp<qint64>(position, 0, length_);
    const Segment& s = segments_[segmentAt(position)];
    const qint64 offset = position - s.start;
    qint64 before = 0;
    if (s.run) {
        // Line ends of the run whose CR stands before offset.
        const qint64 x = offset - (s.lead ? 2 : 0) + 2;
        const qint64 ceiling = (x + kStride - 1) / kStride;
        before = std::clamp<qint64>(ceiling - 1 + (s.lead ? 1 : 0), 0, s.breakCount());
    } else {
        before = std::lower_bound(s.breaks.begin(), s.breaks.end(), offset) - s.breaks.begin();
    }
    return s.breaksBefore + before;
}

qint64 DumpText::widestCells() const
{
    qint64 widest = 0;
    for (const Segment& s : segments_)
        widest = std::max(widest, s.run ? qint64(kWidth) : s.widest);
    return widest;
}

bool DumpText::hasWide() const
{
    return std::any_of(segments_.begin(), segments_.end(), [](const Segment& s) { return s.wide; });
}

int DumpText::cellsOf(QChar c)
{
    // The East Asian wide and full-width blocks of the Basic Multilingual Plane. A character beyond it is
    // a surrogate pair, two cells already; the few of those that are narrow only leave room to spare.
    const char16_t u = c.unicode();
    const bool wide =
        (u >= 0x1100 && u <= 0x115F) || (u >= 0x2E80 && u <= 0x303E) || (u >= 0x3041 && u <= 0x33FF) ||
        (u >= 0x3400 && u <= 0x4DBF) || (u >= 0x4E00 && u <= 0x9FFF) || (u >= 0xA000 && u <= 0xA4CF) ||
        (u >= 0xA960 && u <= 0xA97F) || (u >= 0xAC00 && u <= 0xD7A3) || (u >= 0xF900 && u <= 0xFAFF) ||
        (u >= 0xFE30 && u <= 0xFE4F) || (u >= 0xFF00 && u <= 0xFF60) || (u >= 0xFFE0 && u <= 0xFFE6);
    return wide ? 2 : 1;
}

qint64 DumpText::previousPosition(qint64 position) const
{
    position = characterStart(position);
    if (position <= 0)
        return 0;
    const QChar c = at(position - 1);
    if (position > 1 && ((c == QLatin1Char('\n') && at(position - 2) == QLatin1Char('\r')) ||
                         (c.isLowSurrogate() && at(position - 2).isHighSurrogate())))
        return position - 2;
    return position - 1;
}

qint64 DumpText::nextPosition(qint64 position) const
{
    position = characterStart(position);
    if (position >= length_)
        return length_;
    const QChar c = at(position);
    if (position + 1 < length_ && ((c == QLatin1Char('\r') && at(position + 1) == QLatin1Char('\n')) ||
                                   (c.isHighSurrogate() && at(position + 1).isLowSurrogate())))
        return position + 2;
    return position + 1;
}

qint64 DumpText::characterStart(qint64 position) const
{
    position = normalised(position);
    if (position > 0 && position < length_ && at(position).isLowSurrogate() &&
        at(position - 1).isHighSurrogate())
        return position - 1;
    return position;
}

bool DumpText::takesByte(std::int16_t dumpColumn) const
{
    if (start_ != length_ || end_ != length_ || insertion_.underline)
        return false;
    const qint64 p = length_;
    if (p == 0)
        return true;
    if ((p + 2) % kStride == 0)
        return (p + 2) / kStride + 1 <= kLastRunLine;
    const Segment& s = segments_.back();
    if (!s.run || s.first + s.count != stored_)
        return false;
    const int f = s.fill(s.lines() - 1);
    return f < kBytesPerLine && dumpColumn == DumpLine::kBlanks - 2 * f;
}

qint64 DumpText::takeByte(std::uint8_t byte, std::int16_t& dumpColumn)
{
    Q_ASSERT(takesByte(dumpColumn));
    const qint64 p = length_;
    if (p == 0 || (p + 2) % kStride == 0) {
        const qint64 number = p == 0 ? 1 : (p + 2) / kStride + 1;
        Segment* last = segments_.empty() ? nullptr : &segments_.back();
        if (last && last->run && last->fill(last->lines() - 1) == kBytesPerLine &&
            last->firstLine + last->lines() == number && last->first + last->count == stored_) {
            ++last->count;
        } else {
            Segment s;
            s.run = true;
            s.first = stored_;
            s.count = 1;
            s.firstLine = number;
            s.lead = p != 0;
            s.start = p;
            s.breaksBefore = last ? last->breaksBefore + last->breakCount() : 0;
            segments_.push_back(std::move(s));
        }
        dumpColumn = static_cast<std::int16_t>(DumpLine::kBlanks - 2);
    } else {
        ++segments_.back().count;
        dumpColumn = static_cast<std::int16_t>(dumpColumn - 2);
    }
    storeByte(byte);
    Segment& s = segments_.back();
    s.measureRun();
    length_ = s.start + s.length;
    start_ = end_ = length_;
    insertion_.colour = static_cast<int>(DumpLine::consoleRgb(DumpLine::kHexColour));
    return length_;
}

qint64 DumpText::takeableBytes(std::int16_t dumpColumn) const
{
    if (!takesByte(dumpColumn))
        return 0;
    // The bytes the line at the end still takes (none when the next byte begins a line), then whole lines
    // while takeByte lays them out: only a line that ends on the grid has its successor laid out, and only
    // up to the last line number.
    qint64 room = 0;
    qint64 lineEnd = length_;
    if (length_ != 0 && (length_ + 2) % kStride != 0) {
        const Segment& s = segments_.back();
        room = std::min<qint64>(kBytesPerLine - s.fill(s.lines() - 1), toGrid(length_));
        lineEnd = length_ + room;
        if ((lineEnd + 2) % kStride != 0)
            return room;
    }
    const qint64 next = lineEnd == 0 ? 1 : (lineEnd + 2) / kStride + 1;
    return room + std::max<qint64>(0, kLastRunLine - next + 1) * kBytesPerLine;
}

qint64 DumpText::takeBytes(QByteArrayView bytes, std::int16_t& dumpColumn)
{
    Q_ASSERT(bytes.size() <= takeableBytes(dumpColumn));
    qsizetype done = 0;
    while (done < bytes.size()) {
        // The line's first byte (or the next of a line begun) goes as takeByte lays it out; the rest of
        // the line's bytes follow it into the same run.
        (void)takeByte(static_cast<std::uint8_t>(bytes[done++]), dumpColumn);
        Segment& s = segments_.back();
        const qsizetype n = static_cast<qsizetype>(
            std::min<qint64>({kBytesPerLine - s.fill(s.lines() - 1), toGrid(length_), bytes.size() - done}));
        if (n == 0)
            continue;
        storeBytes(bytes.sliced(done, n));
        s.count += n;
        s.measureRun();
        done += n;
        dumpColumn = static_cast<std::int16_t>(dumpColumn - 2 * n);
        length_ = s.start + s.length;
        start_ = end_ = length_;
    }
    return length_;
}

} // namespace qv
