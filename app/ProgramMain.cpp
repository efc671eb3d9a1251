#include "Application.h"
#include "Main.h"
#include "gui/ErrorGuard.h"

#include <memory>
#include <optional>

int main(int argc, char** argv)
{
    std::optional<Application> application;
    std::unique_ptr<TMainForm> window;
    // An error escaping start-up or the event loop is shown, and the program still ends with 0.
    runGuarded([&] {
        application.emplace(argc, argv);
        window = std::make_unique<TMainForm>();
        MainForm = window.get();
        window->show();
        application->exec();
    });
    MainForm = nullptr;
    return 0;
}
