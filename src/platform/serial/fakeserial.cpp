/*
 * Implements the test double of the serial API. Each call takes the one mutex, usually logs its
 * name, checks the handle and any injected failure, then records or returns per-port or shared
 * state. Line changes and pushed items queue on a port's script. A ScriptedWait from
 * CreateCommWait blocks on the shared condition variable until an item or a stop arrives, then
 * hands out the front item with its error code. Entering a wait, taking an item, scripting,
 * stopping and closing all notify that variable, which also wakes the test thread in AwaitIdle and
 * AwaitTaken.
 */
#include "platform/serial/fakeserial.h"

#include "platform/serial/lineedges.h"

namespace platform {

// Refers to its port by name and looks it up again on every Wait, so ports_[name_] creates an
// empty port if the name was removed. Each object has its own stop_ flag, guarded by the API's
// mutex.
class FakeSerialApi::ScriptedWait final : public ICommWait {
  public:
    ScriptedWait(FakeSerialApi& api, QString name) : api_(api), name_(std::move(name)) {}

    WaitOutcome Wait(CommCompletion& completion) override {
        std::unique_lock lock(api_.mutex_);
        api_.Log(QStringLiteral("Wait"));
        Port& port = api_.ports_[name_];
        // Counting the entry and setting waiting, then notifying, is what lets AwaitIdle and
        // WaitsEntered see that the worker now sits in a wait.
        ++port.waitsEntered;
        port.waiting = true;
        api_.changed_.notify_all();
        // A stop wins over queued items: they stay in the script and the wait returns Stopped.
        api_.changed_.wait(lock, [&] { return stop_ || !port.script.empty(); });
        port.waiting = false;
        if (stop_) {
            return WaitOutcome::Stopped;
        }
        const Item item = port.script.front();
        port.script.pop_front();
        // Wakes AwaitTaken and AwaitIdle once an item has left the script.
        api_.changed_.notify_all();
        // Completions carry code 0, so GetLastError after a completed wait reads 0. Failures carry
        // the pushed code.
        api_.lastError_ = item.code;
        completion = item.completion;
        return item.outcome;
    }
    bool Pause(std::uint32_t) override {
        // No real time passes in tests: a pause ends at once unless stopped.
        std::lock_guard lock(api_.mutex_);
        return stop_;
    }
    // Wakes every waiter, including this object's Wait blocked on the condition variable.
    void Stop() override {
        std::lock_guard lock(api_.mutex_);
        stop_ = true;
        api_.changed_.notify_all();
    }

  private:
    FakeSerialApi& api_;
    QString name_;
    bool stop_ = false;  // guarded by api_.mutex_
};

void FakeSerialApi::AddPort(const QString& name, FileType type) {
    std::lock_guard lock(mutex_);
    // Creates the port if absent. Re-adding an existing port changes only its type, keeping its
    // handle, lines and script.
    ports_[name].type = type;
}

void FakeSerialApi::RemovePort(const QString& name) {
    std::lock_guard lock(mutex_);
    // Erasing drops the handle too: OpenHandles stops counting it, calls with that handle fail
    // with kInvalidHandle, and CreateFile of the name fails with kFileNotFound.
    ports_.erase(name);
}

void FakeSerialApi::FailNext(Op op, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    // A second FailNext for the same op replaces the code. Injected consumes this one-shot failure
    // before looking at failAlways_.
    failNext_[op] = code;
}

void FakeSerialApi::FailAlways(Op op, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    // Code 0 is the way to clear a permanent failure.
    if (code == 0) {
        failAlways_.erase(op);
    } else {
        failAlways_[op] = code;
    }
}

void FakeSerialApi::SetLines(const QString& name, std::uint32_t status, std::uint32_t tick) {
    std::lock_guard lock(mutex_);
    Port& port = ports_[name];
    // Without counters a line counts once if its bit differs, so all changed lines within the
    // port's mask arrive in a single completion. For example, 0 to 0x30 with CTS and DSR in the
    // mask queues one completion with both events and status 0x30. With mask 0 nothing is queued.
    for (const CommCompletion& c : LineEdges(port.status, status, std::nullopt, port.mask, tick)) {
        port.script.push_back({WaitOutcome::Completed, c, 0});
    }
    // Updated after the edges are computed from the old word. GetCommModemStatus reports this
    // value.
    port.status = status;
    changed_.notify_all();
}

void FakeSerialApi::SetLinesQuietly(const QString& name, std::uint32_t status) {
    std::lock_guard lock(mutex_);
    // Queues no item and notifies nobody, so a blocked wait stays blocked.
    ports_[name].status = status;
}

void FakeSerialApi::PushCompletion(const QString& name, const CommCompletion& completion) {
    std::lock_guard lock(mutex_);
    ports_[name].script.push_back({WaitOutcome::Completed, completion, 0});
    changed_.notify_all();
}

void FakeSerialApi::PushResultFailure(const QString& name, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    // Failures carry an empty completion. Wait stores their code in lastError_.
    ports_[name].script.push_back({WaitOutcome::ResultFailed, {}, code});
    changed_.notify_all();
}

void FakeSerialApi::PushWaitFailure(const QString& name, std::uint32_t code) {
    std::lock_guard lock(mutex_);
    ports_[name].script.push_back({WaitOutcome::WaitFailed, {}, code});
    changed_.notify_all();
}

void FakeSerialApi::SetInQueue(const QString& name, std::uint32_t count) {
    std::lock_guard lock(mutex_);
    // Reported as cbInQue by ClearCommError.
    ports_[name].inQueue = count;
}

QStringList FakeSerialApi::Calls() const {
    std::lock_guard lock(mutex_);
    // An element-wise copy: a shared copy of the list would let the worker's
    // next append write into the buffer this thread goes on reading.
    QStringList copy;
    copy.reserve(calls_.size());
    for (const QString& call : calls_) {
        copy.append(call);
    }
    return copy;
}

void FakeSerialApi::ClearCalls() {
    std::lock_guard lock(mutex_);
    calls_.clear();
}

// The DCB, timeouts, mask, queue sizes and purge flags are single fields shared by all ports. They
// show the last successful call on any handle, and a failed or injected call leaves them
// unchanged.
DCB FakeSerialApi::LastDcb() const {
    std::lock_guard lock(mutex_);
    return dcb_;
}

CommTimeouts FakeSerialApi::LastTimeouts() const {
    std::lock_guard lock(mutex_);
    return timeouts_;
}

std::uint32_t FakeSerialApi::LastMask() const {
    std::lock_guard lock(mutex_);
    return mask_;
}

std::pair<std::uint32_t, std::uint32_t> FakeSerialApi::LastQueues() const {
    std::lock_guard lock(mutex_);
    return queues_;
}

std::uint32_t FakeSerialApi::LastPurge() const {
    std::lock_guard lock(mutex_);
    return purge_;
}

// Counts the ports that currently hold a handle.
int FakeSerialApi::OpenHandles() const {
    std::lock_guard lock(mutex_);
    int n = 0;
    for (const auto& [name, port] : ports_) {
        n += port.handle != kInvalidCommHandle ? 1 : 0;
    }
    return n;
}

int FakeSerialApi::WaitsEntered(const QString& name) const {
    std::lock_guard lock(mutex_);
    const auto it = ports_.find(name);
    return it == ports_.end() ? 0 : it->second.waitsEntered;
}

// Also returns if the port is gone. While the port exists with no wait running (waiting is false,
// as after CloseHandle), it keeps blocking.
void FakeSerialApi::AwaitIdle(const QString& name) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        const auto it = ports_.find(name);
        return it == ports_.end() || (it->second.script.empty() && it->second.waiting);
    });
}

// Unlike AwaitIdle, this does not need the worker to have entered a new wait.
void FakeSerialApi::AwaitTaken(const QString& name) const {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
        const auto it = ports_.find(name);
        return it == ports_.end() || it->second.script.empty();
    });
}

// Sets lastError_ only when it injects. A one-shot failure is erased on use, while a permanent one
// stays.
bool FakeSerialApi::Injected(Op op) {
    if (const auto it = failNext_.find(op); it != failNext_.end()) {
        lastError_ = it->second;
        failNext_.erase(it);
        return true;
    }
    if (const auto it = failAlways_.find(op); it != failAlways_.end()) {
        lastError_ = it->second;
        return true;
    }
    return false;
}

// Linear search. kInvalidCommHandle never matches, even though every closed port holds it.
// lastError_ changes only on failure.
FakeSerialApi::Port* FakeSerialApi::PortOf(CommHandle handle) {
    for (auto& [name, port] : ports_) {
        if (port.handle == handle && handle != kInvalidCommHandle) {
            return &port;
        }
    }
    lastError_ = winerr::kInvalidHandle;
    return nullptr;
}

void FakeSerialApi::Log(const QString& call) {
    calls_.append(call);
}

CommHandle FakeSerialApi::CreateFile(const QString& name) {
    std::lock_guard lock(mutex_);
    // Logged before any check, so failed opens also appear in Calls.
    Log(QStringLiteral("CreateFile ") + name);
    if (Injected(Op::CreateFile)) {
        return kInvalidCommHandle;
    }
    const auto it = ports_.find(name);
    if (it == ports_.end()) {
        lastError_ = winerr::kFileNotFound;
        return kInvalidCommHandle;
    }
    // One handle per port: a second open fails with kAccessDenied until CloseHandle.
    if (it->second.handle != kInvalidCommHandle) {
        lastError_ = winerr::kAccessDenied;
        return kInvalidCommHandle;
    }
    // Handles count up from 100 and are never reused. Opening resets the wait count and drops
    // script items queued before the open.
    it->second.handle = next_++;
    it->second.waitsEntered = 0;
    it->second.script.clear();
    return it->second.handle;
}

// Not recorded in Calls, like GetCommModemStatus.
FileType FakeSerialApi::GetFileType(CommHandle handle) {
    std::lock_guard lock(mutex_);
    Port* port = PortOf(handle);
    return port ? port->type : FileType::Unknown;
}

bool FakeSerialApi::SetCommState(CommHandle handle, const DCB& dcb) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("SetCommState"));
    // PortOf runs first, so an invalid handle consumes no injected failure. The same order holds
    // in the other calls.
    if (!PortOf(handle) || Injected(Op::SetCommState)) {
        return false;
    }
    dcb_ = dcb;
    return true;
}

bool FakeSerialApi::GetCommTimeouts(CommHandle handle, CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("GetCommTimeouts"));
    if (!PortOf(handle) || Injected(Op::GetCommTimeouts)) {
        return false;
    }
    timeouts = timeouts_;
    return true;
}

bool FakeSerialApi::SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("SetCommTimeouts"));
    if (!PortOf(handle) || Injected(Op::SetCommTimeouts)) {
        return false;
    }
    timeouts_ = timeouts;
    return true;
}

bool FakeSerialApi::SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("SetupComm"));
    if (!PortOf(handle) || Injected(Op::SetupComm)) {
        return false;
    }
    queues_ = {inQueue, outQueue};
    return true;
}

bool FakeSerialApi::SetCommMask(CommHandle handle, std::uint32_t mask) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("SetCommMask"));
    Port* port = PortOf(handle);
    if (!port || Injected(Op::SetCommMask)) {
        return false;
    }
    // The port's own mask filters SetLines. mask_ only records the last mask for LastMask.
    port->mask = mask;
    mask_ = mask;
    return true;
}

std::unique_ptr<ICommWait> FakeSerialApi::CreateCommWait(CommHandle handle) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("CreateCommWait"));
    if (!PortOf(handle) || Injected(Op::CreateCommWait)) {
        return nullptr;
    }
    // Looks the port up again to get its name for the ScriptedWait. Each call makes a new wait
    // with its own stop flag, while waits on one port share its script.
    for (const auto& [name, port] : ports_) {
        if (port.handle == handle) {
            return std::make_unique<ScriptedWait>(*this, name);
        }
    }
    return nullptr;
}

bool FakeSerialApi::ClearCommError(CommHandle handle, std::uint32_t& errors, ComStat& stat) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("ClearCommError"));
    Port* port = PortOf(handle);
    if (!port || Injected(Op::ClearCommError)) {
        return false;
    }
    // Never reports line errors. Only the input queue count comes from the port.
    errors = 0;
    stat = ComStat{};
    stat.cbInQue = port->inQueue;
    return true;
}

bool FakeSerialApi::GetCommModemStatus(CommHandle handle, std::uint32_t& status) {
    std::lock_guard lock(mutex_);
    Port* port = PortOf(handle);
    if (!port || Injected(Op::GetCommModemStatus)) {
        return false;
    }
    status = port->status;
    return true;
}

bool FakeSerialApi::PurgeComm(CommHandle handle, std::uint32_t flags) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("PurgeComm"));
    if (!PortOf(handle) || Injected(Op::PurgeComm)) {
        return false;
    }
    purge_ = flags;
    return true;
}

// No injected failure applies here.
bool FakeSerialApi::CloseHandle(CommHandle handle) {
    std::lock_guard lock(mutex_);
    Log(QStringLiteral("CloseHandle"));
    Port* port = PortOf(handle);
    if (!port) {
        return false;
    }
    // The script is kept until the next open clears it. A ScriptedWait already blocked is not
    // stopped; it keeps waiting for an item or Stop.
    port->handle = kInvalidCommHandle;
    port->waiting = false;
    changed_.notify_all();
    return true;
}

std::uint32_t FakeSerialApi::GetLastError() const {
    std::lock_guard lock(mutex_);
    return lastError_;
}

}  // namespace platform
