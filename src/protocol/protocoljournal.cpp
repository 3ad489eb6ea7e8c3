#include "protocol/protocoljournal.h"

#include "platform/base/fdread.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonParseError>

#include <algorithm>
#include <array>
#include <cerrno>
#include <string>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kSessionPrefix = QStringLiteral("session-");
const QString kKeptPrefix = QStringLiteral("kept-");
const QString kSuffix = QStringLiteral(".journal");
constexpr int kVersion = 1;

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

constexpr std::array<std::uint32_t, 256> MakeCrcTable() {
    std::array<std::uint32_t, 256> table{};
    for (std::uint32_t i = 0; i < 256; ++i) {
        std::uint32_t c = i;
        for (int k = 0; k < 8; ++k) {
            c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        table[i] = c;
    }
    return table;
}
constexpr auto kCrcTable = MakeCrcTable();

QByteArray Frame(const QJsonArray& record) {
    QByteArray line = QJsonDocument(record).toJson(QJsonDocument::Compact);
    const QByteArray crc = QByteArray::number(Crc32(line), 16).rightJustified(8, '0');
    line += ' ';
    line += crc;
    line += '\n';
    return line;
}

QJsonArray RowJson(const ProtocolRow& row) {
    return QJsonArray{row[0], row[1], row[2]};
}

QJsonArray RowsJson(const std::vector<ProtocolRow>& rows) {
    QJsonArray out;
    for (const ProtocolRow& row : rows) {
        out.append(RowJson(row));
    }
    return out;
}

bool RowFromJson(const QJsonValue& value, ProtocolRow& row) {
    const QJsonArray cells = value.toArray();
    if (!value.isArray() || cells.size() != ProtocolStore::kColumns) {
        return false;
    }
    for (int c = 0; c < ProtocolStore::kColumns; ++c) {
        if (!cells[c].isString()) {
            return false;
        }
        row[static_cast<std::size_t>(c)] = cells[c].toString();
    }
    return true;
}

bool RowsFromJson(const QJsonValue& value, std::vector<ProtocolRow>& rows) {
    if (!value.isArray()) {
        return false;
    }
    const QJsonArray list = value.toArray();
    rows.reserve(static_cast<std::size_t>(list.size()));
    for (const QJsonValue& item : list) {
        ProtocolRow row;
        if (!RowFromJson(item, row)) {
            return false;
        }
        rows.push_back(std::move(row));
    }
    return true;
}

bool IntFromJson(const QJsonValue& value, int& out) {
    if (!value.isDouble()) {
        return false;
    }
    const double d = value.toDouble();
    out = static_cast<int>(d);
    return out == d;
}

// The record of one line without its frame; false for a torn or damaged line.
bool Unframe(const QByteArray& line, QJsonArray& record) {
    const qsizetype blank = line.lastIndexOf(' ');
    if (blank < 0 || line.size() - blank - 1 != 8) {
        return false;
    }
    bool ok = false;
    const std::uint32_t crc = line.mid(blank + 1).toUInt(&ok, 16);
    const QByteArray json = line.left(blank);
    if (!ok || crc != Crc32(json)) {
        return false;
    }
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(json, &error);
    if (error.error != QJsonParseError::NoError || !doc.isArray()) {
        return false;
    }
    record = doc.array();
    return !record.isEmpty() && record[0].isString();
}

bool ChangeFromJson(const QJsonArray& record, ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    const QString kind = record[0].toString();
    if (kind == QLatin1String("A") && record.size() == 2) {
        change.kind = Kind::Append;
        change.rows.resize(1);
        return RowFromJson(record[1], change.rows[0]);
    }
    if (kind == QLatin1String("D") && record.size() == 3) {
        change.kind = Kind::Delete;
        return IntFromJson(record[1], change.top) && IntFromJson(record[2], change.bottom);
    }
    if (kind == QLatin1String("C") && record.size() == 1) {
        change.kind = Kind::Clear;
        return true;
    }
    if (kind == QLatin1String("I") && record.size() == 3) {
        change.kind = Kind::Insert;
        return IntFromJson(record[1], change.top) && RowsFromJson(record[2], change.rows);
    }
    if (kind == QLatin1String("R") && record.size() == 2) {
        change.kind = Kind::Replace;
        return RowsFromJson(record[1], change.rows);
    }
    if (kind == QLatin1String("S") && record.size() == 1) {
        change.kind = Kind::Saved;
        return true;
    }
    return false;
}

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

std::uint32_t Crc32(const QByteArray& bytes) {
    std::uint32_t c = 0xFFFFFFFFu;
    for (const char ch : bytes) {
        c = kCrcTable[(c ^ static_cast<std::uint8_t>(ch)) & 0xFF] ^ (c >> 8);
    }
    return c ^ 0xFFFFFFFFu;
}

QByteArray JournalHeaderRecord(qint64 pid) {
    return Frame(QJsonArray{QStringLiteral("J"), kVersion, static_cast<double>(pid)});
}

QByteArray EncodeJournalRecord(const ProtocolChange& change) {
    using Kind = ProtocolChange::Kind;
    switch (change.kind) {
        case Kind::Append:
            return Frame(QJsonArray{QStringLiteral("A"),
                                    RowJson(change.rows.empty() ? ProtocolRow{} : change.rows[0])});
        case Kind::Delete:
            return Frame(QJsonArray{QStringLiteral("D"), change.top, change.bottom});
        case Kind::Clear:
            return Frame(QJsonArray{QStringLiteral("C")});
        case Kind::Insert:
            return Frame(QJsonArray{QStringLiteral("I"), change.top, RowsJson(change.rows)});
        case Kind::Replace:
            return Frame(QJsonArray{QStringLiteral("R"), RowsJson(change.rows)});
        case Kind::Saved:
            return Frame(QJsonArray{QStringLiteral("S")});
    }
    return {};
}

JournalReplay ReplayJournal(const QByteArray& bytes) {
    JournalReplay replay;
    qsizetype pos = 0;
    bool first = true;
    while (pos < bytes.size()) {
        const qsizetype end = bytes.indexOf('\n', pos);
        if (end < 0) {
            replay.complete = false;  // the last line was being written
            break;
        }
        const QByteArray line = bytes.mid(pos, end - pos);
        pos = end + 1;
        QJsonArray record;
        if (!Unframe(line, record)) {
            replay.complete = false;
            break;
        }
        if (first) {
            int version = 0;
            replay.valid = record[0].toString() == QLatin1String("J") && record.size() >= 2 &&
                           IntFromJson(record[1], version) && version == kVersion;
            if (!replay.valid) {
                break;
            }
            first = false;
            continue;
        }
        ProtocolChange change;
        if (!ChangeFromJson(record, change) || !ApplyProtocolChange(replay.store, change)) {
            replay.complete = false;
            break;
        }
        replay.saved.Note(change);
        ++replay.changes;
    }
    return replay;
}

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
    : fd_(fd), path_(std::move(path)), good_(size) {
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
    }
    wake_.notify_all();
    if (worker_.joinable()) {
        worker_.join();
    }
}

void ProtocolJournal::Record(const ProtocolChange& change) {
    QByteArray line = EncodeJournalRecord(change);
    {
        std::lock_guard lock(mutex_);
        queue_.push_back(std::move(line));
        hold_ = false;
    }
    wake_.notify_all();
}

bool ProtocolJournal::Flush() {
    std::unique_lock lock(mutex_);
    if (!worker_.joinable()) {
        return queue_.empty();
    }
    const std::uint64_t since = attempts_;
    hold_ = false;
    wake_.notify_all();
    wake_.wait(lock, [&] { return (queue_.empty() && !busy_) || (hold_ && attempts_ > since); });
    return queue_.empty();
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

void ProtocolJournal::Run() {
    std::unique_lock lock(mutex_);
    for (;;) {
        wake_.wait(lock, [&] { return stop_ || (!queue_.empty() && !hold_); });
        if (queue_.empty() || (stop_ && hold_)) {
            return;
        }
        // Everything queued goes in one write and one flush: a burst of
        // changes costs the disk once.
        const std::size_t count = queue_.size();
        QByteArray batch;
        for (const QByteArray& line : queue_) {
            batch += line;
        }
        busy_ = true;
        lock.unlock();
        int err = WriteAll(fd_, batch);
        if (err == 0 && ::fdatasync(fd_) != 0) {
            err = errno;
        }
        if (err != 0) {
            // A torn tail would end every later replay there: cut it off,
            // the batch is written again at the next attempt.
            while (::ftruncate(fd_, good_) != 0 && errno == EINTR) {
            }
        }
        lock.lock();
        busy_ = false;
        ++attempts_;
        if (err == 0) {
            good_ += batch.size();
            queue_.erase(queue_.begin(), queue_.begin() + static_cast<std::ptrdiff_t>(count));
            reported_ = false;
        } else {
            hold_ = true;
            if (!reported_) {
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
        }
        wake_.notify_all();
        if (stop_ && (err != 0 || queue_.empty())) {
            return;
        }
    }
}

// ---- OrphanJournal ----

std::vector<OrphanJournal> OrphanJournal::Find(const QString& folder) {
    std::vector<OrphanJournal> found;
    const QDir dir(folder);
    QStringList names =
        dir.entryList({kSessionPrefix + QLatin1Char('*') + kSuffix}, QDir::Files, QDir::Name);
    std::reverse(names.begin(), names.end());  // the stamp in the name sorts by time
    for (const QString& name : names) {
        const QString path = dir.filePath(name);
        const int fd = ::open(LocalPath(path).c_str(), O_RDWR | O_CLOEXEC);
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
    for (int n = 1; QFileInfo::exists(candidate); ++n) {
        candidate = dir.filePath(base + QLatin1Char('-') + QString::number(n) + kSuffix);
    }
    return candidate;
}
