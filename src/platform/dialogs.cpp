/*
 * Holds the one Dialogs object the program uses and prepares titles and filters for dialogs.
 * slot() owns the object; current() puts a QtDialogs there when it is empty, and install() swaps
 * in another and hands the old one to the caller.
 */
#include "dialogs.h"

#include "qtdialogs.h"

#include <QCoreApplication>

namespace qv {
namespace {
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
    std::unique_ptr<Dialogs> previous = std::move(slot());
    slot() = std::move(dialogs);
    // Null if nothing was set. References from current() last only while the caller keeps this
    // object.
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
    // Description and pattern come in pairs: "Text|*.txt|All|*" gives "Text (*.txt)" and "All
    // (*)". A description without a pattern is dropped.
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        const QString& description = parts.at(i);
        const QString& pattern = parts.at(i + 1);
        // QFileDialog reads the patterns from the parentheses of the last group.
        result << QStringLiteral("%1 (%2)").arg(description, pattern);
    }
    return result;
}

} // namespace qv
