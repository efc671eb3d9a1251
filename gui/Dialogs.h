#pragma once

// Every modal box of the program goes through here, so that tests can answer them.

#include <QString>

#include <functional>

class QWidget;

namespace ostrel {

// The program's title: the main window's caption, the task bar's text and the caption of every
// error box and plain message box. Set on each window, never as the application's display name,
// which the X11 and Wayland plugins would append to every other window's title.
inline constexpr char kApplicationTitle[] =
    QT_TRANSLATE_NOOP("Application", "Ostrel(QZ)读卡器程序");

// The title in the language of the windows.
QString applicationTitle();

namespace Dialogs {

enum class Icon
{
    None,
    Information,
    Error
};

struct Box
{
    QString caption;
    QString text;
    Icon icon = Icon::None;
};

// While a responder is set, boxes are handed to it instead of being shown; an empty function
// brings the real boxes back.
using Responder = std::function<void(const Box&)>;
void setResponder(Responder responder);

// The About box: modal over `owner`, OK only, no icon.
void about(QWidget* owner, const QString& text, const QString& caption);

// The plain message box: the application title as caption, OK only, centred on the screen.
void showMessage(const QString& text);

// A notice modal over the whole application: information icon, OK only.
void information(const QString& text, const QString& caption);

// The error display: the application title as caption, error icon, OK only.
void error(const QString& text);

} // namespace Dialogs

} // namespace ostrel
