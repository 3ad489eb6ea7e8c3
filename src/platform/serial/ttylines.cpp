#include "platform/serial/ttylines.h"

#include "platform/serial/linuxserial.h"
#include "platform/serial/serialdevice.h"

#include <sys/ioctl.h>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace platform {

namespace {

void EmptyHandler(int) {}

class Kernel final : public ITtyLines {
  public:
    Kernel() {
        static std::once_flag once;
        std::call_once(once, [] {
            struct sigaction sa {};
            sa.sa_handler = EmptyHandler;
            sigemptyset(&sa.sa_mask);
            sa.sa_flags = 0;  // no SA_RESTART: the blocked ioctl must return EINTR
            sigaction(SerialStopSignal(), &sa, nullptr);
        });
    }

    int Lines(int fd, int& tiocm) override {
        return serialdetail::RetryIoctl(fd, TIOCMGET, &tiocm);
    }
    int Counters(int fd, serial_icounter_struct& counts) override {
        return serialdetail::RetryIoctl(fd, TIOCGICOUNT, &counts);
    }
    int InQueue(int fd, int& bytes) override {
        return serialdetail::RetryIoctl(fd, FIONREAD, &bytes);
    }
    int WaitChange(int fd, int tiocmBits) override {
        return ::ioctl(fd, TIOCMIWAIT, tiocmBits) < 0 ? errno : 0;
    }

    // The state letter of /proc/self/task/<tid>/stat: 'S' is an
    // interruptible sleep. Drivers take the counters of TIOCMIWAIT before
    // they first sleep in it, so a waiter seen asleep there has taken them.
    // Where /proc cannot be read the answer is yes, which leaves the wait
    // as it was without the look.
    bool Sleeping(pid_t tid) override {
        char path[64];
        std::snprintf(path, sizeof path, "/proc/self/task/%d/stat", static_cast<int>(tid));
        std::FILE* f = std::fopen(path, "re");
        if (!f) {
            return true;
        }
        char buf[512];
        const std::size_t n = std::fread(buf, 1, sizeof buf - 1, f);
        std::fclose(f);
        buf[n] = '\0';
        // "tid (name) S ...": the name may hold blanks and parentheses.
        const char* close = std::strrchr(buf, ')');
        if (!close || close[1] != ' ' || close[2] == '\0') {
            return true;
        }
        return close[2] == 'S';
    }

    void Wake(pthread_t thread) override { pthread_kill(thread, SerialStopSignal()); }
};

}  // namespace

std::shared_ptr<ITtyLines> KernelTtyLines() {
    static const std::shared_ptr<ITtyLines> kernel = std::make_shared<Kernel>();
    return kernel;
}

int SerialStopSignal() {
    return SIGRTMIN + 6;
}

}  // namespace platform
