#include "platform/serial/lineedges.h"

#include <algorithm>

namespace platform {

namespace {

struct Line {
    std::uint32_t status;
    std::uint32_t event;
};

constexpr std::array<Line, 4> kLines{{
    {MS_CTS_ON, EV_CTS},
    {MS_DSR_ON, EV_DSR},
    {MS_RING_ON, EV_RING},
    {MS_RLSD_ON, EV_RLSD},
}};

}  // namespace

std::vector<CommCompletion> LineEdges(std::uint32_t before, std::uint32_t after,
                                      const std::optional<LineTransitions>& counted,
                                      std::uint32_t mask, std::uint32_t tick) {
    std::array<std::uint32_t, kLines.size()> transitions{};
    std::uint32_t rounds = 0;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        const bool changed = ((before ^ after) & kLines[i].status) != 0;
        std::uint32_t n = counted ? (*counted)[i] : (changed ? 1u : 0u);
        // The counters and the two words are read at slightly different
        // moments; the words decide where the line ends up.
        if ((n % 2 == 1) != changed) {
            ++n;
        }
        if (n > kMaxTransitionsPerLine) {
            n = kMaxTransitionsPerLine - (n % 2 == 1 ? 1 : 0);
        }
        transitions[i] = n;
        rounds = std::max(rounds, n);
    }
    // Lines that changed in the same look changed together, as far as
    // anyone can tell: one completion carries them all with the word after
    // them, so no status that never was is made up between them. Only a
    // line that moved more than once adds further completions.
    std::vector<CommCompletion> out;
    std::uint32_t status = before;
    for (std::uint32_t round = 0; round < rounds; ++round) {
        std::uint32_t events = 0;
        for (std::size_t i = 0; i < kLines.size(); ++i) {
            if (transitions[i] > round) {
                status ^= kLines[i].status;
                events |= kLines[i].event & mask;
            }
        }
        if (events != 0) {
            out.push_back({events, status, tick});
        }
    }
    return out;
}

}  // namespace platform
