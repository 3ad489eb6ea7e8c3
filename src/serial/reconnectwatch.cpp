/*
 * Calls the attempt callback on a repeating timer and, when folders are set, on any change in
 * them, but only between Start and Stop; the folder watcher lives exactly as long as the running
 * timer.
 */
#include "reconnectwatch.h"

#include <QFileSystemWatcher>

ReconnectWatch::ReconnectWatch(std::function<void()> attempt, QObject* parent)
    : QObject(parent), attempt_(std::move(attempt)) {
    timer_.setInterval(kDefaultIntervalMs);
    connect(&timer_, &QTimer::timeout, this, [this] { Attempt(); });
}

ReconnectWatch::~ReconnectWatch() = default;

void ReconnectWatch::Start() {
    if (timer_.isActive()) {
        return;
    }
    timer_.start();
    if (!folders_.isEmpty()) {
        watcher_ = new QFileSystemWatcher(this);
        // A folder that cannot be watched leaves the timer alone to do it.
        watcher_->addPaths(folders_);
        connect(watcher_, &QFileSystemWatcher::directoryChanged, this, [this] { Attempt(); });
    }
}

void ReconnectWatch::Stop() {
    timer_.stop();
    if (watcher_) {
        // Stop may come from the watcher's own signal: delete it later.
        watcher_->disconnect(this);
        watcher_->deleteLater();
        watcher_ = nullptr;
    }
}

void ReconnectWatch::SetWatchedFolders(const QStringList& folders) {
    folders_ = folders;
    if (timer_.isActive()) {
        // Restarting rebuilds the watcher on the new folders; while stopped, the list just waits
        // for the next Start.
        Stop();
        Start();
    }
}

void ReconnectWatch::Attempt() {
    // Drops a nested call made while attempt_ still runs, and a watcher signal already queued when
    // Stop ran.
    if (attempting_ || !timer_.isActive()) {
        return;
    }
    attempting_ = true;
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{attempting_};
    if (attempt_) {
        attempt_();
    }
}
