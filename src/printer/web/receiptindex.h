#pragma once

// Qt
#include <QDir>
#include <QString>
#include <QStringList>

// std
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <vector>

namespace qv::printer
{

// What the server knows of a printer's receipts: one small entry for each receipt-NNN.png of its out folder,
// never the pictures or logs themselves (those are read from the folder when asked for), so that a history
// of ten thousand receipts costs little memory. A restart finds the receipts already there: each one's facts
// come from receipt-NNN.json when the printer wrote one beside it, otherwise from the picture's header and
// the files' own sizes and times. Read and added to from any thread.
class ReceiptIndex
{
public:
    // A receipt's facts, as the API gives them.
    struct Entry {
        int number = 0;
        qint64 timeMs = 0; // when it ended, milliseconds since the epoch (UTC)
        QString client;
        qint64 bytes = 0;
        qint64 durationMs = 0;
        int width = 0;
        int height = 0;
        // Against its golden receipt: not compared, matched, or differing in `dots` dots.
        enum class Compare : quint8 { None, Match, Differ } compare = Compare::None;
        qint64 dots = 0;

        [[nodiscard]] QByteArray toJson() const;
        [[nodiscard]] static std::optional<Entry> fromJson(const QByteArray& json);
    };

    explicit ReceiptIndex(const QString& folder);
    ReceiptIndex(const ReceiptIndex&) = delete;
    ReceiptIndex& operator=(const ReceiptIndex&) = delete;

    // Reads the folder: every receipt-NNN.png in it becomes an entry.
    void scan();
    // A receipt just written; replaces an entry of the same number.
    void add(const Entry& entry);

    [[nodiscard]] QString folder() const { return dir_.path(); }
    [[nodiscard]] QString filePath(int number, const QString& suffix) const;
    [[nodiscard]] int count() const;
    [[nodiscard]] int lastNumber() const;
    [[nodiscard]] std::optional<Entry> find(int number) const;
    // At most `limit` entries numbered above `after`, oldest first.
    [[nodiscard]] std::vector<Entry> after(int after, int limit) const;
    // At most `limit` entries numbered below `before` (all when 0), newest first: a page of the history.
    [[nodiscard]] std::vector<Entry> before(int before, int limit) const;

    // Waits until a receipt numbered above `after` is there, at most `timeout`, or until `stop` is set; true
    // when there is one.
    [[nodiscard]] bool waitAfter(int after, std::chrono::milliseconds timeout,
                                 const std::atomic<bool>& stop) const;

    // The printed text of a receipt's log, one run a line of TEXT; the same as the lines of the paper (the
    // runs between two line feeds, whatever code pages they came in); and its unknown commands.
    [[nodiscard]] static QStringList textRuns(const QStringList& log);
    [[nodiscard]] static QStringList printedLines(const QStringList& log);
    [[nodiscard]] static QStringList unknownCommands(const QStringList& log);
    // The log of receipt `number`, one command a line (empty when there is none).
    [[nodiscard]] QStringList log(int number) const;

private:
    [[nodiscard]] Entry readEntry(int number) const;

    QDir dir_;
    mutable std::mutex mutex_;
    mutable std::condition_variable added_;
    std::vector<Entry> entries_; // by number, ascending
};

} // namespace qv::printer
