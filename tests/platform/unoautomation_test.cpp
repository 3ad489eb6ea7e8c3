/*
 * Checks that UnoAutomation reports a missing Python, a missing bridge script or a missing office
 * program as an EAutomationError from both GetActiveObject and CreateObject. It also checks that
 * an unknown server name is named in the error's message.
 */
#include "platform/unoautomation.h"

#include <QCoreApplication>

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
};

// Shown in test listings by its name rather than as raw bytes.
void PrintTo(const BrokenCase& c, std::ostream* os) {
    *os << c.name;
}

// An empty script keeps the default bridge script, so each case breaks just one part of the setup.
UnoOptions Broken(QString python, QString script, QString soffice) {
    UnoOptions options;
    options.python = std::move(python);
    if (!script.isEmpty()) {
        options.bridgeScript = std::move(script);
    }
    options.soffice = std::move(soffice);
    // The process id keeps the pipe name apart from test processes running at the same time.
    options.pipeName = QString("pistavo_broken_%1").arg(QCoreApplication::applicationPid());
    options.headless = true;
    options.callTimeoutSeconds = 60;
    return options;
}

class UnoAutomationBrokenTest : public testing::TestWithParam<BrokenCase> {};

TEST_P(UnoAutomationBrokenTest, FailsWithAnAutomationError) {
    UnoAutomation automation(GetParam().options);
    // Both calls go to the same object, so the second must fail on its own rather than reuse the
    // first attempt's state.
    EXPECT_THROW(automation.GetActiveObject("Excel.Application"), EAutomationError);
    EXPECT_THROW(automation.CreateObject("Word.Basic"), EAutomationError);
}

INSTANTIATE_TEST_SUITE_P(
    Setups, UnoAutomationBrokenTest,
    testing::Values(BrokenCase{"NoPython", Broken("/nonexistent/python3", "", "soffice")},
                    BrokenCase{"NoBridgeScript",
                               Broken("/usr/bin/python3", "/nonexistent/unobridge.py", "soffice")},
                    BrokenCase{"NoOffice", Broken("/usr/bin/python3", "", "/nonexistent/soffice")}),
    [](const testing::TestParamInfo<BrokenCase>& info) { return info.param.name; });

TEST(UnoAutomation, UnknownServerIsAnError) {
    UnoAutomation automation(Broken("/usr/bin/python3", "", "/nonexistent/soffice"));
    try {
        automation.CreateObject("Lotus.123");
        // Reached only when CreateObject returns instead of throwing.
        FAIL() << "no error";
    } catch (const EAutomationError& e) {
        EXPECT_TRUE(e.Message().contains("Lotus.123")) << e.what();
    }
}

}  // namespace
