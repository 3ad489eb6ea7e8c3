#include "platform/office/unoautomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <ostream>

using platform::EAutomationError;
using platform::UnoAutomation;
using platform::UnoOptions;

namespace {

// A bridge or office that cannot run is an automation error, never a hang or
// a crash, and the next call tries again.
struct BrokenCase {
    const char* name;
    UnoOptions options;
    platform::AutomationFailure kind;  // what starting the office fails with
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

UnoOptions Broken(QString python, QString script, QString soffice) {
    UnoOptions options;
    options.python = std::move(python);
    if (!script.isEmpty()) {
        options.bridgeScript = std::move(script);
    }
    options.soffice = std::move(soffice);
    options.pipeName = QString("pistavo_broken_%1").arg(QCoreApplication::applicationPid());
    options.documentsDir = QDir::tempPath();
    options.headless = true;
    options.callTimeoutSeconds = 60;
    return options;
}

class UnoAutomationBrokenTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(UnoAutomationBrokenTest, FailsWithAnAutomationError) {
    UnoAutomation automation(GetParam().options);
    EXPECT_THROW(automation.GetActiveObject("Excel.Application"), EAutomationError);
    try {
        automation.CreateObject("Word.Basic");
        FAIL() << "no error";
    } catch (const EAutomationError& e) {
        EXPECT_EQ(e.Kind(), GetParam().kind) << e.what();
    }
}

INSTANTIATE_TEST_SUITE_P(
    Setups, UnoAutomationBrokenTest,
    testing::Values(BrokenCase{"NoPython", Broken("/nonexistent/python3", "", "soffice"),
                               platform::AutomationFailure::NoBridge},
                    BrokenCase{"NoBridgeScript",
                               Broken("/usr/bin/python3", "/nonexistent/unobridge.py", "soffice"),
                               platform::AutomationFailure::NoBridge},
                    BrokenCase{"NoOffice", Broken("/usr/bin/python3", "", "/nonexistent/soffice"),
                               platform::AutomationFailure::NoOffice}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(UnoAutomation, UnknownServerIsAnError) {
    UnoAutomation automation(Broken("/usr/bin/python3", "", "/nonexistent/soffice"));
    try {
        automation.CreateObject("Lotus.123");
        FAIL() << "no error";
    } catch (const EAutomationError& e) {
        EXPECT_TRUE(e.Message().contains("Lotus.123")) << e.what();
    }
}

// An office installation as the packages lay it out: bin/soffice links to
// the start program among the office's libraries.
struct OfficeLayout {
    const char* name;
    const char* display;
    const char* wayland;
    bool windowPlugin;  // false: the display-less packages
    bool canShow;
};

void PrintTo(const OfficeLayout& c, std::ostream* os) {
    *os << c.name;
}

class OfficeCanShowWindowsTest : public testing::TestWithParam<OfficeLayout> {};

TEST_P(OfficeCanShowWindowsTest, NeedsADisplayAndAWindowPlugin) {
    QTemporaryDir root;
    QDir(root.path()).mkpath("program");
    QDir(root.path()).mkpath("bin");
    QFile program(root.filePath("program/soffice"));
    ASSERT_TRUE(program.open(QIODevice::WriteOnly));
    program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    program.close();
    ASSERT_TRUE(QFile::link("../program/soffice", root.filePath("bin/soffice")));
    QFile(root.filePath("program/libvcllo.so")).open(QIODevice::WriteOnly);
    if (GetParam().windowPlugin) {
        QFile(root.filePath("program/libvclplug_genlo.so")).open(QIODevice::WriteOnly);
    }
    QProcessEnvironment env;
    env.insert("PATH", root.filePath("bin"));
    env.insert("DISPLAY", GetParam().display);
    env.insert("WAYLAND_DISPLAY", GetParam().wayland);
    EXPECT_EQ(platform::OfficeCanShowWindows(env, "soffice"), GetParam().canShow);
    EXPECT_EQ(platform::OfficeCanShowWindows(env, root.filePath("bin/soffice")),
              GetParam().canShow);
}

INSTANTIATE_TEST_SUITE_P(
    Machines, OfficeCanShowWindowsTest,
    testing::Values(OfficeLayout{"Desktop", ":0", "", true, true},
                    OfficeLayout{"Wayland", "", "wayland-0", true, true},
                    OfficeLayout{"NoDisplay", "", "", true, false},
                    OfficeLayout{"DisplayLessOffice", ":99", "", false, false}),
    [](const testing::TestParamInfo<OfficeLayout>& info) { return info.param.name; });

}  // namespace
