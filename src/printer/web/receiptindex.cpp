/*
 * Keeps receipt facts in memory, sorted by number, and answers lookups, pages and waits from them
 * under one mutex. scan() fills the list from a folder; add() slips in or replaces single entries
 * and wakes those in waitAfter(). The binary searches and lastNumber() rest on that order. Logs
 * are read from disk at each request, without the mutex, and static helpers pick the text and the
 * unknown commands out of their lines.
 */
#include "printer/web/receiptindex.h"

// Qt
#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRegularExpression>

// std
#include <algorithm>
#include <utility>

namespace qv::printer
{
namespace
{

// The facts file of a receipt is small; anything larger is not one of ours.
constexpr qint64 MaxFactsBytes = 64 * 1024;
constexpr qint64 MaxLogBytes = 64 * 1024 * 1024;

// Gives an empty array for a missing, unreadable or oversized file alike, so callers cannot tell
// these from an empty file.
QByteArray readSmall(const QString& path, qint64 max)
{
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || file.size() > max)
        return {};
    return file.read(max);
}

bool byNumber(const ReceiptIndex::Entry& a, const ReceiptIndex::Entry& b)
{
    return a.number < b.number;
}

} // namespace

QByteArray ReceiptIndex::Entry::toJson() const
{
    QJsonObject o;
    o[QStringLiteral("number")] = number;
    o[QStringLiteral("time_ms")] = timeMs;
    o[QStringLiteral("client")] = client;
    o[QStringLiteral("bytes")] = bytes;
    o[QStringLiteral("duration_ms")] = durationMs;
    o[QStringLiteral("width")] = width;
    o[QStringLiteral("height")] = height;
    // The two keys are left out when nothing was compared; fromJson() takes the absence of "match"
    // as None.
    if (compare != Compare::None) {
        o[QStringLiteral("match")] = compare == Compare::Match;
        o[QStringLiteral("dots")] = dots;
    }
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

std::optional<ReceiptIndex::Entry> ReceiptIndex::Entry::fromJson(const QByteArray& json)
{
    const QJsonDocument document = QJsonDocument::fromJson(json);
    if (!document.isObject())
        return std::nullopt;
    const QJsonObject o = document.object();
    Entry e;
    e.number = o.value(QStringLiteral("number")).toInt();
    e.timeMs = o.value(QStringLiteral("time_ms")).toInteger();
    e.client = o.value(QStringLiteral("client")).toString();
    e.bytes = o.value(QStringLiteral("bytes")).toInteger();
    e.durationMs = o.value(QStringLiteral("duration_ms")).toInteger();
    e.width = o.value(QStringLiteral("width")).toInt();
    e.height = o.value(QStringLiteral("height")).toInt();
    if (o.contains(QStringLiteral("match"))) {
        e.compare = o.value(QStringLiteral("match")).toBool() ? Compare::Match : Compare::Differ;
        e.dots = o.value(QStringLiteral("dots")).toInteger();
    }
    // The number is the one fact that must be there: a missing size or time simply reads as 0, but
    // a missing number, which also reads as 0, is refused.
    if (e.number < 1)
        return std::nullopt;
    return e;
}

ReceiptIndex::ReceiptIndex(const QString& folder) : dir_(folder) {}

QString ReceiptIndex::filePath(int number, const QString& suffix) const
{
    return dir_.filePath(QStringLiteral("receipt-%1%2").arg(number, 3, 10, QLatin1Char('0')).arg(suffix));
}

// Takes the facts file only when it names the same number; otherwise the entry is pieced together
// from the files beside it.
ReceiptIndex::Entry ReceiptIndex::readEntry(int number) const
{
    if (auto facts = Entry::fromJson(readSmall(filePath(number, QStringLiteral(".json")), MaxFactsBytes));
        facts && facts->number == number)
        return *facts;
    // Written without the server: what the files themselves tell.
    Entry e;
    e.number = number;
    const QFileInfo png(filePath(number, QStringLiteral(".png")));
    e.timeMs = png.lastModified().toMSecsSinceEpoch();
    const QSize size = QImageReader(png.filePath()).size();
    e.width = size.width();
    e.height = size.height();
    e.bytes = QFileInfo(filePath(number, QStringLiteral(".bin"))).size();
    // Without a difference picture the result stays None, since a match and a receipt never
    // compared look the same here. The dots stay 0, as they are not counted from the picture.
    if (QFileInfo::exists(filePath(number, QStringLiteral(".diff.png"))))
        e.compare = Entry::Compare::Differ;
    return e;
}

void ReceiptIndex::scan()
{
    // The glob below also lets receipt-004.diff.png through; this pattern does not. Digits too
    // large for an int are refused by toInt().
    static const QRegularExpression numbered(QStringLiteral("^receipt-(\\d+)\\.png$"));
    std::vector<Entry> found;
    for (const QString& name : dir_.entryList({QStringLiteral("receipt-*.png")}, QDir::Files)) {
        const auto match = numbered.match(name);
        bool ok = false;
        const int number = match.hasMatch() ? match.captured(1).toInt(&ok) : 0;
        if (ok && number > 0)
            found.push_back(readEntry(number));
    }
    std::sort(found.begin(), found.end(), byNumber);
    // The folder is read before the lock is taken, so readers are not held up by the disk. The new
    // list replaces whatever was held, so scan() belongs before the first add().
    std::lock_guard lock(mutex_);
    entries_ = std::move(found);
}

void ReceiptIndex::add(const Entry& entry)
{
    {
        std::lock_guard lock(mutex_);
        // The first entry not below the new number is either the one to replace or the place that
        // keeps the order: 3 goes before 4 in 1, 2, 4.
        auto at = std::lower_bound(entries_.begin(), entries_.end(), entry, byNumber);
        if (at != entries_.end() && at->number == entry.number)
            *at = entry;
        else
            entries_.insert(at, entry);
    }
    // Waiters may look for different numbers, so all are woken, and only after the lock is
    // released, so that they can take it.
    added_.notify_all();
}

bool ReceiptIndex::waitAfter(int after, std::chrono::milliseconds timeout,
                             const std::atomic<bool>& stop) const
{
    const auto until = std::chrono::steady_clock::now() + timeout;
    std::unique_lock lock(mutex_);
    const auto there = [&] { return !entries_.empty() && entries_.back().number > after; };
    // In slices, so that a server that stops does not wait for the whole timeout.
    while (!there() && !stop && std::chrono::steady_clock::now() < until)
        added_.wait_for(lock, std::min<std::chrono::steady_clock::duration>(
                                  std::chrono::milliseconds(200), until - std::chrono::steady_clock::now()));
    // Asked once more, so that a receipt that came together with the stop or the deadline still
    // counts.
    return there();
}

int ReceiptIndex::count() const
{
    std::lock_guard lock(mutex_);
    return static_cast<int>(entries_.size());
}

int ReceiptIndex::lastNumber() const
{
    std::lock_guard lock(mutex_);
    return entries_.empty() ? 0 : entries_.back().number;
}

std::optional<ReceiptIndex::Entry> ReceiptIndex::find(int number) const
{
    std::lock_guard lock(mutex_);
    Entry key;
    key.number = number;
    const auto at = std::lower_bound(entries_.begin(), entries_.end(), key, byNumber);
    if (at == entries_.end() || at->number != number)
        return std::nullopt;
    return *at;
}

std::vector<ReceiptIndex::Entry> ReceiptIndex::after(int after, int limit) const
{
    std::lock_guard lock(mutex_);
    Entry key;
    key.number = after;
    auto at = std::upper_bound(entries_.begin(), entries_.end(), key, byNumber);
    // A negative limit counts as 0. With 1 to 5 held, after 2 and limit 2, "at" stands on 3, three
    // entries remain, and 3 and 4 are returned.
    const auto n = std::min<std::ptrdiff_t>(std::max(limit, 0), entries_.end() - at);
    return {at, at + n};
}

std::vector<ReceiptIndex::Entry> ReceiptIndex::before(int before, int limit) const
{
    std::lock_guard lock(mutex_);
    Entry key;
    key.number = before;
    auto end =
        before > 0 ? std::lower_bound(entries_.begin(), entries_.end(), key, byNumber) : entries_.end();
    // With 1 to 5 held, before 4 and limit 10, "end" stands on 4 and three entries lie ahead of
    // it; the page is 1, 2, 3 and is then turned round.
    const auto n = std::min<std::ptrdiff_t>(std::max(limit, 0), end - entries_.begin());
    std::vector<Entry> page(end - n, end);
    std::reverse(page.begin(), page.end());
    return page;
}

QStringList ReceiptIndex::log(int number) const
{
    const QString text = QString::fromUtf8(readSmall(filePath(number, QStringLiteral(".log")), MaxLogBytes));
    return text.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

namespace
{

// The text of a TEXT line, which quotes it with \ and " escaped; nullopt for any other line.
std::optional<QString> textOf(const QString& line)
{
    if (!line.startsWith(QLatin1String("TEXT \"")))
        return std::nullopt;
    // The last quote closes the text, so escaped ones inside do not end it. Reading starts at 6,
    // just behind the opening quote: TEXT "a\"b" loses the backslash and gives a"b.
    const qsizetype end = line.lastIndexOf(QLatin1Char('"'));
    QString run;
    for (qsizetype i = 6; i < end; ++i) {
        if (line[i] == QLatin1Char('\\') && i + 1 < end)
            ++i;
        run += line[i];
    }
    return run;
}

} // namespace

QStringList ReceiptIndex::textRuns(const QStringList& log)
{
    QStringList runs;
    for (const QString& line : log)
        if (const auto run = textOf(line))
            runs << *run;
    return runs;
}

QStringList ReceiptIndex::printedLines(const QStringList& log)
{
    QStringList lines;
    QString current;
    for (const QString& line : log) {
        // Only the exact line LF ends a paper line. Other commands between runs are passed over,
        // and a feed with no text before it adds no empty line.
        if (const auto run = textOf(line))
            current += *run;
        else if (line == QLatin1String("LF") && !current.isEmpty())
            lines << std::exchange(current, QString());
    }
    // Text that no feed followed still counts as a line.
    if (!current.isEmpty())
        lines << current;
    return lines;
}

QStringList ReceiptIndex::unknownCommands(const QStringList& log)
{
    QStringList unknown;
    for (const QString& line : log)
        if (line.startsWith(QLatin1String("unknown ")))
            unknown << line.mid(8);
    return unknown;
}

} // namespace qv::printer
