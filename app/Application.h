#pragma once

#include <QApplication>
#include <QFont>
#include <QObject>
#include <QString>
#include <QTranslator>

#include <functional>

// The program's title: the main window's caption, the task bar's text and the caption of every
// error box and plain message box. Set on each window, never as the application's display name,
// which the X11 and Wayland plugins would append to every other window's title.
inline constexpr char kApplicationTitle[] =
    QT_TRANSLATE_NOOP("Application", "Ostrel(QZ)读卡器程序");

// The title in the language of the windows.
QString applicationTitle();

// The font both windows are designed in, MS Sans Serif of 8 points (a stand-in where it is
// missing), as the forms set it on themselves.
QFont designFont();

// The last net of event delivery. Every handler enters our code through runGuarded, so an error
// that still reaches this point has crossed Qt's own frames; it is shown all the same.
// It also chooses the windows' language from the user's UI languages, before any window exists;
// the translation comes from `translationsFolder`, by default the one beside the program.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv, const QString& translationsFolder = QString());

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_translation;
};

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
