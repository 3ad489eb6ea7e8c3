/*
 * Runs DesktopShell::Open against a shell script posing as xdg-open, placed in a temporary
 * directory that PATH is pointed at. The script saves its first argument to a file, so Opened()
 * shows what was passed. Its exit status decides whether the failure callback is called; that
 * callback collects targets in failures. Reports arrive through the event loop, so tests pump
 * events with PumpUntil before checking.
 */
#include "platform/desktop/shell.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

namespace {

// A stand-in xdg-open first on PATH: records its argument and exits with
// the given status, as the real one does when it finds no program (3).
class DesktopShellTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        // PATH is saved here and put back in TearDown, since every test rewrites it for the whole
        // process.
        path = qgetenv("PATH");
    }
    void TearDown() override { qputenv("PATH", path); }

    void InstallOpener(int status) {
        QFile script(dir.filePath("xdg-open"));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // printf '%s' writes the argument with no trailing newline, so Opened() can be compared
        // with the exact target.
        script.write(QStringLiteral("#!/bin/sh\nprintf '%s' \"$1\" > '%1'\nexit %2\n")
                         .arg(dir.filePath("opened"))
                         .arg(status)
                         .toUtf8());
        script.close();
        script.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(dir.path()));
    }

    QString Opened() {
        QFile file(dir.filePath("opened"));
        return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
    }

    // Runs events until done() or ms have passed.
    template <typename Done>
    bool PumpUntil(Done done, int ms = 5000) {
        const QDeadlineTimer deadline(ms);
        while (!done() && !deadline.hasExpired()) {
            QCoreApplication::processEvents();
            QThread::msleep(10);
        }
        // The condition is asked once more after the loop, so a condition met just as the deadline
        // expired still counts.
        return done();
    }

    QTemporaryDir dir;
    QByteArray path;
    platform::DesktopShell shell;
    QStringList failures;
    platform::IShell::FailedFn recordFailure = [this](const QString& t) { failures.append(t); };
};

TEST_F(DesktopShellTest, AnOpenerThatFindsNoProgramIsReported) {
    InstallOpener(3);
    const QString page = dir.filePath("pistavo.html");
    // The page exists, so only the opener's exit status can cause the report.
    QFile(page).open(QIODevice::WriteOnly);
    shell.Open(page, recordFailure);
    ASSERT_TRUE(PumpUntil([&] { return !failures.isEmpty(); }));
    EXPECT_EQ(failures, QStringList{page});
    EXPECT_EQ(Opened(), page);
}

TEST_F(DesktopShellTest, AnOpenerThatSucceedsIsNotReported) {
    InstallOpener(0);
    shell.Open(QStringLiteral("https://www.velquor-pistavo.de"), recordFailure);
    ASSERT_TRUE(PumpUntil([&] { return !Opened().isEmpty(); }));
    // The report would come within a poll after the opener's end.
    PumpUntil([] { return false; }, 500);
    EXPECT_TRUE(failures.isEmpty());
    EXPECT_EQ(Opened(), "https://www.velquor-pistavo.de");
}

TEST_F(DesktopShellTest, WithoutAnOpenerNothingCanOpenAndThatIsReportedAtOnce) {
    qputenv("PATH", QFile::encodeName(dir.path()));  // no xdg-open here
    qunsetenv("BROWSER");
    shell.Open(QStringLiteral("https://www.velquor-pistavo.de"), recordFailure);
    // No events are pumped here: the failure must already be recorded when Open returns.
    EXPECT_EQ(failures, QStringList{"https://www.velquor-pistavo.de"});
}

}  // namespace
