/*
 * Reads the monotonic clock, turns its seconds and nanoseconds into milliseconds in 64 bits, then
 * keeps only the low 32 bits.
 */
#include "platform/base/tickcount.h"

#include <time.h>

namespace platform {

std::uint32_t SystemTickSource::GetTickCount() const {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    const std::uint64_t ms = static_cast<std::uint64_t>(ts.tv_sec) * 1000u +
                             static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
    // Truncation makes the count wrap to 0 after 2^32 ms, as TickElapsed expects.
    return static_cast<std::uint32_t>(ms);
}

}  // namespace platform
