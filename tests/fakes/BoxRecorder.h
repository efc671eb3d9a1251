#pragma once

// Answers every modal box of the program in a test, recording what it would have shown.

#include "gui/Dialogs.h"

#include <QList>

#include <functional>

namespace ostrel {

class BoxRecorder
{
public:
    BoxRecorder()
    {
        Dialogs::setResponder([this](const Dialogs::Box& box) {
            shown.push_back(box);
            if (onBox) {
                onBox(box);
            }
        });
    }
    ~BoxRecorder() { Dialogs::setResponder({}); }
    BoxRecorder(const BoxRecorder&) = delete;
    BoxRecorder& operator=(const BoxRecorder&) = delete;

    QStringList texts() const
    {
        QStringList list;
        for (const auto& s : shown) {
            list << s.text;
        }
        return list;
    }

    QList<Dialogs::Box> shown;
    // Called for each box after it is recorded, e.g. to note the reader calls made so far.
    std::function<void(const Dialogs::Box&)> onBox;
};

} // namespace ostrel
