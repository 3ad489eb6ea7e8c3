#include "platform/settings/registry.h"

#include "platform/base/atomicfile.h"
#include "platform/base/fdread.h"
#include "platform/base/systemerror.h"
#include "platform/base/textcodec.h"
#include "platform/settings/registrytext.h"

#include <QDateTime>
#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <functional>
#include <string>

namespace platform {

namespace {

QString ErrnoText(int error) {
    return SystemErrorText(error);
}

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// A settings file is a few hundred bytes; other programs' keys may make it
// larger, yet never this large. The limit keeps a runaway file (or one
// linked to an endless source) from taking the memory of a race day.
constexpr qint64 kMaxSettingsFileBytes = 128LL * 1024 * 1024;

// Identifies one version of the file: a write by anyone replaces the file
// (new inode) or changes its size or times.
struct FileStamp {
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    std::int64_t modified = 0;  // nanoseconds
    std::int64_t changed = 0;
    friend bool operator==(const FileStamp&, const FileStamp&) = default;
};

FileStamp StampOf(const struct stat& st) {
    const auto ns = [](const timespec& t) {
        return static_cast<std::int64_t>(t.tv_sec) * 1000000000 + t.tv_nsec;
    };
    return FileStamp{st.st_dev, st.st_ino, st.st_size, ns(st.st_mtim), ns(st.st_ctim)};
}

// Why a file that is there is no settings file to read or replace; empty
// for a regular file.
QString NotARegularFile(const QString& path, const struct stat& st) {
    if (S_ISREG(st.st_mode)) {
        return {};
    }
    const QString what =
        S_ISDIR(st.st_mode)
            ? QStringLiteral("ein Ordner")
            : QStringLiteral("keine gewöhnliche Datei (etwa ein Gerät oder eine Pipe)");
    struct stat link {};
    if (::lstat(LocalPath(path).c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        return QStringLiteral(
                   "Die Einstellungsdatei ist ein Verweis auf %1, und das ist %2. Sie wird "
                   "weder gelesen noch ersetzt; der Verweis bleibt, wie er ist")
            .arg(QFileInfo(path).symLinkTarget(), what);
    }
    return QStringLiteral("Die Einstellungsdatei ist %1 und wird weder gelesen noch ersetzt")
        .arg(what);
}

QString TooLargeText() {
    return QStringLiteral("Die Einstellungsdatei ist größer als %1 MB und wird nicht gelesen")
        .arg(kMaxSettingsFileBytes / (1024 * 1024));
}

struct FileContents {
    bool exists = false;
    bool unchanged = false;  // the file of the stamp given: bytes not read
    QByteArray bytes;
    FileStamp stamp;
};

// The whole file, unless it is still the version of known; nothing with
// *error set (in German) when it exists but cannot be read. Only a regular
// file is read, and only up to the size limit: a pipe would block the start,
// a device never end.
std::optional<FileContents> ReadWholeFile(const QString& path,
                                          const std::optional<FileStamp>& known, QString* error) {
    struct stat st {};
    if (::stat(LocalPath(path).c_str(), &st) != 0) {
        if (errno == ENOENT) {
            return FileContents{};
        }
        *error = ErrnoText(errno);
        return std::nullopt;
    }
    if (QString why = NotARegularFile(path, st); !why.isEmpty()) {
        *error = why;
        return std::nullopt;
    }
    // Not blocking, in case the name was swapped for a pipe in between; the
    // type is checked again on what was opened.
    const int fd = ::open(LocalPath(path).c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return FileContents{};
        }
        *error = ErrnoText(errno);
        return std::nullopt;
    }
    struct Closer {
        int fd;
        ~Closer() { ::close(fd); }
    } closer{fd};
    if (::fstat(fd, &st) != 0) {
        *error = ErrnoText(errno);
        return std::nullopt;
    }
    if (QString why = NotARegularFile(path, st); !why.isEmpty()) {
        *error = why;
        return std::nullopt;
    }
    FileContents contents{true, false, {}, StampOf(st)};
    if (known && *known == contents.stamp) {
        contents.unchanged = true;
        return contents;
    }
    if (st.st_size > kMaxSettingsFileBytes) {
        *error = TooLargeText();
        return std::nullopt;
    }
    const int failed = ReadToEnd(fd, contents.bytes);
    if (failed != 0) {
        *error = ErrnoText(failed);
        return std::nullopt;
    }
    if (contents.bytes.size() > kMaxSettingsFileBytes) {
        *error = TooLargeText();  // it grew while it was read
        return std::nullopt;
    }
    return contents;
}

// An exclusive lock on "<file>.lock" for one read-modify-write; the file
// itself cannot carry the lock because each write replaces it.
class FileLock {
  public:
    bool Acquire(const QString& file, QString* error) {
        fd_ = ::open(LocalPath(file + QStringLiteral(".lock")).c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            *error = ErrnoText(errno);
            return false;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                *error = ErrnoText(errno);
                return false;
            }
        }
        return true;
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }

  private:
    int fd_ = -1;
};

// What a key knows of its values: as of the open or its last write.
struct KeySnapshot {
    RegistryHive::Key values;
    QSet<QString> unreadable;  // case-folded names whose lines do not read
};

KeySnapshot SnapshotOf(const RegistryDocument& doc, const QString& path) {
    const RegistryHive::Key* key = doc.Hive().FindKey(path);
    return KeySnapshot{key ? *key : RegistryHive::Key{path, {}, {}}, doc.UnreadableNames(path)};
}

// The newest dated copy beside the file when it already holds every one of
// lines: then the user's lines are kept, and a file whose unreadable lines
// are not the program's own does not leave one more copy at every close.
// Empty when there is no such copy.
QString DatedCopyHolding(const QString& file, const QStringList& lines) {
    const QFileInfo info(file);
    const QStringList copies = info.absoluteDir().entryList(
        {info.completeBaseName() + QStringLiteral("-*.") + info.suffix()}, QDir::Files,
        QDir::Time);  // newest first
    if (copies.isEmpty()) {
        return {};
    }
    QString ignored;
    const auto contents =
        ReadWholeFile(info.absoluteDir().filePath(copies.first()), std::nullopt, &ignored);
    if (!contents || !contents->exists) {
        return {};
    }
    QSet<QString> kept;
    for (QString line : DecodeRegistryFile(contents->bytes).split(QLatin1Char('\n'))) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        kept.insert(line);
    }
    for (const QString& line : lines) {
        if (!kept.contains(line)) {
            return {};
        }
    }
    return info.absoluteDir().filePath(copies.first());
}

// A dated copy of a file's old bytes beside it, made before the first write
// that changes a file holding lines the store cannot read.
void KeepDatedCopy(const QString& file, const QByteArray& bytes, const QString& failText) {
    const QFileInfo info(file);
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd-HH-mm-ss"));
    for (int n = 1;; ++n) {
        const QString name = info.completeBaseName() + QLatin1Char('-') + stamp +
                             (n > 1 ? QStringLiteral("-%1").arg(n) : QString()) + QLatin1Char('.') +
                             info.suffix();
        const QString copy = info.absoluteDir().filePath(name);
        const int fd =
            ::open(LocalPath(copy).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        if (fd < 0 && errno == EEXIST) {
            continue;
        }
        const auto raise = [&](int err) {
            throw ERegistryError(failText + QStringLiteral(": Kopie %1: ").arg(copy) +
                                 ErrnoText(err));
        };
        if (fd < 0) {
            raise(errno);
        }
        qsizetype done = 0;
        while (done < bytes.size()) {
            const ssize_t w = ::write(fd, bytes.constData() + done, bytes.size() - done);
            if (w < 0 && errno == EINTR) {
                continue;
            }
            if (w <= 0) {
                const int err = w < 0 ? errno : ENOSPC;
                ::close(fd);
                ::unlink(LocalPath(copy).c_str());
                raise(err);
            }
            done += w;
        }
        int err = ::fsync(fd) == 0 ? 0 : errno;
        if (::close(fd) != 0 && err == 0) {
            err = errno;
        }
        if (err != 0) {
            ::unlink(LocalPath(copy).c_str());
            raise(err);
        }
        return;
    }
}

}  // namespace

struct FileRegistry::State {
    QString filePath;
    RegistryReadIssues issues;  // as of the last read
    bool cleaned = false;       // temporary files of interrupted writes removed
    bool copied = false;        // the dated copy is kept
    QString keptCopy;           // an older dated copy holding the unreadable lines
    // The file as last read or written, parsed: read again only when it has
    // changed, so a start reads it once however many keys are opened.
    std::optional<FileStamp> stamp;
    QByteArray bytes;
    RegistryDocument doc;
};

namespace {

using State = FileRegistry::State;

// The document of the file just read (or the cached one when it has not
// changed); the read issues follow it.
RegistryDocument& ReadDocument(State& state, FileContents& contents) {
    if (!contents.unchanged) {
        state.doc = RegistryDocument::Parse(DecodeRegistryFile(contents.bytes));
        state.stamp = contents.stamp;
        // The bytes are needed only for the dated copy.
        state.bytes = state.copied || state.doc.UnreadableLines().isEmpty()
                          ? QByteArray()
                          : std::move(contents.bytes);
    }
    state.issues = RegistryReadIssues{
        state.filePath, state.doc.UnreadableLines(), {}, state.doc.UnreadableEntries(), {}};
    if (!state.issues.lines.isEmpty() && !contents.unchanged) {
        state.keptCopy = DatedCopyHolding(state.filePath, state.doc.UnreadableText());
    }
    if (!state.issues.lines.isEmpty()) {
        state.issues.keptCopy = state.keptCopy;
    }
    return state.doc;
}

void ForgetFile(State& state) {
    state.stamp.reset();
    state.bytes.clear();
    state.doc = RegistryDocument();
}

// Under the lock no write of the file is under way, so any temporary file
// beside it is a leftover.
void RemoveLeftovers(State& state, const FileLock&) {
    if (!state.cleaned) {
        state.cleaned = true;
        RemoveInterruptedWrites(state.filePath);
    }
}

// Text that only a UTF-16 file can hold (a lone surrogate) is written back
// as UTF-16, so that every line stays as it was.
QByteArray EncodeRegistryFile(const QString& text) {
    if (text.isValidUtf16()) {
        return EncodeFileText(text);
    }
    QByteArray bytes("\xFF\xFE");
    bytes.reserve(2 + text.size() * 2);
    for (const QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    return bytes;
}

// The locked read-modify-write of the file. change returns whether it changed
// the document; a file that did not change is not rewritten. Returns the
// key keyPath afterwards; throws failText with the reason.
KeySnapshot UpdateFile(State& state, const QString& keyPath,
                       const std::function<bool(RegistryDocument&)>& change,
                       const QString& failText) {
    const QString& file = state.filePath;
    auto raise = [&](const QString& reason) {
        throw ERegistryError(failText + QStringLiteral(": ") + reason);
    };
    const QString dir = QFileInfo(file).absolutePath();
    if (!QDir().mkpath(dir)) {
        raise(QStringLiteral("Der Ordner %1 kann nicht angelegt werden").arg(dir));
    }
    QString error;
    FileLock lock;
    if (!lock.Acquire(file, &error)) {
        raise(error);
    }
    RemoveLeftovers(state, lock);
    auto contents = ReadWholeFile(file, state.stamp, &error);
    if (!contents) {
        raise(error);  // never replace what we could not read
    }
    if (!contents->exists) {
        ForgetFile(state);
    }
    RegistryDocument& doc = ReadDocument(state, *contents);
    const QStringList unreadable = state.copied ? QStringList() : doc.UnreadableText();
    if (!change(doc)) {
        return SnapshotOf(doc, keyPath);
    }
    // From here the document is ahead of the file; unless the file is
    // written, it is read again next time.
    struct Forget {
        State& state;
        bool written = false;
        ~Forget() {
            if (!written) {
                ForgetFile(state);
            }
        }
    } forget{state};
    // Also when the change mends the lines that did not read: the copy keeps
    // them as the user wrote them.
    if (!unreadable.isEmpty() && !state.copied) {
        if (DatedCopyHolding(file, unreadable).isEmpty()) {
            KeepDatedCopy(file, state.bytes, failText);
        }
        state.copied = true;
        state.bytes.clear();
    }
    // Settings are private to the user: a new file is readable by its owner only.
    constexpr mode_t kPrivate = 0600;
    if (!WriteFileAtomically(file, EncodeRegistryFile(doc.Text()), &error, kPrivate)) {
        raise(error);
    }
    // Under the lock the file is still the one just written.
    struct stat st {};
    if (::stat(LocalPath(file).c_str(), &st) == 0 && S_ISREG(st.st_mode)) {
        state.stamp = StampOf(st);
        forget.written = true;
    }
    return SnapshotOf(doc, keyPath);
}

class FileRegistryKey final : public IRegistryKey {
  public:
    FileRegistryKey(std::shared_ptr<State> state, QString path, KeySnapshot snapshot)
        : state_(std::move(state)), path_(std::move(path)), snapshot_(std::move(snapshot)) {}

    std::optional<RegValue> ReadValue(const QString& name) const override {
        return RegistryHive::Value(snapshot_.values, name);
    }

    bool IsUnreadable(const QString& name) const override {
        return snapshot_.unreadable.contains(name.toCaseFolded());
    }

    void WriteValue(const QString& name, const RegValue& value) override {
        WriteValues({{name, value}});
    }

    // One read-modify-write of the file for all of them.
    void WriteValues(const QList<std::pair<QString, RegValue>>& values) override {
        qsizetype valid = 0;
        while (valid < values.size() && IsValidValueName(values[valid].first)) {
            ++valid;
        }
        if (valid > 0) {
            snapshot_ = UpdateFile(
                *state_, path_,
                [&](RegistryDocument& doc) {
                    bool changed = false;
                    for (qsizetype i = 0; i < valid; ++i) {
                        changed = doc.SetValue(path_, values[i].first, values[i].second) || changed;
                    }
                    return changed;
                },
                SetDataFailedText(values.first().first));
        }
        if (valid < values.size()) {
            throw ERegistryError(SetDataFailedText(values[valid].first) +
                                 QStringLiteral(": ungültiger Wertname"));
        }
    }

  private:
    std::shared_ptr<State> state_;
    QString path_;
    KeySnapshot snapshot_;
};

}  // namespace

FileRegistry::FileRegistry(QString filePath) : state_(std::make_shared<State>()) {
    state_->filePath = std::move(filePath);
}

const QString& FileRegistry::FilePath() const {
    return state_->filePath;
}

RegistryReadIssues FileRegistry::ReadIssues() const {
    return state_->issues;
}

std::unique_ptr<IRegistryKey> FileRegistry::OpenKey(const QString& path, bool create) {
    const auto norm = NormaliseKeyPath(path);
    if (!create) {
        if (!state_->cleaned && QFileInfo(QFileInfo(state_->filePath).absolutePath()).isDir()) {
            QString ignored;  // reading never fails for want of the lock
            FileLock lock;
            if (lock.Acquire(state_->filePath, &ignored)) {
                RemoveLeftovers(*state_, lock);
            }
        }
        if (!norm) {
            return nullptr;
        }
        QString error;
        auto contents = ReadWholeFile(state_->filePath, state_->stamp, &error);
        if (!contents) {
            state_->issues = RegistryReadIssues{state_->filePath, {}, error, {}, {}};
            return nullptr;
        }
        if (!contents->exists) {
            ForgetFile(*state_);
            state_->issues = RegistryReadIssues{state_->filePath, {}, {}, {}, {}};
            return nullptr;
        }
        const RegistryDocument& doc = ReadDocument(*state_, *contents);
        if (!doc.Hive().HasKey(*norm)) {
            return nullptr;
        }
        return std::make_unique<FileRegistryKey>(state_, *norm, SnapshotOf(doc, *norm));
    }
    if (!norm || norm->isEmpty()) {
        throw ERegistryError(CreateKeyFailedText(path));
    }
    KeySnapshot snapshot = UpdateFile(
        *state_, *norm, [&](RegistryDocument& doc) { return doc.CreateKey(*norm); },
        CreateKeyFailedText(path));
    return std::make_unique<FileRegistryKey>(state_, *norm, std::move(snapshot));
}

QString DecodeRegistryFile(const QByteArray& bytes) {
    const auto utf16 = [&bytes](qsizetype skip, bool bigEndian) {
        QString text;
        text.reserve((bytes.size() - skip) / 2);
        for (qsizetype i = skip; i + 1 < bytes.size(); i += 2) {
            const auto a = static_cast<uchar>(bytes[i]);
            const auto b = static_cast<uchar>(bytes[i + 1]);
            text += QChar(static_cast<char16_t>(bigEndian ? (a << 8) | b : (b << 8) | a));
        }
        return text;
    };
    if (bytes.startsWith("\xFF\xFE")) {
        return utf16(2, false);
    }
    if (bytes.startsWith("\xFE\xFF")) {
        return utf16(2, true);
    }
    // Without a byte-order mark: the first character is ASCII ("W" of the
    // header, or a blank), so one of its two bytes is zero. Text files of
    // other encodings hold no zero bytes.
    if (bytes.size() >= 2 && bytes[0] != '\0' && bytes[1] == '\0') {
        return utf16(0, false);
    }
    if (bytes.size() >= 2 && bytes[0] == '\0' && bytes[1] != '\0') {
        return utf16(0, true);
    }
    return DecodeFileText(bytes);
}

QString DefaultRegistryFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/pistavo/HKEY_CURRENT_USER.reg");
}

}  // namespace platform
