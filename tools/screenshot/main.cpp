// Draws the main window as a new user first sees it on the simulated reader, after one
// "寻卡", into a PNG file: tools/screenshot/ostrel-screenshot OUTPUT.png

#include "Application.h"
#include "Main.h"

#include <QPixmap>

#include <cstdio>
#include <cstdlib>

int main(int argc, char** argv)
{
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s OUTPUT.png\n", argv[0]);
        return 2;
    }
    setenv("ZELQOR_COM1", "simulator", 1);
    Application app(argc, argv);
    TMainForm window;
    window.show();
    window.ButtonFindCardClick();
    app.processEvents();
    if (!window.grab().save(QString::fromLocal8Bit(argv[1]))) {
        std::fprintf(stderr, "%s: cannot write %s\n", argv[0], argv[1]);
        return 1;
    }
    return 0;
}
