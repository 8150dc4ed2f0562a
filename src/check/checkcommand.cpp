#include "check/checkcommand.h"

// check
#include "check/checkfile.h"
#include "check/junitwriter.h"
#include "check/resultline.h"

// check
#include "check/reportfile.h"

// platform
#include "platform/terminationsignal.h"

// Qt
#include <QCoreApplication>

// std
#include <algorithm>

namespace qv::check
{
int CheckCommand::run(const Options& options, const CheckRunner::DeviceMaker& makeDevice, std::FILE* out,
                      std::FILE* err, bool colour)
{
    // The report's file is claimed before anything is sent: a run whose report cannot be written is refused.
    std::unique_ptr<ReportFile> report;
    if (!options.junit.isEmpty()) {
        QString error;
        report = ReportFile::claim(options.junit, &error);
        if (!report) {
            ResultLine::print(err, QStringLiteral("quorvane: %1\n").arg(error));
            return kMalformed;
        }
    }

    int code = kPassed;
    int passed = 0, failed = 0, errors = 0, skipped = 0;
    std::vector<FileResult> results;
    CheckRunner runner(makeDevice, options.keepGoing);
    // Stopped by a signal, the run ends its step in error, skips the rest and still writes its report: the
    // report of an earlier run must not stand as this one's.
    const TerminationSignal termination;
    int signalled = 0;
    QObject::connect(&termination, &TerminationSignal::terminate, &runner, [&](int signalNumber) {
        if (signalled == 0) {
            signalled = signalNumber;
            runner.interrupt(signalNumber);
        }
    });
    for (const QByteArray& path : options.files) {
        QString error;
        // A signal that came between two files is seen before the next one starts.
        QCoreApplication::processEvents();
        const auto file = CheckFile::load(path, &error);
        if (!file) {
            ResultLine::print(err, QStringLiteral("quorvane: ") + error + QLatin1Char('\n'));
            FileResult refused;
            refused.name = CheckFile::nameOf(path);
            refused.malformed = error;
            results.push_back(refused);
            ++errors;
            code = std::max(code, kMalformed);
            continue;
        }
        runner.setReport([&](const StepResult& step) {
            ResultLine::print(out, ResultLine::format(file->name(), step, colour));
        });
        FileResult result = signalled != 0 ? CheckRunner::skipped(*file) : runner.run(*file);
        passed += result.count(StepResult::Outcome::Pass);
        failed += result.count(StepResult::Outcome::Fail);
        errors += result.count(StepResult::Outcome::Error);
        skipped += result.count(StepResult::Outcome::Skip);
        if (result.count(StepResult::Outcome::Fail) > 0)
            code = std::max(code, kFailed);
        if (result.portFailed)
            code = std::max(code, kPortFailed);
        results.push_back(std::move(result));
    }
    ResultLine::print(out, ResultLine::summary(passed, failed, errors, skipped));

    if (report) {
        QString error;
        if (!report->write(JUnitWriter::write(results), &error)) {
            ResultLine::print(err, QStringLiteral("quorvane: %1\n").arg(error));
            code = std::max(code, kMalformed);
            // A run cut short leaves no earlier report that would pass for its own.
            if (signalled != 0)
                report->removeStale();
        }
    }
    return signalled != 0 ? kSignalled + signalled : code;
}

} // namespace qv::check
