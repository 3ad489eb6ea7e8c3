#pragma once

#include "platform/serial/serialapi.h"

#include <cstdint>

// Line settings through the kernel's termios2 interface, which takes any
// baud rate (BOTHER). Kept in its own file because the kernel's termios
// headers and the C library's cannot be included together.
namespace platform::termios {

// Applies dcb and the read time-outs to fd in raw mode. Returns 0 or an
// errno value; EINVAL also for values the line cannot take.
int Apply(int fd, const DCB& dcb, const CommTimeouts& timeouts);

// What the line is set to, for checks.
struct LineSettings {
    std::uint32_t inputBaud = 0;
    std::uint32_t outputBaud = 0;
    int dataBits = 0;
    bool parityEnabled = false;
    bool parityOdd = false;
    bool parityMarkSpace = false;
    bool twoStopBits = false;
    bool rtsCts = false;
    bool xonXoff = false;
    bool local = false;  // CLOCAL
    bool canonical = false;
    bool echo = false;
    char startChar = 0;
    char stopChar = 0;
    int vmin = -1;
    int vtime = -1;
};

int Read(int fd, LineSettings& out);

// Discards received but unread data and/or unsent data (tcflush).
int Flush(int fd, bool input, bool output);

}  // namespace platform::termios
