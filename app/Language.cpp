/*
 * Picks the windows' language from the user's UI languages. For English only, it loads the one
 * translation file from a folder and installs it in the application.
 */
#include "Language.h"

#include <QCoreApplication>
#include <QDir>
#include <QLocale>
#include <QTranslator>

#include <cstdio>

namespace ostrel {

namespace {

// The base name only; QTranslator::load adds the .qm suffix when it searches the folder.
const QString kEnglishTranslation = QStringLiteral("ostrel_en");

} // namespace

Language languageFor(const QStringList& uiLanguages)
{
    // An empty list leaves nothing to decide by, so the source language stays.
    if (uiLanguages.isEmpty()) {
        return Language::Chinese;
    }
    // Qt names the C and POSIX locales "C"; a name it cannot read is the C locale as well.
    const QLocale::Language first = QLocale(uiLanguages.first()).language();
    if (first == QLocale::C || first == QLocale::AnyLanguage || first == QLocale::Chinese) {
        return Language::Chinese;
    }
    return Language::English;
}

QString programTranslationsFolder()
{
    // cleanPath resolves the parts of the compiled-in relative path, so the folder is found from
    // the executable's folder rather than the working directory.
    return QDir::cleanPath(QCoreApplication::applicationDirPath() + QLatin1Char('/') +
                           QStringLiteral(OSTREL_TRANSLATIONS_FROM_PROGRAM));
}

void installTranslation(Language language, const QString& folder, QTranslator& translator)
{
    if (language == Language::Chinese) {
        return;
    }
    // On failure nothing is installed, so tr() keeps returning the Chinese source texts.
    if (!translator.load(kEnglishTranslation, folder)) {
        std::fprintf(stderr,
                     "ostrel: no English translation %s.qm in %s; the window stays "
                     "Chinese\n",
                     qPrintable(kEnglishTranslation), qPrintable(QDir::toNativeSeparators(folder)));
        return;
    }
    // installTranslator keeps only the address, so the translator must outlive its use;
    // Application holds it as a member.
    QCoreApplication::installTranslator(&translator);
}

} // namespace ostrel
