#pragma once

#include <QByteArray>
#include <QDeadlineTimer>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include <sys/types.h>

#include <mutex>

namespace platform {

// A child program spoken to through pipes: its standard input, its standard
// output read line by line, and the tail of its standard error kept for
// messages. Plain descriptors rather than a QProcess: the office exports run
// on a worker thread, and the operator's cancel must end the child from the
// window's thread while the worker still waits for it. One thread at a time
// starts, writes, reads and stops; Kill may come from any thread.
class BridgeProcess {
  public:
    BridgeProcess() = default;
    ~BridgeProcess();
    BridgeProcess(const BridgeProcess&) = delete;
    BridgeProcess& operator=(const BridgeProcess&) = delete;

    // Starts program with args in env. False, with the reason in error, when
    // it cannot be run.
    bool Start(const QString& program, const QStringList& args, const QProcessEnvironment& env,
               QString* error);

    // Writes all of data to the child's input; false when the child is gone.
    bool Write(const QByteArray& data);

    enum class ReadResult { Line, Ended, TimedOut };
    // Waits for the next line of output (without its "\n") until deadline.
    // Ended: the child closed its output (it ended or was killed).
    ReadResult ReadLine(QByteArray* line, const QDeadlineTimer& deadline);

    // Closes the child's input (a bridge ends on that) and waits up to
    // milliseconds for its end; kills it when it does not end.
    void Finish(int milliseconds);

    // Ends the child at once and reaps it.
    void Stop();

    // Any thread: ends the child at once; the reading thread then sees Ended.
    void Kill();

    // Any thread: ends the child and, first, every process group led by a
    // child of it (the office the bridge started runs in one of its own).
    // The child is stopped meanwhile, so it can neither start nor reap one.
    // True when such a group was ended.
    bool KillWithChildren();

    bool Started() const { return stdoutFd_ >= 0; }

    // The last part of what the child wrote to its standard error.
    const QByteArray& ErrorTail() const { return errors_; }

  private:
    void ReadErrors();
    void CloseAll();
    // Reaps the child; true when it had ended within milliseconds.
    bool Reap(int milliseconds);

    std::mutex pidMutex_;  // pid_ against Kill from another thread
    pid_t pid_ = -1;       // the running, not yet reaped child
    int stdinFd_ = -1;
    int stdoutFd_ = -1;
    int stderrFd_ = -1;
    bool outputEnded_ = false;
    QByteArray buffer_;
    QByteArray errors_;
};

}  // namespace platform
