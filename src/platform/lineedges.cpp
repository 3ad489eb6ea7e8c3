/*
 * Turns a before and after modem-status word, plus optional per-line transition counts, into one
 * completion record for each edge of the CTS, DSR, RING and RLSD lines whose event is in mask. All
 * records carry the same tick.
 */
#include "lineedges.h"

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
    std::vector<CommCompletion> out;
    std::uint32_t status = before;
    for (std::size_t i = 0; i < kLines.size(); ++i) {
        const Line& line = kLines[i];
        const bool changed = ((before ^ after) & line.status) != 0;
        // Without counters, a line that differs between the words gets one edge; for example, CTS
        // off before and on after gives one EV_CTS record with the CTS bit set.
        std::uint32_t n = counted ? (*counted)[i] : (changed ? 1u : 0u);
        // The counters and the two words are read at slightly different
        // moments; the words decide where the line ends up.
        if ((n % 2 == 1) != changed) {
            // An odd count means the line flipped. If the counters report 2 edges but the words
            // differ, the count becomes 3.
            ++n;
        }
        if (n > kMaxTransitionsPerLine) {
            // An odd count is capped one below kMaxTransitionsPerLine; an even count is capped at
            // it.
            n = kMaxTransitionsPerLine - (n % 2 == 1 ? 1 : 0);
        }
        for (std::uint32_t k = 0; k < n; ++k) {
            // status carries over from line to line, so each record shows the edges of the lines
            // handled before it as already applied.
            status ^= line.status;
            if (mask & line.event) {
                out.push_back({line.event, status, tick});
            }
        }
    }
    return out;
}

}  // namespace platform
