#pragma once

// printer
#include "printer/paper/receipt.h"
#include "printer/web/eventhub.h"
#include "printer/web/receiptindex.h"

// Qt
#include <QElapsedTimer>
#include <QJsonObject>
#include <QObject>
#include <QTimer>

// std
#include <mutex>
#include <optional>

namespace qv::printer
{

class PrinterHost;

// One printer as the web server shows it. Lives on the printer's (Qt) thread and follows its host: each
// receipt written into the out folder gets its raw bytes (receipt-NNN.bin) and facts (receipt-NNN.json)
// beside it and enters the index; receipts, changes of state and the receipt in progress become events.
// What the server's threads read of it (state(), the index) is safe from any thread; what changes the
// printer (the set/clear/feed/job methods) is called on its thread only: the server hands them over.
class WebPrinter : public QObject
{
    Q_OBJECT
public:
    // The most log lines one progress event carries, and the most progress events a second.
    static constexpr int MaxProgressLines = 200;
    static constexpr int ProgressIntervalMs = 100;

    WebPrinter(const QString& name, const QString& line, const QString& folder, PrinterHost& host,
               EventHub& events, bool compared);

    [[nodiscard]] QString name() const { return name_; }
    [[nodiscard]] const ReceiptIndex& index() const { return index_; }
    // The resolution of its paper, as its model prints (the PDFs' page size follows it).
    [[nodiscard]] double dotsPerMm() const { return dotsPerMm_; }
    // {name, line, status: [words], faults: [words], receipts, bytes, connections, held}.
    [[nodiscard]] QJsonObject state() const;
    // A receipt as the API gives it, with its text, unknown commands and the URLs of its files; its log is
    // read from the folder unless given.
    [[nodiscard]] QJsonObject receiptJson(const ReceiptIndex::Entry& entry,
                                          const std::optional<QStringList>& log = std::nullopt) const;

    // Receipt `number` was written into the out folder (its picture and log are there); `verdict` is what
    // the golden comparison told of it (empty when it matched).
    void written(int number, const Receipt& receipt, const QString& verdict = QString());

    // The printer's own thread only. The paper of the receipt in progress as PNG.
    [[nodiscard]] QByteArray paperInProgress() const;
    // Sets and clears the faults named (as --fault names them); false with
    // `error` set for a word that names none, before anything changed.
    bool changeFaults(const QStringList& set, const QStringList& clear, QString* error);
    void feed();
    // Prints `bytes` as a job that came over the line; returns the numbers of the receipts it made.
    std::vector<int> printJob(const QByteArray& bytes);

private:
    // Publishes the state when a reader would act on it, or when only the counters of bytes and
    // connections moved and the last state event is ProgressIntervalMs old (a fast job does not send one
    // for every slice, nor a burst of clients one for every connection).
    void updateState();
    void progress(const QStringList& lines);

    QString name_;
    QString line_;
    PrinterHost& host_;
    EventHub& events_;
    ReceiptIndex index_;
    bool compared_;
    double dotsPerMm_;
    std::vector<int> made_; // the receipts written since printJob began
    QElapsedTimer sinceProgress_;
    QElapsedTimer sinceState_;
    QTimer bytesLater_; // the last counts of a job or a burst, once they have stopped moving
    qint64 publishedBytes_ = -1;
    qint64 publishedConnections_ = -1;
    QStringList progressLines_;

    mutable std::mutex mutex_;
    QJsonObject state_;
};

} // namespace qv::printer
