#pragma once

// printer
#include "printer/station/faulttimeline.h"

// Qt
#include <QString>
#include <QStringList>

// std
#include <vector>

class QCommandLineParser;

namespace qv::printer
{

// The options that say which printers run, on which lines, with which faults, and how they are
// controlled. Several --tcp give several printers; a --fault or --faults after a --tcp is that printer's
// alone, one before the first --tcp is every printer's. A --name names the printer of the --tcp after it
// (or the one printer of a run without --tcp).
class PrinterOptions
{
public:
    struct Printer {
        QString address; // the --tcp address; empty for the pty (--link) or the FIFO (--lpt)
        QString name;    // --name; empty: the printer is named by its port
        FaultTimeline timeline;
    };

    // Whether `name` may name a printer: it names a folder, a printer on the control channel and in a web
    // address, so it is letters, digits, '.', '-' and '_', starting with a letter or digit, and no
    // control command's verb. False with `error` set otherwise.
    [[nodiscard]] static bool validName(const QString& name, QString* error);

    static void addTo(QCommandLineParser& parser);
    // Reads the parsed options; `arguments` (the command line as given) tell which printer each --fault
    // and --faults belong to. False with `error` set for a mistake on the command line.
    bool read(const QCommandLineParser& parser, const QStringList& arguments, QString* error);

    [[nodiscard]] const std::vector<Printer>& printers() const { return printers_; }
    // 0: connections are never closed for being idle.
    [[nodiscard]] int idleTimeoutMs() const { return idleTimeoutMs_; }
    // The control channel's socket path, "-" for standard input, or empty.
    [[nodiscard]] QString control() const { return control_; }

private:
    std::vector<Printer> printers_;
    int idleTimeoutMs_ = 0;
    QString control_;
};

} // namespace qv::printer
