#pragma once

#include "platform/serial/ttylines.h"

#include <condition_variable>
#include <functional>
#include <mutex>

namespace platform {

// The modem lines of a serial port as the kernel keeps them, for tests: a
// line change counts in the port's counters, and a wait for changes takes
// the counters when it is entered and wakes only for changes after that,
// so a change between a reader's last look and its wait stays unseen by
// the wait. A test can make a change exactly there. Thread-safe: the
// serial worker waits here while the test changes the lines.
class TtyLineEmulation final : public ITtyLines {
  public:
    // withCounters false: a driver without interrupt counters.
    explicit TtyLineEmulation(bool withCounters = true);

    // Sets one line (TIOCM_CTS, TIOCM_DSR, TIOCM_RNG, TIOCM_CAR); a change
    // counts and wakes the waits it concerns.
    void SetLine(int tiocmBit, bool on);
    // Runs inGap on the waiting thread inside the next wait, right before
    // the wait takes the counters.
    void OnNextWait(std::function<void()> inGap);
    // Blocks until a thread sleeps in a wait, up to ten seconds; false
    // when none did.
    bool AwaitSleeper() const;

    int Lines(int fd, int& tiocm) override;
    int Counters(int fd, serial_icounter_struct& counts) override;
    int InQueue(int fd, int& bytes) override;
    int WaitChange(int fd, int tiocmBits) override;
    bool Sleeping(pid_t tid) override;
    void Wake(pthread_t thread) override;

  private:
    const bool withCounters_;
    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    int lines_ = 0;
    serial_icounter_struct counts_{};
    std::function<void()> inGap_;
    bool inCall_ = false;
    bool sleeping_ = false;
    bool interrupted_ = false;
};

}  // namespace platform
