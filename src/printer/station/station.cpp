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
        return std::make_unique<Station>(std::move(file));
    }
    if (!options.lpt().isEmpty()) {
        auto fifo = std::make_unique<FifoLine>();
        if (!fifo->open(options.lpt(), error))
            return nullptr;
        return std::make_unique<Station>(std::move(fifo));
    }
    if (!printer.address.isEmpty()) {
        auto tcp = std::make_unique<TcpLine>();
        if (!tcp->listen(printer.address, error))
            return nullptr;
        tcp->setIdleTimeout(options.printers().idleTimeoutMs());
        return std::make_unique<Station>(std::move(tcp));
    }
    auto pty = std::make_unique<PtyLine>();
    if (!pty->open(options.link(), error))
        return nullptr;
    return std::make_unique<Station>(std::move(pty));
}

Station::Station(std::unique_ptr<PrinterLine> line) : line_(std::move(line))
{
    if (const auto* tcp = qobject_cast<TcpLine*>(line_.get()))
        port_ = tcp->port();
}

Station::~Station() = default;

void Station::start(const RunOptions::Paper& paper, const QString& folder, const Display& display)
{
    paper_ = paper;
    host_ = std::make_unique<PrinterHost>(*line_);
    host_->printer().setModel(paper.model);
    if (paper.commandSet)
        host_->printer().setCommandSet(*paper.commandSet);
    host_->printer().setStartMode(paper.mode);
    // The end of a job file is the end of the run, once the host has ended its receipt.
    if (qobject_cast<FileLine*>(line_.get()))
        QObject::connect(line_.get(), &PrinterLine::ended, line_.get(), &QCoreApplication::quit,
                         Qt::QueuedConnection);
    if (!paper.golden.isEmpty())
        golden_ = std::make_unique<GoldenFolder>(
            paper.golden, paper.updateGolden ? GoldenFolder::Mode::Update : GoldenFolder::Mode::Compare);
    if (display) {
        display_ = display(*host_, line_->path());
        return;
    }
    writer_ = std::make_unique<ReceiptWriter>(folder);
    QObject::connect(host_.get(), &PrinterHost::receiptFinished, host_.get(),
                     [this](const Receipt& receipt) { take(receipt); });
    QObject::connect(host_.get(), &PrinterHost::unprinted, host_.get(), [this](const QStringList& log) {
        QString failure;
        if (!writer_->appendToPrinterLog(log, &failure))
            stderrLine(failure);
    });
}

void Station::take(const Receipt& receipt)
{
    QString failure;
    if (!writer_->write(receipt, &failure))
        stderrLine(failure);
    else
        written(writer_->nextNumber() - 1, receipt);
}

void Station::written(int number, const Receipt& receipt)
{
    if (golden_) {
        const QString line = golden_->take(number, receipt.paper, QDir(writer_->folder()));
        if (!line.isEmpty())
            stderrLine(line);
    }
    if (paper_.stopAfter > 0 && ++receipts_ == paper_.stopAfter)
        QCoreApplication::quit();
}

int Station::finish(int status)
{
    const ReceiptPrinter& printer = host_->printer();
    const bool lost = (paper_.failOnClipped && printer.clippedTotal() > 0) ||
                      (paper_.failOnUnknown && printer.unknownTotal() > 0);
    if (paper_.failOnClipped || paper_.failOnUnknown)
        stderrLine(QStringLiteral("--fail-on: %1 clipped, %2 unknown commands")
                       .arg(printer.clippedTotal())
                       .arg(printer.unknownTotal()));
    if (!golden_)
        return status != 0 ? status : lost ? 1 : 0;
    for (const QString& line : golden_->finish())
        stderrLine(line);
    stderrLine(golden_->summary());
    return status != 0 ? status : golden_->allMatched() && !lost ? 0 : 1;
}

} // namespace qv::printer
