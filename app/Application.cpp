#include "Application.h"

#include "Cp936Text.h"
#include "Dialogs.h"

#include <exception>

Application::Application(int& argc, char** argv) : QApplication(argc, argv)
{
    setApplicationDisplayName(kApplicationTitle);
}

bool Application::notify(QObject* receiver, QEvent* event)
{
    bool handled = false;
    runGuarded([&] { handled = QApplication::notify(receiver, event); });
    return handled;
}

void runGuarded(const std::function<void()>& command)
{
    try {
        command();
    } catch (const std::exception& error) {
        Dialogs::error(errorDisplayText(fromCp936Bytes(error.what())));
    } catch (...) {
        Dialogs::error(errorDisplayText(QString()));
    }
}

QString errorDisplayText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.'))
        return message + QLatin1Char('.');
    return message;
}
