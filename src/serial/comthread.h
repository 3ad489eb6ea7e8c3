#pragma once

#include "platform/serial/serialapi.h"
#include "serial/comport.h"

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>

// The worker of an open port: sleeps in the wait for line events and hands
// each completed wait to the message thread through a queue, so that it is
// back in its wait at once and every edge keeps the tick and lines of its
// own moment, however long the message thread is busy. Destroying it stops
// the worker, waits for its end and dispatches what it had queued.
class TComThread {
  public:
    // Creates the stop event and remembers the port; the worker starts
    // with Start. Throws EComState when the events cannot be made.
    TComThread(TComPort& owner, platform::ISerialApi& api, platform::CommHandle handle);
    ~TComThread();
    TComThread(const TComThread&) = delete;
    TComThread& operator=(const TComThread&) = delete;

    void Start();
    // The modem-status word the worker counts line changes from; nothing
    // when the wait leaves it to the port.
    std::optional<std::uint32_t> StartStatus() const { return wait_->StartStatus(); }
    // Dispatches the queued completions in order on the calling (message)
    // thread. A handler may destroy the thread; nothing of it is touched
    // after that.
    void ServeHandOver();
    // The worker has ended because the device went away, and everything it
    // queued has been dispatched. The system's code for it goes to code.
    bool DeviceGone(std::uint32_t& code) const;

  private:
    // What the worker and the message thread pass between them; shared, so
    // that a dispatch that closes the port from inside a handler can still
    // mark itself done.
    struct Mailbox {
        std::mutex mutex;
        std::condition_variable changed;
        std::deque<platform::CommCompletion> queue;
        bool dispatching = false;
        bool closed = false;  // the thread is being destroyed: serve no more
        bool finished = false;
        bool deviceGone = false;
        std::uint32_t goneCode = 0;
    };

    void Execute();
    void HandOver(const platform::CommCompletion& completion);

    TComPort& owner_;
    platform::ISerialApi& api_;
    platform::CommHandle handle_;
    std::unique_ptr<platform::ICommWait> wait_;  // the stop event and the wait event
    std::shared_ptr<Mailbox> mailbox_ = std::make_shared<Mailbox>();
    std::thread thread_;
};
