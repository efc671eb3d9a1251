#pragma once

// The real main window on the real library, whose simulated reader holds one MIFARE Classic 1K
// card (UID 0A 1B 2C 3D). The card keeps its contents for the whole process.

#include "Application.h"
#include "BoxRecorder.h"
#include "Main.h"

#include <QStringList>
#include <QTest>

#include <memory>

class SimulatorWindowFixture
{
public:
    std::unique_ptr<BoxRecorder> boxes;
    std::unique_ptr<TMainForm> window;

    void start()
    {
        boxes = std::make_unique<BoxRecorder>();
        window = std::make_unique<TMainForm>();
        MainForm = window.get();
        window->show();
    }

    void finish()
    {
        if (window)
            window->close();
        window.reset();
        MainForm = nullptr;
        boxes.reset();
    }

    QStringList logLines() const { return window->MainRichEdit->store().lines(); }

    // The last `count` lines of the log pane.
    QStringList lastLines(int count) const
    {
        const QStringList lines = logLines();
        return lines.mid(lines.size() - count);
    }
};

#define SIMULATOR_TEST_MAIN(TestClass)                                                             \
    int main(int argc, char** argv)                                                                \
    {                                                                                              \
        Application application(argc, argv);                                                       \
        TestClass test;                                                                            \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
