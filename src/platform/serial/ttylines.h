#pragma once

#include <linux/serial.h>
#include <pthread.h>
#include <sys/types.h>

#include <memory>

namespace platform {

// The calls a tty's line-event wait makes on the modem lines, so that a
// test can put an emulation of the kernel in their place. Each returns 0
// or an errno value.
class ITtyLines {
  public:
    virtual ~ITtyLines() = default;

    virtual int Lines(int fd, int& tiocm) = 0;                         // TIOCMGET
    virtual int Counters(int fd, serial_icounter_struct& counts) = 0;  // TIOCGICOUNT
    virtual int InQueue(int fd, int& bytes) = 0;                       // FIONREAD
    // Sleeps until one of the lines in tiocmBits changes after the wait
    // has taken the port's counters on entry (TIOCMIWAIT): a change before
    // that is not seen. EINTR when Wake ends it.
    virtual int WaitChange(int fd, int tiocmBits) = 0;
    // Whether the thread tid sleeps in a call, which in WaitChange means
    // the wait has taken its counters.
    virtual bool Sleeping(pid_t tid) = 0;
    // Ends a WaitChange the thread has entered; one it enters later is not
    // affected.
    virtual void Wake(pthread_t thread) = 0;
};

// The real ones: ioctls, /proc and the stop signal (SerialStopSignal).
std::shared_ptr<ITtyLines> KernelTtyLines();

}  // namespace platform
