#include "printer/station/printerrun.h"

// platform
#include "platform/terminationsignal.h"

// printer
#include "printer/lines/printerline.h"
#include "printer/station/controlchannel.h"
#include "printer/station/controlcommand.h"
#include "printer/station/printerhost.h"
#include "printer/station/stderrline.h"

// Qt
#include <QCoreApplication>

// std
#include <algorithm>
#include <cstdio>

namespace qv::printer
{

PrinterRun::PrinterRun(const RunOptions& options) : options_(options) {}

PrinterRun::~PrinterRun() = default;

int PrinterRun::exec(const Station::Display& display)
{
    TerminationSignal termination;
    QString error;
    for (const PrinterOptions::Printer& printer : options_.printers().printers()) {
        auto station = Station::open(options_, printer, &error);
        if (!station) {
            stderrLine(error);
            return 1;
        }
        stations_.push_back(std::move(station));
    }
    for (const auto& station : stations_)
        std::printf("%s\n", qPrintable(station->line().path()));
    std::fflush(stdout);

    const bool several = stations_.size() > 1;
    for (const auto& station : stations_) {
        // Several printers each write into, and compare with, a folder named by their port.
        RunOptions::Paper paper = options_.paper();
        QString folder = options_.out();
        if (several) {
            if (!paper.golden.isEmpty())
                paper.golden += QStringLiteral("/%1").arg(station->port());
            folder += QStringLiteral("/%1").arg(station->port());
        }
        station->start(paper, folder, display);
    }
    for (size_t i = 0; i < stations_.size(); ++i)
        stations_[i]->host().setTimeline(options_.printers().printers()[i].timeline);
    if (!options_.printers().control().isEmpty()) {
        channel_ = std::make_unique<ControlChannel>([this](const QString& line) { return control(line); });
        if (!channel_->open(options_.printers().control(), &error)) {
            stderrLine(error);
            return 1;
        }
    }
    QObject::connect(&termination, &TerminationSignal::terminate, &termination, [this] {
        for (const auto& station : stations_)
            station->host().shutDown();
        QCoreApplication::quit();
    });
    int status = QCoreApplication::exec();
    for (const auto& station : stations_)
        status = std::max(status, station->finish(status));
    return status;
}

QString PrinterRun::control(const QString& text)
{
    QString error;
    const auto command = ControlCommand::parse(text, &error);
    if (!command)
        return QStringLiteral("error: ") + error;
    QStringList answers;
    for (const auto& station : stations_) {
        if (command->printer && *command->printer != station->port())
            continue;
        const QString answer = station->host().control(*command);
        answers << (stations_.size() > 1 ? QStringLiteral("%1: %2").arg(station->port()).arg(answer)
                                         : answer);
    }
    if (answers.isEmpty())
        return QStringLiteral("error: no printer on port %1").arg(*command->printer);
    return answers.join(QStringLiteral(" | "));
}

} // namespace qv::printer
