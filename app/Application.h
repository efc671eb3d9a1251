#pragma once

#include <QApplication>
#include <QString>

#include <functional>

// The program's title: the main window's caption, the task bar's text and every error box's
// caption.
inline const QString kApplicationTitle = QStringLiteral("Ostrel(QZ)读卡器程序");

// Guards event delivery: an error raised while an event is handled ends that handler and is
// shown by the error display, so no exception crosses the Qt event loop.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};

// Runs `command`; an error it raises ends it there and is shown by the error display. Errors
// derived from std::exception show their message (code page 936 text); anything else thrown
// shows an empty message.
void runGuarded(const std::function<void()>& command);

// The error display's text: the message, with a full stop appended when its last character
// sorts after the full stop.
QString errorDisplayText(const QString& message);
