#include "printer/station/station.h"

// printer
#include "printer/lines/fifoline.h"
#include "printer/lines/fileline.h"
#include "printer/lines/ptyline.h"
#include "printer/lines/tcpline.h"
#include "printer/station/goldenfolder.h"
#include "printer/station/printerhost.h"
#include "printer/station/receiptwriter.h"
#include "printer/station/stderrline.h"

// Qt
#include <QCoreApplication>
#include <QDir>

namespace qv::printer
{

std::unique_ptr<Station> Station::open(const RunOptions& options, const PrinterOptions::Printer& printer,
                                       QString* error)
{
    if (!options.input().isEmpty()) {
        auto file = std::make_unique<FileLine>();
        if (!file->open(options.input(), error))
            return nullptr;
        return std::make_unique<Station>(std::move(file), printer.name);
    }
    if (!options.lpt().isEmpty()) {
        auto fifo = std::make_unique<FifoLine>();
        if (!fifo->open(options.lpt(), error))
            return nullptr;
        return std::make_unique<Station>(std::move(fifo), printer.name);
    }
    if (!printer.address.isEmpty()) {
        auto tcp = std::make_unique<TcpLine>();
        if (!tcp->listen(printer.address, error))
            return nullptr;
        tcp->setIdleTimeout(options.printers().idleTimeoutMs());
        return std::make_unique<Station>(std::move(tcp), printer.name);
    }
    auto pty = std::make_unique<PtyLine>();
    if (!pty->open(options.link(), error))
        return nullptr;
    return std::make_unique<Station>(std::move(pty), printer.name);
}

Station::Station(std::unique_ptr<PrinterLine> line, const QString& name) : line_(std::move(line)), name_(name)
{
    if (const auto* tcp = qobject_cast<TcpLine*>(line_.get()))
        port_ = tcp->port();
}

QString Station::name() const
{
    if (!name_.isEmpty())
        return name_;
    return port_ != 0 ? QString::number(port_) : QStringLiteral("printer");
}

Station::~Station() = default;

void Station::start(const RunOptions::Paper& paper, const QString& folder, const Display& display,
                    std::function<void()> ended, bool write)
{
    paper_ = paper;
    onEnded_ = std::move(ended);
    host_ = std::make_unique<PrinterHost>(*line_);
    host_->printer().setModel(paper.model);
    if (paper.commandSet)
        host_->printer().setCommandSet(*paper.commandSet);
    host_->printer().setStartMode(paper.mode);
    // The end of a job file ends the printer once the host has ended its receipt and nothing it holds can
    // still be printed.
    if (qobject_cast<FileLine*>(line_.get())) {
        QObject::connect(
            line_.get(), &PrinterLine::ended, host_.get(),
            [this] {
                inputEnded_ = true;
                settleInput();
            },
            Qt::QueuedConnection);
        QObject::connect(host_.get(), &PrinterHost::statusChanged, host_.get(), [this] {
            if (inputEnded_ && !settling_) {
                // Not inside the host's own work: the decision may shut it down.
                settling_ = true;
                QMetaObject::invokeMethod(
                    host_.get(), [this] { settleInput(); }, Qt::QueuedConnection);
            }
        });
    }
    if (!paper.golden.isEmpty())
        golden_ = std::make_unique<GoldenFolder>(
            paper.golden, paper.updateGolden ? GoldenFolder::Mode::Update : GoldenFolder::Mode::Compare,
            paper.masked);
    if (display)
        display_ = display(*host_, line_->path());
    if (display && !write)
        return;
    writer_ = std::make_unique<ReceiptWriter>(folder);
    // Numbered on from the receipts there: a comparison of this run would meet the wrong golden ones.
    if (writer_->numberedBefore() > 0)
        stderrLine(QStringLiteral("%1 already holds receipts up to %2: this run's are numbered from %3")
                       .arg(folder, GoldenFolder::stem(writer_->numberedBefore()),
                            GoldenFolder::stem(writer_->nextNumber())));
    QObject::connect(host_.get(), &PrinterHost::receiptFinished, host_.get(),
                     [this](const Receipt& receipt) { take(receipt); });
    QObject::connect(host_.get(), &PrinterHost::unprinted, host_.get(), [this](const QStringList& log) {
        QString failure;
        if (!writer_->appendToPrinterLog(log, &failure))
            stderrLine(failure);
    });
}

void Station::settleInput()
{
    settling_ = false;
    if (ended_ || (host_->holding() && host_->timelinePending()))
        return;
    if (host_->holding()) {
        const ReceiptPrinter& printer = host_->printer();
        heldAtEnd_ = true;
        stderrLine(QStringLiteral("%1: the input ended with %2 commands (%3 bytes) held and not printed: "
                                  "printing stopped by %4, and nothing planned clears it")
                       .arg(name())
                       .arg(printer.heldCommands())
                       .arg(printer.heldBytes())
                       .arg(printer.status().stoppingFaults()));
    }
    // As at a signal: the receipt in progress ends, and what is still held is named in its log.
    host_->shutDown();
    end();
}

void Station::end()
{
    if (ended_)
        return;
    ended_ = true;
    if (onEnded_)
        onEnded_();
}

QString Station::missing() const
{
    QStringList missing;
    if (paper_.stopAfter > 0 && receipts_ < paper_.stopAfter)
        missing << QStringLiteral("%1 of %2 receipts written").arg(receipts_).arg(paper_.stopAfter);
    if (qobject_cast<const FileLine*>(line_.get()) && !inputEnded_)
        missing << QStringLiteral("the input not read to its end");
    if (host_ && host_->holding())
        missing << QStringLiteral("%1 commands held: printing stopped by %2")
                       .arg(host_->printer().heldCommands())
                       .arg(host_->printer().status().stoppingFaults());
    return missing.join(QStringLiteral(", "));
}

void Station::take(const Receipt& receipt)
{
    // Past its last receipt the printer takes no more jobs: what a signal ends is not written.
    if (paper_.stopAfter > 0 && receipts_ >= paper_.stopAfter)
        return;
    QString failure;
    if (!writer_->write(receipt, &failure))
        stderrLine(failure);
    else
        written(writer_->nextNumber() - 1, receipt);
    // Written or not, the receipt has ended: --stop-after counts what the printer finished, so that a full
    // disk ends the run as planned, its failures in the exit status.
    if (paper_.stopAfter > 0 && ++receipts_ == paper_.stopAfter) {
        // No more jobs: the line is not read again, and its clients wait, as at a printer switched off.
        QObject::disconnect(line_.get(), &PrinterLine::received, host_.get(), nullptr);
        line_->setReading(false);
        end();
    }
}

QString Station::folder() const
{
    return writer_ ? writer_->folder() : QString();
}

void Station::written(int number, const Receipt& receipt)
{
    // The verdict the others are told is what differs, the count of dots first.
    QString verdict;
    if (golden_) {
        const QStringList lines = golden_->take(number, receipt, QDir(writer_->folder()));
        for (const QString& line : lines)
            stderrLine(line);
        verdict = lines.join(QLatin1Char('\n'));
    }
    if (written_)
        written_(number, receipt, verdict);
}

int Station::finish(int status)
{
    if (heldAtEnd_)
        status = std::max(status, 1);
    const ReceiptPrinter& printer = host_->printer();
    const bool lost = (paper_.failOnClipped && printer.clippedTotal() > 0) ||
                      (paper_.failOnUnknown && printer.unknownTotal() > 0);
    if (paper_.failOnClipped || paper_.failOnUnknown)
        stderrLine(QStringLiteral("--fail-on: %1 clipped, %2 unknown commands")
                       .arg(printer.clippedTotal())
                       .arg(printer.unknownTotal()));
    int failedWrites = writer_ ? writer_->failures() : 0;
    if (golden_) {
        // The golden folder is made from the run's files only when they were all written.
        for (const QString& line : golden_->finish(failedWrites == 0))
            stderrLine(line);
        stderrLine(golden_->summary());
        failedWrites += golden_->failedWrites();
    }
    if (failedWrites > 0)
        return std::max(status, 3);
    return status != 0 ? status : (golden_ && !golden_->allMatched()) || lost ? 1 : 0;
}

} // namespace qv::printer
