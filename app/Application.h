#pragma once

#include <QApplication>
#include <QObject>
#include <QString>
#include <QTranslator>

namespace ostrel {

// The program's application object: the desktop entry, the icon, the design font and the
// form style for every window, and the last net of event delivery. Every handler enters our
// code through runGuarded, so an error that still reaches notify has crossed Qt's own frames;
// it is shown all the same. It also chooses the windows' language from the user's UI languages,
// before any window exists; the translation comes from `translationsFolder`, by default the one
// beside the program.
class Application : public QApplication
{
public:
    Application(int& argc, char** argv, const QString& translationsFolder = QString());

    bool notify(QObject* receiver, QEvent* event) override;

private:
    QTranslator m_translation;
};

} // namespace ostrel
