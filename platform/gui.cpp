/*
 * Creates the process's one QApplication on the first call and returns the same object on every
 * later call.
 */
#include "platform/gui.h"

#include "platform/process.h"

#include <QApplication>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace platform::gui {

QApplication& application()
{
    static QApplication* app = nullptr;
    if (!app) {
        const char* platformName = std::getenv("QT_QPA_PLATFORM");
        // An unset or empty QT_QPA_PLATFORM, or one starting with xcb, selects the X platform,
        // which needs DISPLAY; other platforms skip this check.
        const bool wantsX = !platformName || !*platformName || std::strncmp(platformName, "xcb", 3) == 0;
        const char* display = std::getenv("DISPLAY");
        if (wantsX && (!display || !*display)) {
            std::fprintf(stderr, "zentrova: no display to connect to (DISPLAY is not set)\n");
            process::endNow(1);
        }
        // Static because QApplication keeps references to argc and argv for as long as it lives.
        static int argc = 1;
        static char name[] = "zentrova";
        static char* argv[] = {name, nullptr};
        app = new QApplication(argc, argv);
        // The windows decide when the program ends, not the last window closing.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    return *app;
}

} // namespace platform::gui
