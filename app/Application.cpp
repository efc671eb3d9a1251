#include "Application.h"

#include "Language.h"
#include "gui/ErrorGuard.h"
#include "widgets/FormStyle.h"

#include <QIcon>
#include <QLocale>

namespace ostrel {

Application::Application(int& argc, char** argv, const QString& translationsFolder)
    : QApplication(argc, argv)
{
    installTranslation(languageFor(QLocale::system().uiLanguages()),
                       translationsFolder.isEmpty() ? programTranslationsFolder()
                                                    : translationsFolder,
                       m_translation);
    // Installed, the desktop pairs the windows with ostrel.desktop and the theme's icon.
    setDesktopFileName(QStringLiteral("ostrel"));
    // The card workbench keeps its key files and recent files in QSettings, which needs an
    // organisation to have a file: ~/.config/Ostrel/ostrel.conf. The application name stays the
    // program's file name, as the window class has it.
    setOrganizationName(QStringLiteral("Ostrel"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("ostrel")));
    provideDesignFontStandIns();
    // Every control, message boxes and menus included, is in the design font; and no
    // control is ever laid out in a font it does not keep.
    setFont(designFont());
    setStyle(new FormStyle(style()->name()));
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

} // namespace ostrel
