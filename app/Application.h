#pragma once

#include <QApplication>
#include <QObject>

// The program's application object: the desktop entry, the icon, the design font and the
// form style for every window, and the last net of event delivery. Every handler enters our
// code through runGuarded, so an error that still reaches notify has crossed Qt's own frames;
// it is shown all the same.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv);

    bool notify(QObject* receiver, QEvent* event) override;
};
