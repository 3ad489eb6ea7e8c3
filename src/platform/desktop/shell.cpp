#include "platform/desktop/shell.h"

#include <QDateTime>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QTimer>
#include <QUrl>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

namespace platform {

namespace {

constexpr int kPollMs = 100;
constexpr int kSlowPollMs = 2000;  // openers that outlived the report window

}  // namespace

DesktopShell::DesktopShell() : poll_(std::make_unique<QTimer>()) {
    poll_->setInterval(kPollMs);
    QObject::connect(poll_.get(), &QTimer::timeout, [this] { Poll(); });
}

// Openers still running (a browser in the foreground) are left to run on.
DesktopShell::~DesktopShell() = default;

void DesktopShell::Open(const QString& target, FailedFn failed) {
    const bool isFile = QFileInfo::exists(target);
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        const QUrl url = isFile ? QUrl::fromLocalFile(target) : QUrl::fromUserInput(target);
        if (!QDesktopServices::openUrl(url) && failed) {
            failed(target);
        }
        return;
    }
    const QByteArray program = QFile::encodeName(opener);
    const QByteArray argument =
        isFile ? QFile::encodeName(QFileInfo(target).absoluteFilePath()) : target.toUtf8();
    char* argv[] = {const_cast<char*>(program.constData()), const_cast<char*>(argument.constData()),
                    nullptr};
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    // A session of its own: the opened program outlives this one.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    const int error = posix_spawn(&pid, program.constData(), nullptr, &attributes, argv, environ);
    posix_spawnattr_destroy(&attributes);
    if (error != 0) {
        if (failed) {
            failed(target);
        }
        return;
    }
    openers_.push_back({pid, target, std::move(failed), QDateTime::currentMSecsSinceEpoch()});
    poll_->setInterval(kPollMs);
    poll_->start();
}

void DesktopShell::Poll() {
    const long long now = QDateTime::currentMSecsSinceEpoch();
    // Reported after the sweep: a handler may open a message box and with it
    // an event loop that polls again.
    std::vector<std::pair<QString, FailedFn>> failures;
    bool watching = false;
    for (auto it = openers_.begin(); it != openers_.end();) {
        int status = 0;
        const pid_t done = waitpid(static_cast<pid_t>(it->pid), &status, WNOHANG);
        if (done == 0) {
            if (it->failed && now - it->startedMs > kReportWindowMs) {
                it->failed = nullptr;
            }
            watching = watching || it->failed;
            ++it;
            continue;
        }
        // An opener reaped elsewhere (done < 0) tells nothing either way.
        const bool failedToOpen = done > 0 && !(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        if (failedToOpen && it->failed) {
            failures.emplace_back(it->target, std::move(it->failed));
        }
        it = openers_.erase(it);
    }
    if (openers_.empty()) {
        poll_->stop();
    } else {
        poll_->setInterval(watching ? kPollMs : kSlowPollMs);
    }
    for (auto& [target, failed] : failures) {
        failed(target);
    }
}

}  // namespace platform
