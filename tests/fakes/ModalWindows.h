#pragma once

// Reaching into a modal window from a test: exec() does not return until it closes.

#include <QApplication>
#include <QTimer>
#include <QWidget>

#include <functional>

// Runs `inspect` on the modal window once exec() shows it, then closes that window. With
// `matches`, a modal window it refuses (an outer dialog) is passed over until one it takes shows.
inline void whenModalShown(const std::function<void(QWidget*)>& inspect,
                           const std::function<bool(QWidget*)>& matches = {},
                           int attemptsLeft = 500)
{
    QTimer::singleShot(10, [=] {
        QWidget* modal = QApplication::activeModalWidget();
        if (modal != nullptr && (!matches || matches(modal))) {
            inspect(modal);
            modal->close();
        } else if (attemptsLeft > 0) {
            whenModalShown(inspect, matches, attemptsLeft - 1);
        }
    });
}
