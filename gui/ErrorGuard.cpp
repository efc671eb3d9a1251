#include "ErrorGuard.h"

#include "Cp936Text.h"
#include "Dialogs.h"

#include <exception>
#include <optional>

namespace ostrel {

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
    if (message) {
        Dialogs::error(errorDisplayText(*message));
    }
}

QString errorDisplayText(const QString& message)
{
    if (!message.isEmpty() && message.back() > QLatin1Char('.')) {
        return message + QLatin1Char('.');
    }
    return message;
}

} // namespace ostrel
