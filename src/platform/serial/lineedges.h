#pragma once

#include "platform/serial/serialapi.h"

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

namespace platform {

// Transitions counted per modem line since the last look, in the order
// CTS, DSR, RING, RLSD (the kernel's interrupt counters).
using LineTransitions = std::array<std::uint32_t, 4>;

// Most transitions of one line reported per look; a line that bounced more
// often is reported with this many, keeping the final state right.
inline constexpr std::uint32_t kMaxTransitionsPerLine = 16;

// The line changes between two modem-status words as completions; each
// carries the status word right after it and the given tick. The first
// transition of every line that changed comes in one completion (as a
// wait that saw several lines change reports them together); with
// counters, a line that went on and off again between the two looks adds
// one completion per further transition. Without counters, a line counts as
// changed when its bit differs. Lines outside mask change the status word
// silently.
std::vector<CommCompletion> LineEdges(std::uint32_t before, std::uint32_t after,
                                      const std::optional<LineTransitions>& counted,
                                      std::uint32_t mask, std::uint32_t tick);

}  // namespace platform
