#include "platform/serial/threadpriority.h"

#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>

#include <algorithm>

namespace platform {

namespace {

// Low among real-time priorities: above every normal thread, below the
// kernel's own interrupt threads (50) and audio servers.
constexpr int kPriority = 10;

}  // namespace

bool TryRealtimePriority() {
    int priority = kPriority;
    // An unprivileged user may have an rtprio limit below ours.
    rlimit limit{};
    if (::getrlimit(RLIMIT_RTPRIO, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY &&
        limit.rlim_cur < static_cast<rlim_t>(priority)) {
        priority = static_cast<int>(limit.rlim_cur);
    }
    priority = std::max(priority, 1);
    sched_param param{};
    param.sched_priority = priority;
    return ::pthread_setschedparam(::pthread_self(), SCHED_FIFO, &param) == 0;
}

}  // namespace platform
