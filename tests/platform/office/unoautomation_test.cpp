/*
 * Tests UnoAutomation's failure paths and OfficeCanShowWindows. Broken setups, with a missing
 * Python, bridge script or office program, must throw EAutomationError of the listed kind. An
 * unknown server name must appear in the error message. OfficeCanShowWindows runs against
 * temporary installation trees in a given environment. HungOffice supplies a start program that
 * records its process number and then sleeps, so the tests can check that Abort from another
 * thread, or a call timeout, ends both the call and that process.
 */
#include "platform/office/unoautomation.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <optional>
#include <ostream>
#include <thread>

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

// An empty script keeps the UnoOptions default for bridgeScript. The process id in pipeName keeps
// test processes running at once from sharing a pipe.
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
    // Both calls must throw, and the kind is checked on the second, so a failed first attempt must
    // not turn into a different error the next time.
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
        // The only check is that the message names the requested server; the office program here
        // does not exist.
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
    // Builds root/program/soffice as an empty executable, plus a relative link bin/soffice
    // pointing to it. Both the bare name, found through the environment's PATH, and the full bin
    // path must be followed to program. That is where libvcllo.so lies and, if windowPlugin is
    // set, libvclplug_genlo.so.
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
    // A fresh environment holds just these three variables; an empty value stands for no display
    // of that kind.
    QProcessEnvironment env;
    env.insert("PATH", root.filePath("bin"));
    env.insert("DISPLAY", GetParam().display);
    env.insert("WAYLAND_DISPLAY", GetParam().wayland);
    EXPECT_EQ(platform::OfficeCanShowWindows(env, "soffice"), GetParam().canShow);
    EXPECT_EQ(platform::OfficeCanShowWindows(env, root.filePath("bin/soffice")),
              GetParam().canShow);
}

// A display, X or Wayland, and the window plugin are both needed; if either is missing the answer
// is false.
INSTANTIATE_TEST_SUITE_P(
    Machines, OfficeCanShowWindowsTest,
    testing::Values(OfficeLayout{"Desktop", ":0", "", true, true},
                    OfficeLayout{"Wayland", "", "wayland-0", true, true},
                    OfficeLayout{"NoDisplay", "", "", true, false},
                    OfficeLayout{"DisplayLessOffice", ":99", "", false, false}),
    [](const testing::TestParamInfo<OfficeLayout>& info) { return info.param.name; });

}  // namespace

namespace {

// An office that hangs: a start program that never opens its pipe (as a
// LibreOffice stopped with SIGSTOP or waiting in a dialog nobody sees). It
// writes its process number first, so the test knows what must end.
class HungOffice {
  public:
    HungOffice() {
        QFile script(dir_.filePath("soffice"));
        script.open(QIODevice::WriteOnly);
        // exec makes sleep take over the shell's process, so the number echoed is the one that
        // keeps running.
        script.write("#!/bin/sh\necho $$ > \"" + dir_.filePath("pid").toUtf8() +
                     "\"\nexec sleep 600\n");
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    UnoOptions Options(int callTimeoutSeconds) const {
        UnoOptions options;
        options.soffice = dir_.filePath("soffice");
        options.pipeName = QString("pistavo_hung_%1").arg(QCoreApplication::applicationPid());
        options.profileDir = dir_.filePath("profile");
        options.documentsDir = dir_.path();
        options.headless = true;
        // A start timeout of 600 seconds keeps that timeout from firing, leaving the call timeout
        // or Abort to end each test.
        options.startTimeoutSeconds = 600;
        options.callTimeoutSeconds = callTimeoutSeconds;
        return options;
    }

    // The office's process number once it has started (0: not within a minute).
    pid_t Started() const {
        // 600 tries 100 ms apart make up the minute. A pid file still empty or half written reads
        // as 0 and is tried again.
        for (int i = 0; i < 600; ++i) {
            QFile file(dir_.filePath("pid"));
            if (file.open(QIODevice::ReadOnly)) {
                const pid_t pid = file.readAll().trimmed().toInt();
                if (pid > 0) {
                    return pid;
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return 0;
    }

    // True while pid runs (a zombie waiting for its reaper has ended).
    static bool Running(pid_t pid) {
        QFile stat(QString("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QByteArray text = stat.readAll();
        // The command name in parentheses can itself contain ')', so the last one is used; the
        // state letter sits two bytes after it. A missing stat file counts as ended, and a missing
        // parenthesis counts as running.
        const qsizetype paren = text.lastIndexOf(')');
        return paren < 0 || text.mid(paren + 2, 1) != "Z";
    }

    // Waits up to a minute for pid to end.
    static bool Ends(pid_t pid) {
        for (int i = 0; i < 600 && Running(pid); ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
        return !Running(pid);
    }

  private:
    QTemporaryDir dir_;
};

TEST(UnoAutomationHungOffice, AbortFromAnotherThreadEndsTheOfficeAndTheCall) {
    HungOffice office;
    // With a 600-second call timeout, the call can end within the test only through Abort.
    UnoAutomation automation(office.Options(600));
    std::optional<EAutomationError> failure;
    std::thread worker([&] {
        try {
            automation.CreateObject("Excel.Application");
        } catch (const EAutomationError& e) {
            // Written on the worker thread and read only after join.
            failure = e;
        }
    });
    // Abort is issued only once the office has started, so it meets a running process.
    const pid_t pid = office.Started();
    ASSERT_GT(pid, 0) << "the office was never started";
    EXPECT_TRUE(automation.Abort());
    worker.join();
    ASSERT_TRUE(failure);
    EXPECT_EQ(failure->Kind(), platform::AutomationFailure::Cancelled) << failure->what();
    EXPECT_TRUE(failure->OfficeEnded());
    EXPECT_TRUE(HungOffice::Ends(pid)) << "the hung office was left running";
}

TEST(UnoAutomationHungOffice, StalledCallEndsTheOffice) {
    HungOffice office;
    // A 10-second call timeout: the office never answers, so CreateObject must fail with NoAnswer
    // and end the office itself.
    UnoAutomation automation(office.Options(10));
    try {
        automation.CreateObject("Excel.Application");
        FAIL() << "no error";
    } catch (const EAutomationError& e) {
        EXPECT_EQ(e.Kind(), platform::AutomationFailure::NoAnswer) << e.what();
        EXPECT_TRUE(e.OfficeEnded());
    }
    const pid_t pid = office.Started();
    ASSERT_GT(pid, 0);
    EXPECT_TRUE(HungOffice::Ends(pid)) << "the hung office was left running";
}

}  // namespace
