#include "Application.h"
#include "Main.h"
#include "gui/ErrorGuard.h"
#include "jobs/CardReader.h"
#include "workbench/ReaderHost.h"

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    std::optional<ostrel::Application> application;
    std::unique_ptr<ostrel::TMainForm> window;
    // An error escaping start-up or the event loop is shown, and the program still ends with 0.
    ostrel::runGuarded([&] {
        application.emplace(argc, argv);
        // The card workbench's jobs drive the library's reader, on the main window's connection.
        ostrel::setProgramReader([] { return std::make_unique<jobs::ZelqorReader>(); });
        window = std::make_unique<ostrel::TMainForm>();
        ostrel::MainForm = window.get();
        window->show();
        application->exec();
    });
    ostrel::MainForm = nullptr;
    return 0;
}
