/*
 * Opens the printers, runs them in one event loop and folds their results into an exit status.
 * exec sets everything up in order and gives up at the first failure; after that, control answers
 * the lines of the control channel and stationEnded checks whether the loop may stop. They share
 * stations_, which exec fills in the order of the options: timelines are paired with stations by
 * index, and ownFolders needs at least one station to be there.
 */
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
#include <QDir>
#include <QFileInfo>
#include <QSaveFile>
#include <QTemporaryFile>
#include <QTimer>
#include <QUrl>

// std
#include <algorithm>
#include <chrono>
#include <cstdio>

namespace qv::printer
{

// The options are kept by reference and must outlive the run.
PrinterRun::PrinterRun(const RunOptions& options) : options_(options) {}

// Defined here because the header only declares ControlChannel, and its unique_ptr needs the full
// type to delete it. channel_ is declared after stations_ and so destroyed first, while the
// stations its callback uses still exist.
PrinterRun::~PrinterRun() = default;

int PrinterRun::exec(const Station::Display& display, const Companion& companion)
{
    // Headless, or beside the window for the web page: the receipts are written.
    const bool writing = !display || bool(companion);
    TerminationSignal termination;
    QString error;
    // The folders first: a run that could not write its receipts reads nothing.
    if (writing && !prepareFolder(options_.out(), &error)) {
        stderrLine(error);
        return FilesStatus;
    }
    for (const PrinterOptions::Printer& printer : options_.printers().printers()) {
        auto station = Station::open(options_, printer, &error);
        if (!station) {
            stderrLine(error);
            return 1;
        }
        stations_.push_back(std::move(station));
    }
    if (writing && ownFolders()) {
        for (const auto& station : stations_) {
            if (!prepareFolder(options_.out() + QLatin1Char('/') + station->name(), &error)) {
                stderrLine(error);
                return FilesStatus;
            }
        }
    }
    // Listening before any address is printed: whoever reads one may use the channel at once.
    if (!options_.printers().control().isEmpty()) {
        channel_ = std::make_unique<ControlChannel>([this](const QString& line) { return control(line); });
        if (!channel_->open(options_.printers().control(), &error)) {
            stderrLine(error);
            return 1;
        }
    }
    for (const auto& station : stations_)
        std::printf("%s\n", qPrintable(station->line().path()));
    // Standard output to a pipe or file is buffered in blocks; without the flush a waiting reader
    // might not see the addresses while the loop runs.
    std::fflush(stdout);

    for (const auto& station : stations_) {
        // A copy for each station, so that adding the name to golden does not carry over to the
        // next. For --out DIR and a printer bar the folder becomes DIR/bar.
        RunOptions::Paper paper = options_.paper();
        QString folder = options_.out();
        if (ownFolders()) {
            if (!paper.golden.isEmpty())
                paper.golden += QLatin1Char('/') + station->name();
            folder += QLatin1Char('/') + station->name();
        }
        station->start(
            paper, folder, display, [this] { stationEnded(); }, writing);
    }
    for (size_t i = 0; i < stations_.size(); ++i)
        stations_[i]->host().setTimeline(options_.printers().printers()[i].timeline);
    // The companion is handed plain pointers to the stations, so it must go before they do: by the
    // reset after the loop or, on an early return, as a local that ends before the members.
    std::unique_ptr<QObject> beside;
    if (companion) {
        std::vector<Station*> stations;
        for (const auto& station : stations_)
            stations.push_back(station.get());
        beside = companion(stations, &error);
        if (!beside) {
            stderrLine(error);
            return 1;
        }
    }
    if (!options_.readyFile().isEmpty() && !writeReadyFile(&error)) {
        stderrLine(error);
        return FilesStatus;
    }
    // shutDown comes before quit, so that what waits on each line is still taken and the receipt
    // in progress is ended before the loop returns.
    const auto stop = [this] {
        for (const auto& station : stations_)
            station->host().shutDown();
        QCoreApplication::quit();
    };
    QObject::connect(&termination, &TerminationSignal::terminate, &termination, stop);
    bool timedOut = false;
    QTimer deadline;
    deadline.setSingleShot(true);
    deadline.setTimerType(Qt::PreciseTimer);
    QObject::connect(&deadline, &QTimer::timeout, &deadline, [&] {
        timedOut = true;
        QStringList missing;
        for (const auto& station : stations_) {
            const QString lacks = station->missing();
            if (!lacks.isEmpty())
                missing << (stations_.size() > 1 ? station->name() + QStringLiteral(": ") + lacks : lacks);
        }
        stderrLine(QStringLiteral("--timeout: the run ended after %1 s%2")
                       .arg(static_cast<double>(options_.timeoutMs()) / 1000.0)
                       .arg(missing.isEmpty()
                                ? QString()
                                : QStringLiteral(" with ") + missing.join(QStringLiteral("; "))));
        stop();
    });
    if (options_.timeoutMs() > 0)
        deadline.start(std::chrono::milliseconds(options_.timeoutMs()));
    int status = QCoreApplication::exec();
    beside.reset();
    // Every station is finished even after one has failed, and the maximum keeps the worst: 0, 1,
    // 0 gives 1.
    for (const auto& station : stations_)
        status = std::max(status, station->finish(status));
    status = std::max(status, goldenPrintersNotRun());
    // A run cut short by its deadline ends as one a signal ended, whatever else it found.
    return timedOut ? TimeoutStatus : status;
}

void PrinterRun::stationEnded()
{
    // The run ends when every printer has done what it was asked; one that was asked nothing (no
    // --stop-after, no job file) runs until a signal.
    for (const auto& station : stations_)
        if (!station->ended())
            return;
    QCoreApplication::quit();
}

bool PrinterRun::prepareFolder(const QString& folder, QString* error)
{
    const QFileInfo info(folder);
    if (info.exists() && !info.isDir()) {
        *error = QStringLiteral("--out %1 is not a folder").arg(folder);
        return false;
    }
    if (!QDir().mkpath(folder)) {
        *error = QStringLiteral("cannot make the folder %1").arg(folder);
        return false;
    }
    // mkpath also succeeds for a folder that is already there, so a real file is created to learn
    // whether it can be written into. The probe is deleted when it goes out of scope.
    QTemporaryFile probe(folder + QStringLiteral("/.quorvane-printer-XXXXXX"));
    if (!probe.open()) {
        *error = QStringLiteral("cannot write into the folder %1: %2").arg(folder, probe.errorString());
        return false;
    }
    return true;
}

bool PrinterRun::writeReadyFile(QString* error) const
{
    QString text;
    for (const auto& station : stations_) {
        // Only a tcp path has a host and port to parse out; other lines get "-" for both, so that
        // each row keeps four fields.
        const QUrl url(station->line().path());
        const bool network = url.scheme() == QLatin1String("tcp");
        text += QStringLiteral("%1 %2 %3 %4\n")
                    .arg(station->name(), station->line().path(), network ? url.host() : QStringLiteral("-"),
                         network ? QString::number(url.port()) : QStringLiteral("-"));
    }
    // Whole or not at all: a reader that sees the file sees every line.
    QSaveFile file(options_.readyFile());
    // The text goes to a temporary file that commit renames into place; returning without a commit
    // drops it and leaves an earlier ready file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(text.toUtf8()) < 0 || !file.commit()) {
        *error = QStringLiteral("cannot write the ready file %1: %2")
                     .arg(options_.readyFile(), file.errorString());
        return false;
    }
    return true;
}

bool PrinterRun::ownFolders() const
{
    // Several printers each write into, and compare with, a folder named by the printer; so does one that
    // is named.
    return stations_.size() > 1 || stations_.front()->named();
}

int PrinterRun::goldenPrintersNotRun() const
{
    const RunOptions::Paper& paper = options_.paper();
    if (paper.golden.isEmpty() || !ownFolders())
        return 0;
    QStringList names;
    for (const auto& station : stations_)
        names << station->name();
    int status = 0;
    const QDir golden(paper.golden);
    for (const QString& folder : golden.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name)) {
        // A folder counts only if it holds golden pictures. With bar and 9101 in the run, a folder
        // kitchen with receipt-001.png is reported and an empty one is not.
        if (names.contains(folder) ||
            QDir(golden.filePath(folder)).entryList({QStringLiteral("receipt-*.png")}, QDir::Files).isEmpty())
            continue;
        const QString line =
            QStringLiteral("%1 holds the golden receipts of the printer %2, which is not in this run")
                .arg(golden.filePath(folder), folder);
        if (paper.updateGolden) {
            stderrLine(line + QStringLiteral(": left as they are"));
        } else {
            // Its receipts were not printed, as a golden receipt that no receipt of the run met.
            stderrLine(line);
            status = 1;
        }
    }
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
        // Without a printer in the command every station takes it. Otherwise the name in any case
        // or the port as text will do: "BAR" and "9100" both reach bar on port 9100. A station
        // whose port is 0 is reached by name alone.
        if (command->printer && station->name().compare(*command->printer, Qt::CaseInsensitive) != 0 &&
            (station->port() == 0 || QString::number(station->port()) != *command->printer))
            continue;
        const QString answer = station->host().control(*command);
        answers << (stations_.size() > 1 ? QStringLiteral("%1: %2").arg(station->name(), answer) : answer);
    }
    // Empty only if the command named a printer, as there is at least one station, so
    // command->printer is set here. The number test merely picks the wording.
    if (answers.isEmpty()) {
        bool isPort = false;
        command->printer->toUInt(&isPort);
        return isPort ? QStringLiteral("error: no printer on port %1").arg(*command->printer)
                      : QStringLiteral("error: no printer named %1").arg(*command->printer);
    }
    return answers.join(QStringLiteral(" | "));
}

} // namespace qv::printer
