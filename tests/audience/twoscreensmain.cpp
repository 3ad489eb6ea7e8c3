// Main of the tests on the two-monitor desktop: the desktop is started once
// for all of them, and the tests skip when its tools are missing.
#include "twoscreendesktop.h"

#include <QStandardPaths>

#include <cstdio>

int main(int argc, char** argv) {
    const bool tools = !QStandardPaths::findExecutable("Xvfb").isEmpty() &&
                       !QStandardPaths::findExecutable("xrandr").isEmpty() &&
                       !QStandardPaths::findExecutable("openbox").isEmpty() &&
                       !QStandardPaths::findExecutable("xprop").isEmpty() &&
                       !QStandardPaths::findExecutable("xwininfo").isEmpty() &&
                       !QStandardPaths::findExecutable("xmessage").isEmpty();
    if (!tools) {
        fprintf(
            stderr,
            "Xvfb, xrandr, openbox, xprop, xwininfo or xmessage absent (scripts/install-deps)\n");
        return 0;
    }
    TwoScreenDesktop desktop;
    if (desktop.Display().empty()) {
        fprintf(stderr, "the two-screen desktop could not be started\n");
        return 1;
    }
    qputenv("QT_QPA_PLATFORM", "xcb");
    qunsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
