#pragma once

// The one way in to our code from a signal, an action or an event: an error a handler raises
// ends there and is shown by the error display, so it never crosses one of Qt's frames.

#include <QObject>
#include <QString>

#include <functional>

namespace ostrel {

// Runs `command`; an error it raises ends it there and is shown by the error display once the
// error is handled. Errors derived from std::exception show their message (code page 936
// text); anything else thrown shows an empty message.
void runGuarded(const std::function<void()>& command);

// Connects `signal` to `handler` through runGuarded, so that an error raised by the handler
// ends in the error display before it can reach the frames of the toolkit that emitted it.
template <typename Sender, typename Signal, typename Receiver>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, Receiver* receiver,
                                       void (Receiver::*handler)())
{
    return QObject::connect(sender, signal, receiver, [receiver, handler] {
        runGuarded([receiver, handler] { (receiver->*handler)(); });
    });
}

// The error display's text: the message, with a full stop appended when its last character
// sorts after the full stop.
QString errorDisplayText(const QString& message);

} // namespace ostrel
