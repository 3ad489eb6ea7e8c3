/*
 * Lets any thread wake the thread that built it: Wake adds one to a nonblocking eventfd counter,
 * and the QSocketNotifier on that descriptor fires in the owner's event loop, where the handler
 * reads the counter back to zero and runs onWake.
 */
#include "platform/serial/threadwake.h"

#include <sys/eventfd.h>
#include <unistd.h>
#include <cstdint>
#include <stdexcept>

namespace platform {

ThreadWake::ThreadWake(std::function<void()> onWake, QObject* parent)
    : QObject(parent), fd_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)), onWake_(std::move(onWake)) {
    if (fd_ < 0) {
        throw std::runtime_error("eventfd failed");
    }
    notifier_ = std::make_unique<QSocketNotifier>(fd_, QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        std::uint64_t count = 0;
        // Reading resets the eventfd count, so any number of wakes since the last read lead to one
        // onWake call.
        [[maybe_unused]] const ssize_t n = ::read(fd_, &count, sizeof count);
        if (onWake_) {
            onWake_();
        }
    });
}

ThreadWake::~ThreadWake() {
    // The notifier goes first so that it never watches a closed descriptor.
    notifier_.reset();
    ::close(fd_);
}

void ThreadWake::Wake() {
    const std::uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = ::write(fd_, &one, sizeof one);
}

}  // namespace platform
