#include "results/eventfiles.h"

#include "results/eventconnection.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStringList>

#include <cerrno>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace results {

namespace {

const QString kEventSuffix = QStringLiteral(".wertung");
const QString kSessionPrefix = QStringLiteral("session-");
const QString kKeptPrefix = QStringLiteral("kept-");
const QString kSaveFolderPrefix = QStringLiteral("pistavo-wertung-");

QByteArray LocalPath(const QString& path) {
    return QFile::encodeName(path);
}

// base + suffix in dir, or base-1 + suffix, base-2 + suffix, ... when taken.
QString FreeName(const QDir& dir, const QString& base, const QString& suffix) {
    QString candidate = dir.filePath(base + suffix);
    for (int n = 1; QFileInfo::exists(candidate) || QFileInfo(candidate).isSymLink(); ++n) {
        candidate = dir.filePath(base + QLatin1Char('-') + QString::number(n) + suffix);
    }
    return candidate;
}

// An exclusive lock on an open descriptor without waiting; retried when a
// signal comes in between.
bool TryLock(int fd) {
    int rc = 0;
    do {
        rc = ::flock(fd, LOCK_EX | LOCK_NB);
    } while (rc != 0 && errno == EINTR);
    return rc == 0;
}

}  // namespace

QString ProtocolMarkOf(const std::vector<ProtocolRun>& runs) {
    QStringList keys;
    keys.reserve(static_cast<qsizetype>(runs.size()));
    for (const ProtocolRun& run : runs) {
        keys.append(run.key);
    }
    keys.sort();
    return QString::fromLatin1(
        QCryptographicHash::hash(keys.join(u'\n').toUtf8(), QCryptographicHash::Sha1).toHex());
}

QString EventFileSizeError(const QString& path) {
    const qint64 size = QFileInfo(path).size();
    if (size <= kMaxEventFileBytes) {
        return {};
    }
    constexpr qint64 kMB = 1024 * 1024;
    return QStringLiteral(
               "Die Datei ist mit %1 MB zu groß für eine Wertungsdatei (höchstens %2 MB).")
        .arg((size + kMB - 1) / kMB)
        .arg(kMaxEventFileBytes / kMB);
}

bool RemoveEventFile(const QString& path) {
    QFile::remove(RollbackJournalOf(path));
    return QFile::remove(path) || !QFileInfo::exists(path);
}

bool MoveEventFile(const QString& path, const QString& keptPath) {
    // The journal first: a file without its journal would read as whatever
    // the killed write had left in it.
    const QString journal = RollbackJournalOf(path);
    if (QFileInfo::exists(journal) && !QFile::rename(journal, RollbackJournalOf(keptPath))) {
        return false;
    }
    if (!QFile::rename(path, keptPath)) {
        QFile::rename(RollbackJournalOf(keptPath), journal);
        return false;
    }
    return true;
}

QString KeptEventFilePath(const QString& path) {
    const QFileInfo info(path);
    QString base = info.completeBaseName();
    base = kKeptPrefix + (base.startsWith(kSessionPrefix) ? base.mid(kSessionPrefix.size()) : base);
    return FreeName(info.absoluteDir(), base, kEventSuffix);
}

QString DatedEventFilePath(const QString& path, const QString& why, const QDateTime& now) {
    const QFileInfo info(path);
    const QString base =
        QStringLiteral("%1 (%2 %3)")
            .arg(info.completeBaseName(), why, now.toString(QStringLiteral("yyyy-MM-dd HH-mm-ss")));
    return FreeName(info.absoluteDir(), base, kEventSuffix);
}

int SettleEventJournals(const QString& folder) {
    const QDir dir(folder);
    int settled = 0;
    for (const QString& name :
         dir.entryList({QLatin1Char('*') + kEventSuffix + QStringLiteral("-journal")},
                       QDir::Files | QDir::Hidden)) {
        const QString journal = dir.filePath(name);
        const QString file = journal.chopped(8);  // "-journal"
        if (!QFileInfo::exists(file)) {
            // Nothing it could be rolled back into.
            settled += QFile::remove(journal) ? 1 : 0;
            continue;
        }
        {
            // SQLite rolls back a journal left by a write that died at the
            // first read; one whose writer still runs is not touched.
            Connection c(file, false);
            if (c.IsOpen()) {
                QSqlQuery(QStringLiteral("SELECT count(*) FROM sqlite_master"), c.Db());
            }
        }
        settled += QFileInfo::exists(journal) ? 0 : 1;
    }
    return settled;
}

QString EventSaveFolderTemplate(const QString& folder) {
    return QDir(folder).filePath(kSaveFolderPrefix + QStringLiteral("XXXXXX"));
}

int LockEventSaveFolder(const QString& path) {
    const int fd = ::open(LocalPath(path).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return -1;
    }
    struct stat st {};
    // A clean-up that came between the folder's making and the lock took it away.
    if (!TryLock(fd) || ::fstat(fd, &st) != 0 || st.st_nlink == 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

int RemoveInterruptedEventSaves(const QString& folder) {
    const QDir dir(folder);
    static const QRegularExpression kName(
        QStringLiteral("^%1[A-Za-z0-9]{6}$").arg(QRegularExpression::escape(kSaveFolderPrefix)));
    int removed = 0;
    for (const QString& name : dir.entryList({kSaveFolderPrefix + QLatin1Char('*')},
                                             QDir::Dirs | QDir::Hidden | QDir::NoSymLinks)) {
        if (!kName.match(name).hasMatch()) {
            continue;
        }
        const QString path = dir.filePath(name);
        const int fd =
            ::open(LocalPath(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) {
            continue;
        }
        // Removed under the lock, so a save that takes it afterwards finds
        // its folder gone and makes another.
        if (TryLock(fd) && QDir(path).removeRecursively()) {
            ++removed;
        }
        ::close(fd);
    }
    return removed;
}

EventFileLock::~EventFileLock() {
    Release();
}

EventFileLock::Outcome EventFileLock::Take(const QString& path) {
    const QString absolute = QFileInfo(path).absoluteFilePath();
    if (fd_ >= 0 && absolute == path_) {
        return Outcome::Held;
    }
    Release();
    const QByteArray lockPath = LocalPath(absolute + QStringLiteral(".lock"));
    for (int attempt = 0; attempt < 5; ++attempt) {
        const int fd =
            ::open(lockPath.constData(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd < 0) {
            return Outcome::NotPossible;
        }
        if (!TryLock(fd)) {
            const bool elsewhere = errno == EWOULDBLOCK;
            ::close(fd);
            return elsewhere ? Outcome::HeldElsewhere : Outcome::NotPossible;
        }
        // The holder before removes the file when it lets go; a lock on
        // the removed file would hold nothing.
        struct stat own {};
        struct stat named {};
        if (::fstat(fd, &own) == 0 && ::stat(lockPath.constData(), &named) == 0 &&
            own.st_ino == named.st_ino && own.st_dev == named.st_dev) {
            fd_ = fd;
            path_ = absolute;
            return Outcome::Held;
        }
        ::close(fd);
    }
    return Outcome::NotPossible;
}

void EventFileLock::Release() {
    if (fd_ < 0) {
        return;
    }
    // Removed while still held, so nobody takes a lock on a file on its way out.
    ::unlink(LocalPath(path_ + QStringLiteral(".lock")).constData());
    ::close(fd_);
    fd_ = -1;
    path_.clear();
}

}  // namespace results
