/*
 * Loads a qtbase translation from Qt's own translations folder and installs it on the application
 * object, which must exist by then.
 */
#include "program/qttranslations.h"

// Qt
#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace qv
{

bool loadQtTranslations(const QLocale& locale)
{
    auto* translator = new QTranslator(QCoreApplication::instance());
    if (translator->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                         QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
        QCoreApplication::installTranslator(translator))
        return true;
    // A translator that failed to load or install would otherwise live on as the application's
    // child.
    delete translator;
    return false;
}

bool loadWindowTranslations()
{
    return loadQtTranslations(QLocale(QLocale::Korean, QLocale::SouthKorea));
}

} // namespace qv
