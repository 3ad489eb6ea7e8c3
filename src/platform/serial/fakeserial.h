#pragma once

#include "platform/serial/serialapi.h"

#include <QStringList>

#include <condition_variable>
#include <deque>
#include <map>
#include <mutex>

namespace platform {

// Test double of the serial API: named ports, one handle each at a time,
// scripted line changes that complete the worker's wait, and injected
// failures with Windows error codes. Thread-safe: the worker thread waits
// here while the test thread scripts.
class FakeSerialApi final : public ISerialApi {
  public:
    enum class Op {
        CreateFile,
        SetCommState,
        GetCommTimeouts,
        SetCommTimeouts,
        SetupComm,
        SetCommMask,
        CreateCommWait,
        ClearCommError,
        GetCommModemStatus,
        PurgeComm,
    };

    void AddPort(const QString& name, FileType type = FileType::Char);
    void RemovePort(const QString& name);
    // The next call of op fails with code (once).
    void FailNext(Op op, std::uint32_t code);
    // Every call of op fails with code until cleared with code 0.
    void FailAlways(Op op, std::uint32_t code);

    // The lines of port name change to status: its open wait completes once
    // per changed line within the mask, each with the given tick.
    void SetLines(const QString& name, std::uint32_t status, std::uint32_t tick);
    // The lines change without any wait noticing (what a later read sees).
    void SetLinesQuietly(const QString& name, std::uint32_t status);
    void PushCompletion(const QString& name, const CommCompletion& completion);
    void PushResultFailure(const QString& name, std::uint32_t code);
    void PushWaitFailure(const QString& name, std::uint32_t code);
    void SetInQueue(const QString& name, std::uint32_t count);

    // Calls in order, as "CreateFile COM1", "SetCommState", "Wait", ...
    QStringList Calls() const;
    void ClearCalls();
    DCB LastDcb() const;
    CommTimeouts LastTimeouts() const;
    std::uint32_t LastMask() const;
    std::pair<std::uint32_t, std::uint32_t> LastQueues() const;
    std::uint32_t LastPurge() const;
    int OpenHandles() const;
    // Waits entered on port name since it was opened.
    int WaitsEntered(const QString& name) const;
    // Blocks until the worker has taken every scripted item of port name
    // and sits in a new wait (a test's way to know it has caught up).
    void AwaitIdle(const QString& name) const;
    // Blocks until the worker has taken every scripted item of port name.
    void AwaitTaken(const QString& name) const;

    CommHandle CreateFile(const QString& name) override;
    FileType GetFileType(CommHandle handle) override;
    bool SetCommState(CommHandle handle, const DCB& dcb) override;
    bool GetCommTimeouts(CommHandle handle, CommTimeouts& timeouts) override;
    bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) override;
    bool SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) override;
    bool SetCommMask(CommHandle handle, std::uint32_t mask) override;
    std::unique_ptr<ICommWait> CreateCommWait(CommHandle handle) override;
    bool ClearCommError(CommHandle handle, std::uint32_t& errors, ComStat& stat) override;
    bool GetCommModemStatus(CommHandle handle, std::uint32_t& status) override;
    bool PurgeComm(CommHandle handle, std::uint32_t flags) override;
    bool CloseHandle(CommHandle handle) override;
    std::uint32_t GetLastError() const override;

  private:
    struct Item {
        WaitOutcome outcome = WaitOutcome::Completed;
        CommCompletion completion;
        std::uint32_t code = 0;
    };
    struct Port {
        FileType type = FileType::Char;
        std::uint32_t status = 0;
        std::uint32_t inQueue = 0;
        std::uint32_t mask = 0;
        CommHandle handle = kInvalidCommHandle;
        std::deque<Item> script;
        int waitsEntered = 0;
        bool waiting = false;
    };
    class ScriptedWait;

    bool Injected(Op op);             // mutex held
    Port* PortOf(CommHandle handle);  // mutex held
    void Log(const QString& call);    // mutex held

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    std::map<QString, Port> ports_;
    std::map<Op, std::uint32_t> failNext_;
    std::map<Op, std::uint32_t> failAlways_;
    QStringList calls_;
    DCB dcb_;
    CommTimeouts timeouts_;
    std::uint32_t mask_ = 0;
    std::pair<std::uint32_t, std::uint32_t> queues_{0, 0};
    std::uint32_t purge_ = 0;
    CommHandle next_ = 100;
    std::uint32_t lastError_ = 0;
};

}  // namespace platform
