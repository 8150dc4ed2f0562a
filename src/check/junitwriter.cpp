#include "check/junitwriter.h"

// Qt
#include <QXmlStreamWriter>

namespace qv::check
{
namespace
{

using Outcome = StepResult::Outcome;

// XML 1.0 has no place for most control characters, even escaped: they become '?'.
QString xmlSafe(const QString& text)
{
    // Each replaced character gives exactly one '?', so the text keeps its length: an ESC (0x1B)
    // becomes '?', while tab, line feed and carriage return stay, being allowed in XML 1.0.
    QString out = text;
    for (QChar& c : out)
        if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
            c = u'?';
    return out;
}

// Three decimals: 2500 ms gives "2.500" and 2.3 ms gives "0.002". QString::number ignores the
// locale, so the decimal mark is a point.
QString seconds(double ms)
{
    return QString::number(ms / 1000.0, 'f', 3);
}

// The attributes go to the element just started, so call this before any child or text is written
// to it.
void counts(QXmlStreamWriter& xml, int tests, int failures, int errors, int skipped, double ms)
{
    xml.writeAttribute(QStringLiteral("tests"), QString::number(tests));
    xml.writeAttribute(QStringLiteral("failures"), QString::number(failures));
    xml.writeAttribute(QStringLiteral("errors"), QString::number(errors));
    xml.writeAttribute(QStringLiteral("skipped"), QString::number(skipped));
    xml.writeAttribute(QStringLiteral("time"), seconds(ms));
}

void testcase(QXmlStreamWriter& xml, const FileResult& file, const StepResult& step)
{
    xml.writeStartElement(QStringLiteral("testcase"));
    xml.writeAttribute(QStringLiteral("name"),
                       xmlSafe(QStringLiteral("%1: %2").arg(step.line).arg(step.source)));
    xml.writeAttribute(QStringLiteral("classname"), xmlSafe(file.name));
    xml.writeAttribute(QStringLiteral("time"), seconds(step.ms));
    switch (step.outcome) {
    case Outcome::Pass:
        break;
    case Outcome::Fail:
        xml.writeStartElement(QStringLiteral("failure"));
        xml.writeAttribute(QStringLiteral("message"), xmlSafe(step.message));
        xml.writeAttribute(QStringLiteral("type"), QStringLiteral("mismatch"));
        xml.writeCharacters(xmlSafe(
            QStringLiteral("expected: %1\nreceived: %2\n")
                .arg(step.expected, step.received.isEmpty() ? QStringLiteral("(nothing)") : step.received)));
        xml.writeEndElement();
        break;
    case Outcome::Skip:
        xml.writeEmptyElement(QStringLiteral("skipped"));
        xml.writeAttribute(QStringLiteral("message"), QStringLiteral("after a failure"));
        break;
    case Outcome::Error:
        xml.writeEmptyElement(QStringLiteral("error"));
        xml.writeAttribute(QStringLiteral("message"), xmlSafe(step.message));
        xml.writeAttribute(QStringLiteral("type"),
                           step.signalled ? QStringLiteral("signal") : QStringLiteral("port"));
        break;
    }
    xml.writeEndElement();
}

} // namespace

QByteArray JUnitWriter::write(const std::vector<FileResult>& files)
{
    QByteArray out;
    QXmlStreamWriter xml(&out);
    xml.setAutoFormatting(true);
    xml.writeStartDocument();
    xml.writeStartElement(QStringLiteral("testsuites"));
    xml.writeAttribute(QStringLiteral("name"), QStringLiteral("quorvane check"));
    int tests = 0, failures = 0, errors = 0, skipped = 0;
    double ms = 0;
    for (const FileResult& file : files) {
        const bool refused = !file.malformed.isEmpty();
        // A refused file still counts, so it shows in the totals: one refused file and one with
        // three passing steps give 4 tests and 1 error.
        tests += refused ? 1 : int(file.steps.size());
        failures += file.count(Outcome::Fail);
        errors += refused ? 1 : file.count(Outcome::Error);
        skipped += file.count(Outcome::Skip);
        ms += file.ms;
    }
    counts(xml, tests, failures, errors, skipped, ms);

    for (const FileResult& file : files) {
        xml.writeStartElement(QStringLiteral("testsuite"));
        xml.writeAttribute(QStringLiteral("name"), xmlSafe(file.name));
        if (!file.malformed.isEmpty()) {
            counts(xml, 1, 0, 1, 0, 0);
            xml.writeStartElement(QStringLiteral("testcase"));
            xml.writeAttribute(QStringLiteral("name"), QStringLiteral("the file"));
            xml.writeAttribute(QStringLiteral("classname"), xmlSafe(file.name));
            xml.writeAttribute(QStringLiteral("time"), seconds(0));
            xml.writeEmptyElement(QStringLiteral("error"));
            xml.writeAttribute(QStringLiteral("message"), xmlSafe(file.malformed));
            xml.writeAttribute(QStringLiteral("type"), QStringLiteral("malformed"));
            // Closes the testcase; the next call closes the testsuite, since continue skips the
            // one at the end of the loop.
            xml.writeEndElement();
            xml.writeEndElement();
            continue;
        }
        counts(xml, int(file.steps.size()), file.count(Outcome::Fail), file.count(Outcome::Error),
               file.count(Outcome::Skip), file.ms);
        for (const StepResult& step : file.steps)
            testcase(xml, file, step);
        xml.writeTextElement(QStringLiteral("system-out"), xmlSafe(file.traffic));
        xml.writeEndElement();
    }
    xml.writeEndElement();
    xml.writeEndDocument();
    return out;
}

} // namespace qv::check
