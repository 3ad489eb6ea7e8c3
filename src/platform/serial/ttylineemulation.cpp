/*
 * Emulates the kernel's modem-line state behind one mutex and one condition variable: SetLine
 * flips a line and counts the change, WaitChange runs the one-shot gap hook, takes the counters
 * and sleeps until a watched counter differs or Wake interrupts it, and AwaitSleeper lets a test
 * block until a waiter sleeps there. Every state change notifies the same condition variable, so
 * each waiter re-checks its own predicate.
 */
#include "platform/serial/ttylineemulation.h"

#include <sys/ioctl.h>
#include <cerrno>
#include <chrono>

namespace platform {

namespace {

// Compares only the counters of lines named in bits.
bool Changed(const serial_icounter_struct& a, const serial_icounter_struct& b, int bits) {
    return ((bits & TIOCM_CTS) && a.cts != b.cts) || ((bits & TIOCM_DSR) && a.dsr != b.dsr) ||
           ((bits & TIOCM_RNG) && a.rng != b.rng) || ((bits & TIOCM_CAR) && a.dcd != b.dcd);
}

}  // namespace

TtyLineEmulation::TtyLineEmulation(bool withCounters) : withCounters_(withCounters) {}

void TtyLineEmulation::SetLine(int tiocmBit, bool on) {
    std::lock_guard lock(mutex_);
    // Setting a line to the state it already has is a no-op: it adds no count and wakes no one.
    if (((lines_ & tiocmBit) != 0) == on) {
        return;
    }
    lines_ ^= tiocmBit;
    switch (tiocmBit) {
        case TIOCM_CTS:
            ++counts_.cts;
            break;
        case TIOCM_DSR:
            ++counts_.dsr;
            break;
        case TIOCM_RNG:
            ++counts_.rng;
            break;
        case TIOCM_CAR:
            ++counts_.dcd;
            break;
        // Any other bit flips in lines_ but counts nowhere, so no wait wakes for it.
        default:
            break;
    }
    changed_.notify_all();
}

void TtyLineEmulation::OnNextWait(std::function<void()> inGap) {
    std::lock_guard lock(mutex_);
    inGap_ = std::move(inGap);
}

bool TtyLineEmulation::AwaitSleeper() const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return sleeping_; });
}

int TtyLineEmulation::Lines(int, int& tiocm) {
    std::lock_guard lock(mutex_);
    tiocm = lines_;
    return 0;
}

int TtyLineEmulation::Counters(int, serial_icounter_struct& counts) {
    if (!withCounters_) {
        // Behaves like a driver without TIOCGICOUNT.
        return ENOTTY;
    }
    std::lock_guard lock(mutex_);
    counts = counts_;
    return 0;
}

int TtyLineEmulation::InQueue(int, int& bytes) {
    bytes = 0;
    return 0;
}

int TtyLineEmulation::WaitChange(int, int tiocmBits) {
    std::function<void()> inGap;
    {
        std::lock_guard lock(mutex_);
        inCall_ = true;
        interrupted_ = false;
        // Taken and cleared under the lock, so the hook runs in one wait only.
        inGap = std::move(inGap_);
        inGap_ = nullptr;
    }
    if (inGap) {
        // Runs without the lock so the hook can call SetLine; the mutex is not recursive.
        inGap();
    }
    std::unique_lock lock(mutex_);
    // Counters taken after the hook, so a change made by the hook is not seen by this wait.
    const serial_icounter_struct taken = counts_;
    sleeping_ = true;
    // Lets AwaitSleeper see the sleeper.
    changed_.notify_all();
    changed_.wait(lock, [&] { return interrupted_ || Changed(taken, counts_, tiocmBits); });
    sleeping_ = false;
    inCall_ = false;
    const bool interrupted = interrupted_;
    // Cleared so that the interruption ends only this call.
    interrupted_ = false;
    changed_.notify_all();
    return interrupted ? EINTR : 0;
}

bool TtyLineEmulation::Sleeping(pid_t) {
    std::lock_guard lock(mutex_);
    return sleeping_;
}

void TtyLineEmulation::Wake(pthread_t) {
    std::lock_guard lock(mutex_);
    // A Wake while no call is under way changes nothing.
    if (inCall_) {
        interrupted_ = true;
        changed_.notify_all();
    }
}

}  // namespace platform
