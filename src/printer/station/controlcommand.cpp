/*
 * Reads a control line in a fixed order: an optional printer, the verb, the fault that set and
 * clear need, then a check that no word is left over. The whole line is lower-cased before it is
 * split, so words match in any case. A refusal returns nullopt and puts its reason in `error`,
 * which stays untouched on success.
 */
#include "printer/station/controlcommand.h"

// Qt
#include <QStringList>

namespace qv::printer
{

QString ControlCommand::usage()
{
    return QStringLiteral("[PRINTER] set FAULT | clear FAULT | feed | status | help; faults: %1")
        .arg(PrinterStatus::names().join(QStringLiteral(", ")));
}

bool ControlCommand::isVerb(const QString& word)
{
    static const QStringList verbs = {QStringLiteral("set"), QStringLiteral("clear"), QStringLiteral("feed"),
                                      QStringLiteral("status"), QStringLiteral("help")};
    return verbs.contains(word.toLower());
}

std::optional<ControlCommand> ControlCommand::parse(const QString& line, QString* error)
{
    QStringList words = line.trimmed().toLower().split(QLatin1Char(' '), Qt::SkipEmptyParts);
    ControlCommand command;
    bool isPort = false;
    const uint port = words.value(0).toUInt(&isPort);
    if (isPort) {
        if (port == 0 || port > 65535) {
            *error = QStringLiteral("%1 is not a printer's port").arg(words.first());
            return std::nullopt;
        }
        // Written back from the number, so "09100" is kept as "9100".
        command.printer = QString::number(port);
        words.removeFirst();
    } else if (words.size() > 1 && !isVerb(words.first())) {
        // A name is taken only when another word follows it: a lone "fed" stays where it is and is
        // reported as an unknown command.
        command.printer = words.takeFirst();
    }
    // With the printer taken off, the verb is at 0 and the fault at 1 either way. "9100" alone
    // leaves no words and is refused as an empty line.
    const QString verb = words.value(0);
    // The words of a complete command, verb included. "feed now" has 2 where 1 is expected, so
    // "now" is reported.
    qsizetype expected = 1;
    if (verb == QLatin1String("set") || verb == QLatin1String("clear")) {
        command.action = verb == QLatin1String("set") ? Action::Set : Action::Clear;
        const auto fault = PrinterStatus::fromName(words.value(1));
        if (!fault) {
            *error = words.size() < 2
                         ? QStringLiteral("%1 which fault? (%2)").arg(verb, usage())
                         : QStringLiteral("no such fault: %1 (faults: %2)")
                               .arg(words.value(1), PrinterStatus::names().join(QStringLiteral(", ")));
            return std::nullopt;
        }
        command.fault = *fault;
        expected = 2;
    } else if (verb == QLatin1String("feed")) {
        command.action = Action::Feed;
    } else if (verb == QLatin1String("status")) {
        command.action = Action::Status;
    } else if (verb == QLatin1String("help")) {
        command.action = Action::Help;
    } else {
        *error = verb.isEmpty() ? QStringLiteral("an empty line (%1)").arg(usage())
                                : QStringLiteral("unknown command: %1 (%2)").arg(verb, usage());
        return std::nullopt;
    }
    if (words.size() > expected) {
        *error = QStringLiteral("unexpected \"%1\" (%2)").arg(words.value(expected), usage());
        return std::nullopt;
    }
    return command;
}

} // namespace qv::printer
