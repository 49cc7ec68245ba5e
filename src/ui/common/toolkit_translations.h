#pragma once

// The toolkit's own texts: the buttons of message boxes, the file and print dialogs, the replace question,
// the browser pane's menu. They come from Qt's translations (Debian's qt6-translations-l10n). GUI thread.
//
// The language is the user's when Qt has a translation for it, or English, which is Qt's own and needs none.
// Anything else (the C locale of a machine set up without a language, or a language Qt does not translate)
// falls back to Chinese, the language of every text of the program's own.

#include <QLocale>
#include <QString>
#include <QStringList>

namespace velnor {

// The translation files the toolkit's texts take for `locale`, from `folder` (Qt's own translations folder
// unless given): one per catalogue of Qt's that has a file for the language; empty for English.
QStringList toolkitTranslationFiles(const QLocale& locale, const QString& folder = QString());

// Installs the translations of toolkitTranslationFiles(locale) in the application, in place of those installed
// by an earlier call. Widgets built afterwards show the new texts.
void installToolkitTranslations(const QLocale& locale);

} // namespace velnor
