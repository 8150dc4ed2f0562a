#include "check/checkcommand.h"

// check
#include "check/checkfile.h"
#include "check/junitwriter.h"
#include "check/resultline.h"

// Qt
#include <QSaveFile>

// std
#include <algorithm>

namespace qv::check
{
int CheckCommand::run(const Options& options, const CheckRunner::DeviceMaker& makeDevice, std::FILE* out,
                      std::FILE* err, bool colour)
{
    // The report's file is claimed before anything is sent: a run whose report cannot be written is refused.
    std::unique_ptr<QSaveFile> report;
    if (!options.junit.isEmpty()) {
        report = std::make_unique<QSaveFile>(options.junit);
        if (!report->open(QIODevice::WriteOnly)) {
            ResultLine::print(
                err,
                QStringLiteral("quorvane: %1: %2\n").arg(options.junit, report->errorString().toLower()));
            return kMalformed;
        }
    }

    int code = kPassed;
    int passed = 0, failed = 0, errors = 0, skipped = 0;
    std::vector<FileResult> results;
    CheckRunner runner(makeDevice, options.keepGoing);
    for (const QString& path : options.files) {
        QString error;
        const auto file = CheckFile::load(path, &error);
        if (!file) {
            ResultLine::print(err, QStringLiteral("quorvane: ") + error + QLatin1Char('\n'));
            FileResult refused;
            refused.name = path;
            refused.malformed = error;
            results.push_back(refused);
            ++errors;
            code = std::max(code, kMalformed);
            continue;
        }
        runner.setReport(
            [&](const StepResult& step) { ResultLine::print(out, ResultLine::format(path, step, colour)); });
        FileResult result = runner.run(*file);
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
        report->write(JUnitWriter::write(results));
        if (!report->commit()) {
            ResultLine::print(
                err,
                QStringLiteral("quorvane: %1: %2\n").arg(options.junit, report->errorString().toLower()));
            code = std::max(code, kMalformed);
        }
    }
    return code;
}

} // namespace qv::check
