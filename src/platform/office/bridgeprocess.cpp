/*
 * Runs a child process with its standard input, output and error on pipes. Start spawns it, Write
 * sends bytes, and ReadLine returns newline-terminated lines from stdout before a deadline while
 * draining stderr into a bounded tail. Finish, Stop or the destructor end the process. pid_ is
 * guarded by pidMutex_, so Kill and KillWithChildren can run from another thread while one waits
 * in ReadLine; Reap clears pid_ under the same lock. A closed descriptor holds -1.
 */
#include "platform/office/bridgeprocess.h"

#include "platform/base/systemerror.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <thread>
#include <vector>

namespace platform {

namespace {

// errors_ keeps only the last 2000 bytes of the child's error output.
constexpr qsizetype kErrorTail = 2000;

// Resetting to -1 makes a second close of the same variable do nothing.
void CloseFd(int& fd) {
    if (fd >= 0) {
        ::close(fd);
        fd = -1;
    }
}

// A write to a pipe whose reader is gone raises SIGPIPE, which would end
// the whole program: it is held back for this thread and taken away again.
class HeldSigpipe {
  public:
    HeldSigpipe() {
        sigemptyset(&pipeSet_);
        sigaddset(&pipeSet_, SIGPIPE);
        sigset_t pending;
        sigpending(&pending);
        // A SIGPIPE already pending before the block is left alone; only those raised meanwhile
        // are discarded.
        wasPending_ = sigismember(&pending, SIGPIPE) == 1;
        pthread_sigmask(SIG_BLOCK, &pipeSet_, &old_);
    }
    ~HeldSigpipe() {
        if (!wasPending_) {
            const timespec none{0, 0};
            // A zero timeout takes each pending SIGPIPE without waiting, so restoring the mask
            // delivers none.
            while (sigtimedwait(&pipeSet_, nullptr, &none) == SIGPIPE) {
            }
        }
        pthread_sigmask(SIG_SETMASK, &old_, nullptr);
    }
    HeldSigpipe(const HeldSigpipe&) = delete;
    HeldSigpipe& operator=(const HeldSigpipe&) = delete;

  private:
    sigset_t pipeSet_{};
    sigset_t old_{};
    bool wasPending_ = false;
};

// The processes whose parent is parent, from the system's process table.
std::vector<pid_t> ChildrenOf(pid_t parent) {
    std::vector<pid_t> children;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString& entry : entries) {
        bool number = false;
        const pid_t pid = entry.toInt(&number);
        if (!number) {
            continue;
        }
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly)) {
            continue;  // ended meanwhile
        }
        // "pid (name) state ppid ...": the name may hold blanks and ")".
        const QByteArray text = stat.readAll();
        // For "42 (a) b) S 7 ...", the text after the last ")" and its blank is "S 7 ...", so
        // fields[1] is the parent, 7.
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1 && fields.at(1).toInt() == parent) {
            children.push_back(pid);
        }
    }
    return children;
}

}  // namespace

BridgeProcess::~BridgeProcess() {
    Stop();
}

bool BridgeProcess::Start(const QString& program, const QStringList& args,
                          const QProcessEnvironment& env, QString* error) {
    // Any process left from an earlier Start is ended first.
    Stop();
    int in[2] = {-1, -1};
    int out[2] = {-1, -1};
    int err[2] = {-1, -1};
    // Close-on-exec keeps these ends out of other spawned programs; dup2 in the child clears the
    // flag on the three standard descriptors.
    if (pipe2(in, O_CLOEXEC) != 0 || pipe2(out, O_CLOEXEC) != 0 || pipe2(err, O_CLOEXEC) != 0) {
        const int code = errno;
        // Ends never opened are still -1, and CloseFd skips them.
        for (int* p : {in, out, err}) {
            CloseFd(p[0]);
            CloseFd(p[1]);
        }
        *error = SystemErrorText(code);
        return false;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(&actions, err[1], STDERR_FILENO);
    // The child starts with the default signal handling this program may
    // have changed.
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t defaults;
    sigemptyset(&defaults);
    sigaddset(&defaults, SIGPIPE);
    posix_spawnattr_setsigdefault(&attributes, &defaults);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attributes, &none);
    // The child starts with SIGPIPE at its default action and with no signal blocked, whatever
    // this thread has blocked.
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    // argv and envp point into these byte arrays, which must live until posix_spawn returns.
    std::vector<QByteArray> argBytes{program.toLocal8Bit()};
    for (const QString& arg : args) {
        argBytes.push_back(arg.toLocal8Bit());
    }
    std::vector<QByteArray> envBytes;
    for (const QString& entry : env.toStringList()) {
        envBytes.push_back(entry.toLocal8Bit());
    }
    std::vector<char*> argv;
    for (QByteArray& a : argBytes) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (QByteArray& e : envBytes) {
        envp.push_back(e.data());
    }
    envp.push_back(nullptr);

    pid_t pid = -1;
    // posix_spawn does no PATH search, so program must be a path to the executable.
    const int code = posix_spawn(&pid, argv[0], &actions, &attributes, argv.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    // The child's ends are closed in both outcomes; while this process holds the write end of
    // stdout, ReadLine never sees end of file.
    CloseFd(in[0]);
    CloseFd(out[1]);
    CloseFd(err[1]);
    if (code != 0) {
        CloseFd(in[1]);
        CloseFd(out[0]);
        CloseFd(err[0]);
        *error = SystemErrorText(code);
        return false;
    }
    {
        const std::lock_guard lock(pidMutex_);
        pid_ = pid;
    }
    stdinFd_ = in[1];
    stdoutFd_ = out[0];
    stderrFd_ = err[0];
    // Non-blocking stderr lets ReadErrors drain it until no data is left without hanging; stdout
    // is read only after poll reports it.
    fcntl(stderrFd_, F_SETFL, fcntl(stderrFd_, F_GETFL) | O_NONBLOCK);
    outputEnded_ = false;
    buffer_.clear();
    errors_.clear();
    return true;
}

bool BridgeProcess::Write(const QByteArray& data) {
    // False before Start and after Finish or Stop.
    if (stdinFd_ < 0) {
        return false;
    }
    const HeldSigpipe held;
    qsizetype written = 0;
    while (written < data.size()) {
        const ssize_t n = ::write(stdinFd_, data.constData() + written,
                                  static_cast<size_t>(data.size() - written));
        if (n < 0) {
            if (errno == EINTR) {
                continue;
            }
            // Any error other than an interrupt, including a reader that has gone, ends the write
            // with false; short writes are continued.
            return false;
        }
        written += n;
    }
    return true;
}

BridgeProcess::ReadResult BridgeProcess::ReadLine(QByteArray* line,
                                                  const QDeadlineTimer& deadline) {
    while (true) {
        // Buffered lines are returned before the end or the deadline is checked, so a complete
        // line still arrives after either.
        const qsizetype end = buffer_.indexOf('\n');
        if (end >= 0) {
            *line = buffer_.left(end);
            buffer_.remove(0, end + 1);
            return ReadResult::Line;
        }
        if (outputEnded_ || stdoutFd_ < 0) {
            // stderr is drained once more, so errors_ holds the child's last output.
            ReadErrors();
            return ReadResult::Ended;
        }
        if (deadline.hasExpired()) {
            return ReadResult::TimedOut;
        }
        pollfd fds[2] = {{stdoutFd_, POLLIN, 0}, {stderrFd_, POLLIN, 0}};
        const nfds_t count = stderrFd_ >= 0 ? 2 : 1;
        // Each poll waits between 0 and 1000 ms, so the deadline is checked again at least once a
        // second.
        const int wait = static_cast<int>(std::clamp<qint64>(deadline.remainingTime(), 0, 1000));
        const int ready = ::poll(fds, count, wait);
        // A poll failure other than an interrupt is taken as the end of the output.
        if (ready < 0 && errno != EINTR) {
            outputEnded_ = true;
            continue;
        }
        // A hang-up on stderr also sets revents; ReadErrors then reads 0 and closes it.
        if (count == 2 && fds[1].revents != 0) {
            ReadErrors();
        }
        if (fds[0].revents != 0) {
            char chunk[4096];
            const ssize_t n = ::read(stdoutFd_, chunk, sizeof chunk);
            if (n > 0) {
                buffer_.append(chunk, n);
            } else if (n == 0 || errno != EINTR) {
                outputEnded_ = true;
            }
        }
    }
}

void BridgeProcess::ReadErrors() {
    if (stderrFd_ < 0) {
        return;
    }
    char chunk[4096];
    while (true) {
        const ssize_t n = ::read(stderrFd_, chunk, sizeof chunk);
        if (n > 0) {
            errors_.append(chunk, n);
            continue;
        }
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n == 0) {
            CloseFd(stderrFd_);  // no more: poll must not report it again
        }
        break;
    }
    // For example, 2500 bytes collected keep only the last 2000.
    if (errors_.size() > kErrorTail) {
        errors_ = errors_.right(kErrorTail);
    }
}

void BridgeProcess::Finish(int milliseconds) {
    // Closing the child's input first lets it end by itself; it is killed only when it has not
    // ended within milliseconds, and a negative value waits without limit.
    CloseFd(stdinFd_);
    if (!Reap(milliseconds)) {
        Kill();
        Reap(-1);
    }
    CloseAll();
}

void BridgeProcess::Stop() {
    // Unlike Finish, this gives the child no time to end by itself.
    Kill();
    Reap(-1);
    CloseAll();
}

void BridgeProcess::Kill() {
    const std::lock_guard lock(pidMutex_);
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
    }
}

bool BridgeProcess::KillWithChildren() {
    const std::lock_guard lock(pidMutex_);
    if (pid_ <= 0) {
        return false;
    }
    ::kill(pid_, SIGSTOP);
    bool ended = false;
    for (const pid_t child : ChildrenOf(pid_)) {
        ::kill(-child, SIGKILL);
        ::kill(child, SIGKILL);  // when it leads no group of its own
        ended = true;
    }
    ::kill(pid_, SIGKILL);
    // True only when a child was found; the bridge is killed either way, and pid_ stays set until
    // Reap.
    return ended;
}

bool BridgeProcess::Reap(int milliseconds) {
    QElapsedTimer waited;
    waited.start();
    while (true) {
        {
            // Reaped and forgotten under the lock: Kill from another thread
            // never meets a number that may already name another process.
            const std::lock_guard lock(pidMutex_);
            if (pid_ <= 0) {
                return true;
            }
            const pid_t done = ::waitpid(pid_, nullptr, WNOHANG);
            // A failure other than an interrupt, such as a child already reaped elsewhere, also
            // counts as ended.
            if (done == pid_ || (done < 0 && errno != EINTR)) {
                pid_ = -1;
                return true;
            }
        }
        // A negative limit waits without end, checking every 10 ms.
        if (milliseconds >= 0 && waited.elapsed() >= milliseconds) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void BridgeProcess::CloseAll() {
    CloseFd(stdinFd_);
    CloseFd(stdoutFd_);
    CloseFd(stderrFd_);
    // Marking the output ended makes ReadLine return Ended without polling closed descriptors.
    outputEnded_ = true;
}

}  // namespace platform
