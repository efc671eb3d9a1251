#include "Application.h"

#include "Cp936Text.h"
#include "Dialogs.h"
#include "FormStyle.h"
#include "Language.h"

#include <QFont>
#include <QIcon>
#include <QLocale>
#include <QStringList>

#include <exception>
#include <optional>

namespace {

const QString kDesignFontFamily = QStringLiteral("MS Sans Serif");
const QStringList kDesignFontStandIns{QStringLiteral("DejaVu Sans Condensed"),
                                      QStringLiteral("Liberation Sans Narrow")};

} // namespace

Application::Application(int& argc, char** argv, const QString& translationsFolder)
    : QApplication(argc, argv)
{
    installTranslation(languageFor(QLocale::system().uiLanguages()),
                       translationsFolder.isEmpty() ? programTranslationsFolder()
                                                    : translationsFolder,
                       m_translation);
    // Installed, the desktop pairs the windows with ostrel.desktop and the theme's icon.
    setDesktopFileName(QStringLiteral("ostrel"));
    setWindowIcon(QIcon::fromTheme(QStringLiteral("ostrel")));
    // Where the design font is missing, a condensed face keeps a block's 32 digits inside its
    // edit as MS Sans Serif did; without one the desktop's font and its fallbacks are used.
    if (QFont::substitutes(kDesignFontFamily).isEmpty())
        QFont::insertSubstitutions(kDesignFontFamily, kDesignFontStandIns);
    // Every control, message boxes and menus included, is in the design font; and no
    // control is ever laid out in a font it does not keep.
    setFont(designFont());
    setStyle(new FormStyle(style()->name()));
}

QString applicationTitle()
{
    return QCoreApplication::translate("Application", kApplicationTitle);
}

QFont designFont()
{
    return QFont(kDesignFontFamily, 8);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void runGuarded(const std::function<void()>& command)
{
    // The box runs an event loop of its own, so it is shown only after the error is handled.
    std::optional<QString> message;
    try {
        command();
    } catch (const std::exception& error) {
        message = fromCp936Bytes(error.what());
    } catch (...) {
        message = QString();
    }
    if (message)
        Dialogs::error(errorDisplayText(*message));
}

QString errorDisplayText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
