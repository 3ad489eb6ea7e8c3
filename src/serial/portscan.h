#pragma once

#include "platform/serial/serialapi.h"

#include <cstdint>

class TComPort;

// Highest port number the scan tries.
inline constexpr int kScannedPorts = 16;

// Tries COM1 to COM16 as the port component opens them: bit n-1 is set for
// each COMn that opens as a character device, and the high half holds the
// highest such n (0 for none). Every handle is closed again at once.
std::uint32_t ProbePorts(platform::ISerialApi& api);

// The highest port number of a presence word, and whether COMn was found.
inline int HighestPort(std::uint32_t presence) {
    return static_cast<int>(presence >> 16);
}
inline bool PortPresent(std::uint32_t presence, int n) {
    return n >= 1 && n <= kScannedPorts && (presence & (1u << (n - 1))) != 0;
}

// The start-up open: with a stored port other than 0, the component gets
// that port and is opened; a failure is swallowed (no message, OnOpen is
// not called) and the port keeps trying to open it (KeepTrying, OnLost).
// True when the port is open.
bool OpenStoredPort(TComPort& port, std::uint8_t storedPort);
