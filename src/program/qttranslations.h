#pragma once

class QLocale;

namespace qv
{

// Installs Qt's own translations (qtbase) for the locale, so that the standard buttons and the file dialog
// speak the user's language. Returns whether a translation was found and installed; a locale Qt has no
// translation for (or English) leaves Qt's own texts.
bool loadQtTranslations(const QLocale& locale);

} // namespace qv
