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

struct FileContents {
    bool exists = false;
    QByteArray bytes;
};

// Whole file; nothing with *error set when it exists but cannot be read.
std::optional<FileContents> ReadWholeFile(const QString& path, QString* error) {
    const int fd = ::open(LocalPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return FileContents{};
        }
        *error = ErrnoText(errno);
        return std::nullopt;
    }
    FileContents contents{true, {}};
    const int failed = ReadToEnd(fd, contents.bytes);
    ::close(fd);
    if (failed != 0) {
        *error = ErrnoText(failed);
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

using KeyValues = QList<std::pair<QString, RegValue>>;

KeyValues ValuesOf(const RegistryHive& hive, const QString& path) {
    const RegistryHive::Key* key = hive.FindKey(path);
    return key ? key->values : KeyValues{};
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
};

namespace {

using State = FileRegistry::State;

RegistryDocument ReadDocument(State& state, const QByteArray& bytes) {
    RegistryDocument doc = RegistryDocument::Parse(DecodeRegistryFile(bytes));
    state.issues = RegistryReadIssues{state.filePath, doc.UnreadableLines()};
    return doc;
}

// Under the lock no write of the file is under way, so any temporary file
// beside it is a leftover.
void RemoveLeftovers(State& state, const FileLock&) {
    if (!state.cleaned) {
        state.cleaned = true;
        RemoveInterruptedWrites(state.filePath);
    }
}

// The locked read-modify-write of the file. change returns whether it changed
// the document; a file that did not change is not rewritten. Returns the
// values of keyPath afterwards; throws failText with the reason.
KeyValues UpdateFile(State& state, const QString& keyPath,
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
    const auto contents = ReadWholeFile(file, &error);
    if (!contents) {
        raise(error);  // never replace what we could not read
    }
    RegistryDocument doc = ReadDocument(state, contents->bytes);
    if (!change(doc)) {
        return ValuesOf(doc.Hive(), keyPath);
    }
    if (!doc.UnreadableLines().isEmpty() && !state.copied) {
        KeepDatedCopy(file, contents->bytes, failText);
        state.copied = true;
    }
    // Settings are private to the user: a new file is readable by its owner only.
    constexpr mode_t kPrivate = 0600;
    if (!WriteFileAtomically(file, EncodeFileText(doc.Text()), &error, kPrivate)) {
        raise(error);
    }
    return ValuesOf(doc.Hive(), keyPath);
}

class FileRegistryKey final : public IRegistryKey {
  public:
    FileRegistryKey(std::shared_ptr<State> state, QString path, KeyValues values)
        : state_(std::move(state)), path_(std::move(path)), values_(std::move(values)) {}

    std::optional<RegValue> ReadValue(const QString& name) const override {
        return RegistryHive::Value(RegistryHive::Key{path_, values_}, name);
    }

    void WriteValue(const QString& name, const RegValue& value) override {
        if (!IsValidValueName(name)) {
            throw ERegistryError(SetDataFailedText(name) + QStringLiteral(": ungültiger Wertname"));
        }
        values_ = UpdateFile(
            *state_, path_, [&](RegistryDocument& doc) { return doc.SetValue(path_, name, value); },
            SetDataFailedText(name));
    }

  private:
    std::shared_ptr<State> state_;
    QString path_;
    KeyValues values_;  // as of the open or our last write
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
        QString error;
        const auto contents = norm ? ReadWholeFile(state_->filePath, &error) : std::nullopt;
        if (!contents || !contents->exists) {
            return nullptr;
        }
        const RegistryDocument doc = ReadDocument(*state_, contents->bytes);
        if (!doc.Hive().HasKey(*norm)) {
            return nullptr;
        }
        return std::make_unique<FileRegistryKey>(state_, *norm, ValuesOf(doc.Hive(), *norm));
    }
    if (!norm || norm->isEmpty()) {
        throw ERegistryError(CreateKeyFailedText(path));
    }
    KeyValues values = UpdateFile(
        *state_, *norm, [&](RegistryDocument& doc) { return doc.CreateKey(*norm); },
        CreateKeyFailedText(path));
    return std::make_unique<FileRegistryKey>(state_, *norm, std::move(values));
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
