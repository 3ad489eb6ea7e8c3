#include "protocol/protocoljournal.h"

#include "protocol/journalfiles.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <string>

#include <cstdio>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

using namespace journalfiles;

namespace {

// Writes all of bytes; 0 or the errno of the failure.
int WriteAll(int fd, const QByteArray& bytes) {
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            return errno;
        }
        if (n == 0) {
            return EIO;
        }
        done += n;
    }
    return 0;
}

void SyncFolder(const QString& folder) {
    const int dir = ::open(LocalPath(folder).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
}

}  // namespace

QString DefaultJournalFolder() {
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.local/state");
    }
    return base + QStringLiteral("/pistavo");
}

QString JournalErrorText(int err) {
    switch (err) {
        case ENOSPC:
        case EDQUOT:
        case EFBIG:
            return QStringLiteral("Auf dem Datenträger ist kein Platz mehr.");
        case EACCES:
        case EPERM:
            return QStringLiteral("Es fehlt die Berechtigung zum Schreiben.");
        case EROFS:
            return QStringLiteral("Der Datenträger ist schreibgeschützt.");
        case ENOENT:
        case ENOTDIR:
            return QStringLiteral("Der Ordner ist nicht vorhanden.");
        case EIO:
            return QStringLiteral("Der Datenträger meldet einen Schreibfehler.");
        default:
            return QStringLiteral("Systemfehler %1.").arg(err);
    }
}

// ---- ProtocolJournal ----

std::unique_ptr<ProtocolJournal> ProtocolJournal::Open(const QString& folder, QString* error) {
    auto fail = [error, &folder](int err) {
        if (error) {
            *error = folder + QStringLiteral(": ") + JournalErrorText(err);
        }
        return nullptr;
    };
    // Past the file-size limit the system would end the program with
    // SIGXFSZ, taking the protocol with it; ignored, the write fails with
    // EFBIG and is reported.
    std::signal(SIGXFSZ, SIG_IGN);
    if (!QDir().mkpath(folder)) {
        return fail(errno ? errno : EACCES);
    }
    const qint64 pid = QCoreApplication::applicationPid();
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd_HH-mm-ss"));
    const QString name = kSessionPrefix + stamp + QLatin1Char('-') + QString::number(pid);
    // Locked under a name the search for orphans ignores, then linked to its
    // own name: no other program can see it unlocked, and no journal is
    // ever replaced.
    const std::string temp =
        LocalPath(QDir(folder).filePath(QLatin1Char('.') + name + QStringLiteral(".tmp")));
    const int fd = ::open(temp.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(errno);
    }
    const QByteArray header = JournalHeaderRecord(pid);
    int err = 0;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
        err = errno;
    } else if ((err = WriteAll(fd, header)) == 0 && ::fdatasync(fd) != 0) {
        err = errno;
    }
    QString path;
    for (int n = 0; err == 0; ++n) {
        path = QDir(folder).filePath(
            (n == 0 ? name : name + QLatin1Char('-') + QString::number(n)) + kSuffix);
        if (::link(temp.c_str(), LocalPath(path).c_str()) == 0) {
            break;
        }
        if (errno != EEXIST) {
            err = errno;
        }
    }
    ::unlink(temp.c_str());
    if (err != 0) {
        ::close(fd);
        return fail(err);
    }
    SyncFolder(folder);
    return std::unique_ptr<ProtocolJournal>(new ProtocolJournal(fd, path, header.size()));
}

ProtocolJournal::ProtocolJournal(int fd, QString path, qint64 size)
    : fd_(fd), path_(std::move(path)), good_(size), synced_(size) {
    worker_ = std::thread([this] { Run(); });
}

ProtocolJournal::~ProtocolJournal() {
    Stop();
    if (fd_ >= 0) {
        ::close(fd_);
    }
}

void ProtocolJournal::Stop() {
    {
        std::lock_guard lock(mutex_);
        stop_ = true;
        hold_ = false;  // one last attempt at what is queued
        syncHold_ = false;
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ProtocolJournal::Record(const ProtocolChange& change) {
    if (JournalRowCount(change) >= kJournalBulkRows) {
        {
            std::lock_guard lock(mutex_);
            queue_.push_back({{}, change});
            hold_ = false;
        }
        wake_.notify_all();
        return;
    }
    QByteArray lines = EncodeJournalRecord(change);
    {
        std::lock_guard lock(mutex_);
        if (!queue_.empty() || writing_ || hold_ || !worker_.joinable()) {
            // Behind what waits, so the file keeps the order of the changes.
            queue_.push_back({std::move(lines), std::nullopt});
            hold_ = false;
        } else if (const int err = WriteAll(fd_, lines); err == 0) {
            good_ += lines.size();
        } else {
            // A torn tail would end every later replay there: cut it off;
            // the worker writes the change again at the next attempt.
            while (::ftruncate(fd_, good_) != 0 && errno == EINTR) {
            }
            queue_.push_back({std::move(lines), std::nullopt});
            hold_ = true;
            ++failures_;
            Failed(err);
        }
    }
    wake_.notify_all();
}

bool ProtocolJournal::Flush() {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) {
        return queue_.empty() && synced_ >= good_;
    }
    const std::uint64_t since = failures_;
    hold_ = false;
    syncHold_ = false;
    wake_.notify_all();
    wake_.wait(lock, [&] {
        return (queue_.empty() && !writing_ && synced_ >= good_) || failures_ > since;
    });
    return queue_.empty() && !writing_ && synced_ >= good_;
}

bool ProtocolJournal::Close(bool keepAside) {
    const bool written = Flush();
    Stop();
    const std::string local = LocalPath(path_);
    bool done = false;
    if (keepAside) {
        done = ::rename(local.c_str(), LocalPath(KeptJournalPath(path_)).c_str()) == 0;
    } else {
        done = written && ::unlink(local.c_str()) == 0;
    }
    if (done) {
        SyncFolder(QFileInfo(path_).absolutePath());
    }
    ::close(fd_);
    fd_ = -1;
    return written && done;
}

// Called with the lock held.
void ProtocolJournal::Failed(int err) {
    if (reported_) {
        return;
    }
    reported_ = true;
    const QString reason = JournalErrorText(err);
    QMetaObject::invokeMethod(
        this,
        [this, reason] {
            if (OnWriteFailed)
                OnWriteFailed(*this, reason);
        },
        Qt::QueuedConnection);
}

void ProtocolJournal::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] {
            return stop_ || (!queue_.empty() && !hold_) || (synced_ < good_ && !syncHold_);
        });
        if (!queue_.empty() && !hold_) {
            WriteQueued(lock);
        } else if (synced_ < good_ && !syncHold_) {
            SyncWritten(lock);
        } else if (stop_) {
            return;
        }
        wake_.notify_all();
    }
}

void ProtocolJournal::WriteQueued(std::unique_lock<std::mutex>& lock) {
    // Everything queued goes in one run of writes and one flush: a burst of
    // changes costs the disk once. Taken out of the queue, so the caller
    // can queue more meanwhile.
    std::vector<Pending> batch(std::make_move_iterator(queue_.begin()),
                               std::make_move_iterator(queue_.end()));
    queue_.clear();
    writing_ = true;
    const qint64 start = good_;
    lock.unlock();

    // A change of many rows is encoded and written a chunk at a time, so
    // memory does not grow with the protocol.
    constexpr qsizetype kChunk = 64 * 1024;
    qint64 written = 0;
    int err = 0;
    const auto spill = [&](QByteArray& out) {
        err = WriteAll(fd_, out);
        written += out.size();
        out.truncate(0);
        return err == 0;
    };
    QByteArray buffer;
    for (const Pending& item : batch) {
        if (item.bulk) {
            AppendJournalRecord(buffer, *item.bulk, spill, kChunk);
        } else {
            buffer += item.lines;
            if (buffer.size() > kChunk) {
                spill(buffer);
            }
        }
        if (err != 0) {
            break;
        }
    }
    if (err == 0 && !buffer.isEmpty()) {
        spill(buffer);
    }
    if (err == 0 && ::fdatasync(fd_) != 0) {
        err = errno;
    }
    if (err != 0) {
        while (::ftruncate(fd_, start) != 0 && errno == EINTR) {
        }
    }

    lock.lock();
    writing_ = false;
    if (err == 0) {
        good_ = start + written;
        synced_ = good_;
        reported_ = false;
        return;
    }
    // Written again, in front of anything queued since, at the next attempt.
    queue_.insert(queue_.begin(), std::make_move_iterator(batch.begin()),
                  std::make_move_iterator(batch.end()));
    hold_ = true;
    ++failures_;
    Failed(err);
}

void ProtocolJournal::SyncWritten(std::unique_lock<std::mutex>& lock) {
    const qint64 target = good_;
    lock.unlock();
    const int err = ::fdatasync(fd_) != 0 ? errno : 0;
    lock.lock();
    if (err == 0) {
        synced_ = std::max(synced_, target);
        return;
    }
    syncHold_ = true;
    ++failures_;
    Failed(err);
}
