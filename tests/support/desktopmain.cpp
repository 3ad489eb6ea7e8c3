// Main of the test programs that meet the window as a user does: with
// PISTAVO_TEST_DESKTOP=xvfb on a private X server of their own, else on
// Qt's offscreen platform. Never on the desktop the tests were started from.
#include "support/xvfbserver.h"

#include <QApplication>
#include <QByteArray>

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>

int main(int argc, char** argv) {
    std::unique_ptr<XvfbServer> xvfb;
    if (qEnvironmentVariable("PISTAVO_TEST_DESKTOP") == "xvfb") {
        xvfb = std::make_unique<XvfbServer>();
        if (xvfb->Display().empty()) {
            fprintf(stderr, "Xvfb could not be started\n");
            return 1;
        }
        qputenv("DISPLAY", QByteArray::fromStdString(xvfb->Display()));
        qputenv("QT_QPA_PLATFORM", "xcb");
    } else {
        qunsetenv("DISPLAY");
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    qunsetenv("WAYLAND_DISPLAY");
    int result = 0;
    {
        QApplication app(argc, argv);
        ::testing::InitGoogleTest(&argc, argv);
        result = RUN_ALL_TESTS();
    }
    return result;
}
