/*
 * Replaces a file's contents through a uniquely named temporary file in the same directory. The
 * temporary file takes the target's permissions, is written in full, flushed, closed and then
 * renamed over the target, and the directory is flushed last. Each failing step removes the
 * temporary file and reports errno through report.
 */
#include "atomicfile.h"

#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <string>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {
namespace {

std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// Example: with no file at path, newFileMode 0666 and a umask of 022 give 0644. umask can only be
// read by setting it, so it is set to 0 and put back at once.
mode_t ModeFor(const std::string& path, mode_t newFileMode) {
    struct stat st {};
    if (::stat(path.c_str(), &st) == 0) {
        return st.st_mode & 07777;
    }
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return newFileMode & ~mask;
}

}  // namespace

bool WriteFileAtomically(const QString& path, const QByteArray& bytes, QString* error,
                         mode_t newFileMode) {
    const std::string target = LocalPath(path);
    // mkostemp replaces the six X's. Keeping the file in the target's directory lets rename stay
    // on one file system.
    std::string tmp = target + ".XXXXXX";
    auto report = [error](int err) {
        if (error) {
            *error = QString::fromLocal8Bit(std::strerror(err));
        }
        return false;
    };
    const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
    if (fd < 0) {
        return report(errno);
    }
    auto fail = [&](int err) {
        ::close(fd);
        ::unlink(tmp.c_str());
        return report(err);
    };
    // Needed because mkostemp creates the file readable and writable by its owner only.
    if (::fchmod(fd, ModeFor(target, newFileMode)) != 0) {
        return fail(errno);
    }
    // Every byte is checked: a short write (disk full, size limit) is a failure.
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, bytes.size() - done);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        // A write that returns 0 before all bytes are out counts as a full disk.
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
    const int dir = ::open(LocalPath(QFileInfo(path).absolutePath()).c_str(),
                           O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

}  // namespace platform
