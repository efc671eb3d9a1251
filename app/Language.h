#pragma once

// Which language the windows speak. Their texts are written in Chinese, which is also what they
// show without a translation; English is the one translation.

#include <QString>
#include <QStringList>

class QTranslator;

namespace ostrel {

enum class Language
{
    Chinese,
    English
};

// The first of the user's UI languages decides (QLocale::system().uiLanguages(), from LANGUAGE,
// LC_ALL, LC_MESSAGES and LANG): Chinese, the C or POSIX locale, or none keep the windows
// Chinese; any other language gives English.
Language languageFor(const QStringList& uiLanguages);

// The folder of the translations beside the running program, as installed and as built.
QString programTranslationsFolder();

// Loads the translation into `translator` and installs it in the application, for English
// only; Chinese needs none. A missing or unreadable translation is reported on stderr and
// leaves the windows Chinese.
void installTranslation(Language language, const QString& folder, QTranslator& translator);

} // namespace ostrel
