#include "platform/base/atomicfile.h"

#include "platform/base/systemerror.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <iterator>
#include <string>

#include <fcntl.h>
#include <limits.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

// Temporary files are "<target>.XXXXXX.tmp": the suffix lets the clean-up
// tell them from anything else beside the target.
constexpr char kTempSuffix[] = ".tmp";
constexpr int kTempSuffixLength = 4;

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

std::string DirectoryOf(const std::string& path) {
    const auto slash = path.rfind('/');
    if (slash == std::string::npos) {
        return ".";
    }
    return slash == 0 ? "/" : path.substr(0, slash);
}

// The file that path finally names when it is a symbolic link (also a
// dangling one, whose target the write then creates); path itself otherwise.
std::string FollowLinks(std::string path) {
    for (int depth = 0; depth < 40; ++depth) {
        struct stat st {};
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            return path;
        }
        std::string link(PATH_MAX, '\0');
        const ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n <= 0 || static_cast<std::size_t>(n) >= link.size()) {
            return path;
        }
        link.resize(static_cast<std::size_t>(n));
        path = link.front() == '/' ? link : DirectoryOf(path) + '/' + link;
    }
    return path;
}

mode_t ModeFor(const struct stat* existing, mode_t newFileMode) {
    if (existing) {
        return existing->st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return newFileMode & ~mask;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         mode_t newFileMode, LinkAtTarget links) {
    // Past the file-size limit the system would end the program with SIGXFSZ,
    // taking unsaved results with it; ignored, the write fails with EFBIG.
    std::signal(SIGXFSZ, SIG_IGN);

    const std::string target =
        links == LinkAtTarget::Follow ? FollowLinks(LocalPath(path)) : LocalPath(path);
    auto report = [error](int err) {
        if (error) {
            *error = SystemErrorText(err);
        }
        return false;
    };
    // A link that is to be replaced counts as no file: neither its target's
    // permissions nor its mode are taken over.
    struct stat st {};
    const bool exists = (links == LinkAtTarget::Follow ? ::stat(target.c_str(), &st)
                                                       : ::lstat(target.c_str(), &st)) == 0 &&
                        !S_ISLNK(st.st_mode);
    // The rename would replace a file the user may not write, as long as the
    // folder is writable; a read-only file is meant to stay as it is, also
    // for an administrator whom the permissions do not bind.
    if (exists && ::faccessat(AT_FDCWD, target.c_str(), W_OK, AT_EACCESS) != 0) {
        return report(errno);
    }
    if (exists && (st.st_mode & 0222) == 0) {
        return report(EACCES);
    }
    // The temporary file is locked for as long as it is written, so the
    // clean-up of interrupted writes can tell it from one whose writer died.
    // One removed between its creation and the lock is given up for another.
    std::string tmp;
    int fd = -1;
    for (int attempt = 0;; ++attempt) {
        tmp = target + ".XXXXXX" + kTempSuffix;
        fd = ::mkostemps(tmp.data(), kTempSuffixLength, O_CLOEXEC);
        if (fd < 0) {
            return report(errno);
        }
        struct stat own {};
        if (::flock(fd, LOCK_EX) != 0 || attempt == 3 || ::fstat(fd, &own) != 0 ||
            own.st_nlink > 0) {
            break;  // a file system without locks is written all the same
        }
        ::close(fd);
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return report(err);
    };
    if (::fchmod(fd, ModeFor(exists ? &st : nullptr, newFileMode)) != 0) {
        return fail(errno);
    }
    // Every byte is checked: a short write (disk full, size limit) is a failure.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n <= 0) {
            return fail(n < 0 ? errno : ENOSPC);
        }
        done += n;
    }
    if (::fsync(fd) != 0) {
        return fail(errno);
    }
    if (::close(fd) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return report(err);
    }
    if (::rename(tmp.c_str(), target.c_str()) != 0) {
        const int err = errno;
        ::unlink(tmp.c_str());
        return report(err);
    }
    // Makes the rename itself durable; file systems without it are no failure.
    const int dir = ::open(DirectoryOf(target).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

bool WriteFileIntoFolder(const QString& path, const QByteArray& bytes, QString* error) {
    if (const QString refused = LinkedSystemFolderReason(QFileInfo(path).absolutePath());
        !refused.isEmpty()) {
        if (error) {
            *error = refused;
        }
        return false;
    }
    return WriteFileAtomically(path, bytes, error, 0666, LinkAtTarget::Replace);
}

QString LinkedSystemFolderReason(const QString& folder) {
    const QString plain = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // A folder still to be made is judged by the nearest one there, which
    // making it would go through.
    QString there = plain;
    QString missing;
    while (!QFileInfo::exists(there) && there != QLatin1String("/")) {
        const QFileInfo info(there);
        missing = missing.isEmpty() ? info.fileName() : info.fileName() + u'/' + missing;
        there = info.path();
    }
    const QString canonical = QFileInfo(there).canonicalFilePath();
    if (canonical.isEmpty() || canonical == there) {
        return {};  // reached without a link
    }
    const QString real = missing.isEmpty()                 ? canonical
                         : canonical == QLatin1String("/") ? QLatin1Char('/') + missing
                                                           : canonical + QLatin1Char('/') + missing;
    // The program's own and the system's files; a web server's folder under
    // /var/www and anything under /srv are places a page may well go.
    static const char* const kSystem[] = {"/bin",   "/boot",  "/dev",    "/etc", "/lib",
                                          "/lib32", "/lib64", "/libx32", "/opt", "/proc",
                                          "/root",  "/run",   "/sbin",   "/sys", "/usr"};
    static const char* const kVarOpen[] = {"/var/www", "/var/tmp"};
    const auto within = [&real](const char* root) {
        const QString r = QString::fromLatin1(root);
        return real == r || real.startsWith(r + QLatin1Char('/'));
    };
    bool system = real == QLatin1String("/") || real == QLatin1String("/home");
    for (const char* root : kSystem) {
        system = system || within(root);
    }
    if (within("/var")) {
        system = std::none_of(std::begin(kVarOpen), std::end(kVarOpen), within);
    }
    if (!system) {
        return {};
    }
    return QStringLiteral(
               "Der Ordner %1 führt über eine Verknüpfung in den Systemordner %2; "
               "dorthin wird nichts geschrieben.")
        .arg(QDir::toNativeSeparators(plain), QDir::toNativeSeparators(real));
}

bool RemoveUnlessWritten(const QString& path) {
    const std::string local = LocalPath(path);
    const int fd = ::open(local.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    // A lock held means its writer still runs; removed under the lock, so a
    // writer that takes it afterwards sees its file gone and makes another.
    bool removed = false;
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) {
        removed = ::unlink(local.c_str()) == 0;
    }
    ::close(fd);
    return removed;
}

int RemoveInterruptedWrites(const QString& path) {
    const QFileInfo target(QFile::decodeName(FollowLinks(LocalPath(path)).c_str()));
    const QRegularExpression temporary(
        QStringLiteral("^%1\\.[A-Za-z0-9]{6}%2$")
            .arg(QRegularExpression::escape(target.fileName()), QLatin1String(kTempSuffix)));
    QDir dir = target.absoluteDir();
    int removed = 0;
    for (const QString& name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (temporary.match(name).hasMatch() && RemoveUnlessWritten(dir.filePath(name))) {
            ++removed;
        }
    }
    return removed;
}

}  // namespace platform
