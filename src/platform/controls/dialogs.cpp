/*
 * Keeps one process-wide dialogs object in a function-local static, which is created as the Qt one
 * on first use and can be swapped, and prepares the title and filter texts for the boxes.
 */
#include "platform/controls/dialogs.h"

// platform
#include "platform/controls/qtdialogs.h"

// Qt
#include <QCoreApplication>

namespace qv
{
namespace
{
std::unique_ptr<Dialogs>& slot()
{
    static std::unique_ptr<Dialogs> dialogs;
    return dialogs;
}
} // namespace

Dialogs& Dialogs::current()
{
    auto& dialogs = slot();
    if (!dialogs)
        dialogs = std::make_unique<QtDialogs>();
    return *dialogs;
}

std::unique_ptr<Dialogs> Dialogs::install(std::unique_ptr<Dialogs> dialogs)
{
    // The old object is moved out before the new one goes in, so the caller owns it and can put it
    // back later. After a null is installed, the next current() creates the Qt dialogs again.
    std::unique_ptr<Dialogs> previous = std::move(slot());
    slot() = std::move(dialogs);
    return previous;
}

QString applicationTitle()
{
    const QString name = QCoreApplication::applicationName();
    return name.isEmpty() ? QStringLiteral("Quorvane") : name;
}

QStringList fileDialogFilters(const QString& filter)
{
    QStringList parts = filter.split(QLatin1Char('|'));
    if (!parts.isEmpty() && parts.constLast().isEmpty())
        parts.removeLast();
    QStringList result;
    // "Text|*.txt;*.bat|All|*|" gives "Text (*.txt *.bat)" and "All (*)"; a last description
    // without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString description = parts.at(i).trimmed();
        // QFileDialog reads blank-separated patterns from the last parentheses; callers separate them by ';'.
        QString pattern = parts.at(i + 1).trimmed();
        pattern.replace(QLatin1Char(';'), QLatin1Char(' '));
        pattern = pattern.simplified();
        if (pattern.isEmpty())
            continue;
        const QString shown = QStringLiteral("(%1)").arg(pattern);
        if (description.endsWith(shown))
            result << description;
        else if (description.isEmpty())
            result << shown;
        else
            result << QStringLiteral("%1 %2").arg(description, shown);
    }
    return result;
}

} // namespace qv
