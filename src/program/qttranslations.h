#pragma once

class QLocale;

namespace qv
{

// Installs Qt's own translations (qtbase) for the locale, so that the standard buttons and the file dialog
// speak the user's language. Returns whether a translation was found and installed; a locale Qt has no
// translation for (or English) leaves Qt's own texts.
bool loadQtTranslations(const QLocale& locale);

// The window is Korean throughout: its captions and messages are, so Qt's standard buttons (예, 아니요,
// 확인) and the file dialog are Korean too, whatever the user's locale. What the program installs.
bool loadWindowTranslations();

} // namespace qv
