#pragma once

namespace platform {

// Asks for a modest real-time priority (SCHED_FIFO) for the calling thread,
// so that a line edge is taken at once even while the desktop is busy.
// Granted only where the system allows it (root, CAP_SYS_NICE or an rtprio
// limit); a refusal changes nothing. True when granted.
bool TryRealtimePriority();

}  // namespace platform
