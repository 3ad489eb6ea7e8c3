#include "serial/comthread.h"

#include "platform/serial/threadpriority.h"

#include <algorithm>
#include <chrono>
#include <string>

using namespace platform;

namespace {

// After a wait whose result could not be fetched, the worker waits this
// long before arming again, doubling up to the limit: a device that fails
// every wait at once must not make it spin.
constexpr std::uint32_t kRetryFirstMs = 10;
constexpr std::uint32_t kRetryMaxMs = 1000;
// How often Close repeats the stop request while the worker has not ended
// (a stop signal can arrive just before the worker enters its wait).
constexpr auto kStopRepeat = std::chrono::milliseconds(20);

}  // namespace

TComThread::TComThread(TComPort& owner, ISerialApi& api, CommHandle handle)
    : owner_(owner), api_(api), handle_(handle), wait_(api.CreateCommWait(handle)) {
    if (!wait_) {
        throw EComState("Unable to set com state: " + std::to_string(api_.GetLastError()));
    }
}

TComThread::~TComThread() {
    if (!thread_.joinable()) {
        return;
    }
    wait_->Stop();
    const std::shared_ptr<Mailbox> box = mailbox_;
    std::unique_lock lock(box->mutex);
    // Closed from inside a handler of a dispatch in progress: the edges
    // queued behind it belong to the port being closed and are dropped.
    const bool insideDispatch = box->dispatching;
    while (!box->finished) {
        if (!box->changed.wait_for(lock, kStopRepeat, [&] { return box->finished; })) {
            wait_->Stop();
        }
    }
    lock.unlock();
    thread_.join();
    if (!insideDispatch) {
        // What the worker saw before the stop still reaches the handlers,
        // before the device is closed.
        ServeHandOver();
    }
    lock.lock();
    box->closed = true;
}

void TComThread::Start() {
    thread_ = std::thread([this] { Execute(); });
}

void TComThread::Execute() {
    // Never needed, but where the system grants it an edge is taken at once
    // even while the desktop keeps every core busy.
    platform::TryRealtimePriority();
    std::uint32_t retry = kRetryFirstMs;
    bool gone = false;
    std::uint32_t goneCode = 0;
    for (;;) {
        CommCompletion completion;
        const WaitOutcome outcome = wait_->Wait(completion);
        if (outcome == WaitOutcome::Stopped) {
            break;
        }
        if (outcome == WaitOutcome::WaitFailed) {
            // The device has gone away: the worker ends, and the port
            // releases the device and tries to get it back.
            gone = true;
            goneCode = api_.GetLastError();
            break;
        }
        if (outcome == WaitOutcome::ResultFailed) {
            if (wait_->Pause(retry)) {
                break;
            }
            retry = std::min(retry * 2, kRetryMaxMs);
            continue;
        }
        retry = kRetryFirstMs;
        HandOver(completion);
    }
    api_.PurgeComm(handle_, PURGE_RXABORT | PURGE_RXCLEAR);
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->finished = true;
        mailbox_->deviceGone = gone;
        mailbox_->goneCode = goneCode;
        mailbox_->changed.notify_all();
    }
    if (gone) {
        owner_.PostHandOver();
    }
}

void TComThread::HandOver(const CommCompletion& completion) {
    {
        std::lock_guard lock(mailbox_->mutex);
        mailbox_->queue.push_back(completion);
    }
    owner_.PostHandOver();
}

void TComThread::ServeHandOver() {
    const std::shared_ptr<Mailbox> box = mailbox_;
    for (;;) {
        CommCompletion completion;
        {
            std::lock_guard lock(box->mutex);
            if (box->closed || box->dispatching || box->queue.empty()) {
                return;
            }
            completion = box->queue.front();
            box->queue.pop_front();
            box->dispatching = true;
        }
        struct Done {
            const std::shared_ptr<Mailbox>& box;
            ~Done() {
                std::lock_guard lock(box->mutex);
                box->dispatching = false;
            }
        } done{box};
        owner_.Dispatch(completion);
    }
}

bool TComThread::DeviceGone(std::uint32_t& code) const {
    std::lock_guard lock(mailbox_->mutex);
    if (!mailbox_->finished || !mailbox_->deviceGone || mailbox_->dispatching ||
        !mailbox_->queue.empty()) {
        return false;
    }
    code = mailbox_->goneCode;
    return true;
}
