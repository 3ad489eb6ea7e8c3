/*
 * Finds journals whose program no longer runs by taking a non-blocking exclusive flock on each
 * session file, and keeps that lock through the descriptor each OrphanJournal owns. Find opens,
 * locks, reads and replays each file; KeepAside and Remove then act on the path and close the
 * descriptor, which gives up the lock, as destruction does. A moved-from object holds -1 and
 * closes nothing.
 */
#include "protocol/orphanjournal.h"

#include "platform/base/fdread.h"
#include "protocol/journalfiles.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <utility>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace journalfiles;

std::vector<OrphanJournal> OrphanJournal::Find(const QString& folder) {
    std::vector<OrphanJournal> found;
    const QDir dir(folder);
    QStringList names =
        dir.entryList({kSessionPrefix + QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());  // the stamp in the name sorts by time
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const int fd = ::open(LocalPath(path).c_str(), O_RDWR | O_CLOEXEC);
        // A file that cannot be opened, locked or read is skipped silently rather than reported.
        if (fd < 0) {
            continue;
        }
        QByteArray bytes;
        // A lock held means its program still runs.
        if (::flock(fd, LOCK_EX | LOCK_NB) != 0 || platform::ReadToEnd(fd, bytes) != 0) {
            ::close(fd);
            continue;
        }
        found.push_back(OrphanJournal(fd, path, ReplayJournal(bytes)));
    }
    return found;
}

OrphanJournal::OrphanJournal(int fd, QString path, JournalReplay replay)
    : fd_(fd), path_(std::move(path)), replay_(std::move(replay)) {}

OrphanJournal::OrphanJournal(OrphanJournal&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      replay_(std::move(other.replay_)) {}

OrphanJournal& OrphanJournal::operator=(OrphanJournal&& other) noexcept {
    if (this != &other) {
        // This object's own descriptor is closed first, so its old lock is not held after it takes
        // over the other's.
        Release();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        replay_ = std::move(other.replay_);
    }
    return *this;
}

OrphanJournal::~OrphanJournal() {
    Release();
}

void OrphanJournal::Release() {
    if (fd_ >= 0) {
        ::close(fd_);
        fd_ = -1;
    }
}

bool OrphanJournal::KeepAside() {
    // The rename happens while the lock is still held, so another program's Find cannot take the
    // file in between; the lock is released whether or not the rename succeeded.
    const bool ok =
        ::rename(LocalPath(path_).c_str(), LocalPath(KeptJournalPath(path_)).c_str()) == 0;
    Release();
    return ok;
}

bool OrphanJournal::Remove() {
    const bool ok = ::unlink(LocalPath(path_).c_str()) == 0;
    Release();
    return ok;
}

QString KeptJournalPath(const QString& path) {
    const QFileInfo info(path);
    QString base = info.completeBaseName();
    if (base.startsWith(kSessionPrefix)) {
        base = kKeptPrefix + base.mid(kSessionPrefix.size());
    } else {
        base = kKeptPrefix + base;
    }
    const QDir dir = info.absoluteDir();
    QString candidate = dir.filePath(base + kSuffix);
    // While the kept name exists, "-1", "-2", ... is tried before the suffix until a free name is
    // found.
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = dir.filePath(base + QLatin1Char('-') + QString::number(n) + kSuffix);
    }
    return candidate;
}
