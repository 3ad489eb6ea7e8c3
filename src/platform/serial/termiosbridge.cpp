// Only kernel headers here: <asm/termbits.h> clashes with <termios.h>.
#include "platform/serial/termiosbridge.h"

#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <asm/termios.h>
#include <cerrno>

// Declared by hand because only kernel headers are included here.
extern "C" int ioctl(int fd, unsigned long request, ...);

namespace platform::termios {

namespace {

// Retries calls interrupted by a signal and returns errno on failure, or 0, so callers can test
// the result as a bool.
int Ioctl(int fd, unsigned long request, void* arg) {
    int r;
    do {
        r = ioctl(fd, request, arg);
    } while (r < 0 && errno == EINTR);
    return r < 0 ? errno : 0;
}

}  // namespace

int Apply(int fd, const DCB& dcb, const CommTimeouts& timeouts) {
    // Rejects before touching the device, so a bad DCB leaves the line as it was.
    if (dcb.BaudRate == 0 || dcb.ByteSize < 5 || dcb.ByteSize > 8 || dcb.Parity > SPACEPARITY ||
        dcb.StopBits > TWOSTOPBITS) {
        return EINVAL;
    }
    // A UART gives 1.5 stop bits only with 5-bit characters, where "two"
    // stop bits mean one and a half.
    if (dcb.StopBits == ONE5STOPBITS && dcb.ByteSize != 5) {
        return EINVAL;
    }

    struct termios2 t {};
    // Starts from the current settings so that fields not set below, such as the other c_cc
    // entries, keep their values.
    if (const int err = Ioctl(fd, TCGETS2, &t)) {
        return err;
    }
    // Raw: no line editing, echo, signals or output processing.
    t.c_iflag &= ~static_cast<tcflag_t>(IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL |
                                        IXON | IXOFF | IXANY | INPCK);
    t.c_oflag &= ~static_cast<tcflag_t>(OPOST);
    t.c_lflag &= ~static_cast<tcflag_t>(ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    // Clears every field set below so that the previous configuration leaves nothing behind.
    t.c_cflag &= ~static_cast<tcflag_t>(CBAUD | CIBAUD | CSIZE | CSTOPB | PARENB | PARODD | CMSPAR |
                                        CRTSCTS);
    // CLOCAL: a carrier drop must not hang the line up under us.
    t.c_cflag |= CREAD | CLOCAL | HUPCL | BOTHER | (BOTHER << IBSHIFT);
    // BOTHER in both the output and the input speed field (shifted by IBSHIFT) makes the kernel
    // use these numeric rates as given.
    t.c_ispeed = dcb.BaudRate;
    t.c_ospeed = dcb.BaudRate;

    static constexpr tcflag_t kSizes[] = {CS5, CS6, CS7, CS8};
    // ByteSize was checked to be 5 to 8, so the index is 0 to 3; 7 bits gives kSizes[2], CS7.
    t.c_cflag |= kSizes[dcb.ByteSize - 5];
    switch (dcb.Parity) {
        case ODDPARITY:
            t.c_cflag |= PARENB | PARODD;
            break;
        case EVENPARITY:
            t.c_cflag |= PARENB;
            break;
        case MARKPARITY:
            // With CMSPAR, PARODD selects mark parity and its absence selects space parity.
            t.c_cflag |= PARENB | CMSPAR | PARODD;
            break;
        case SPACEPARITY:
            t.c_cflag |= PARENB | CMSPAR;
            break;
        default:
            break;
    }
    // INPCK was cleared above, so received parity is checked only when fParity asks for it.
    if (dcb.Flags & dcbflag::fParity) {
        t.c_iflag |= INPCK;
    }
    // Both TWOSTOPBITS and ONE5STOPBITS map to CSTOPB.
    if (dcb.StopBits != ONESTOPBIT) {
        t.c_cflag |= CSTOPB;
    }
    if ((dcb.Flags & dcbflag::fOutxCtsFlow) || dcb.RtsControl() == RTS_CONTROL_HANDSHAKE) {
        t.c_cflag |= CRTSCTS;
    }
    if (dcb.Flags & dcbflag::fOutX) {
        t.c_iflag |= IXON;
    }
    if (dcb.Flags & dcbflag::fInX) {
        t.c_iflag |= IXOFF;
    }
    t.c_cc[VSTART] = static_cast<cc_t>(dcb.XonChar);
    t.c_cc[VSTOP] = static_cast<cc_t>(dcb.XoffChar);

    // MAXDWORD, 0, 0: a read returns at once with what is there.
    if (timeouts.ReadIntervalTimeout == 0xFFFFFFFFu && timeouts.ReadTotalTimeoutMultiplier == 0 &&
        timeouts.ReadTotalTimeoutConstant == 0) {
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
    } else {
        // VMIN 1 makes a read wait for its first byte, and VTIME then acts as the gap allowed
        // between bytes; 250 ms gives 2 tenths and 30000 ms is capped at 255. The total time-outs
        // are not used in this branch.
        const std::uint32_t tenths = timeouts.ReadIntervalTimeout / 100;
        t.c_cc[VMIN] = 1;
        t.c_cc[VTIME] = static_cast<cc_t>(tenths > 255 ? 255 : tenths);
    }

    if (const int err = Ioctl(fd, TCSETS2, &t)) {
        return err;
    }

    int lines = TIOCM_DTR;
    // DTR goes up for every mode except disable.
    const int dtrOn = dcb.DtrControl() != DTR_CONTROL_DISABLE;
    if (const int err = Ioctl(fd, dtrOn ? TIOCMBIS : TIOCMBIC, &lines)) {
        // Pseudo-terminals have no modem lines; nothing else lacks them.
        if (err != ENOTTY && err != EINVAL) {
            return err;
        }
    }
    // Under RTS handshake CRTSCTS lets the kernel drive RTS, so it is left alone.
    if (dcb.RtsControl() != RTS_CONTROL_HANDSHAKE) {
        lines = TIOCM_RTS;
        const bool rtsOn = dcb.RtsControl() != RTS_CONTROL_DISABLE;
        if (const int err = Ioctl(fd, rtsOn ? TIOCMBIS : TIOCMBIC, &lines)) {
            if (err != ENOTTY && err != EINVAL) {
                return err;
            }
        }
    }
    return 0;
}

int Read(int fd, LineSettings& out) {
    struct termios2 t {};
    if (const int err = Ioctl(fd, TCGETS2, &t)) {
        return err;
    }
    out.inputBaud = t.c_ispeed;
    out.outputBaud = t.c_ospeed;
    switch (t.c_cflag & CSIZE) {
        case CS5:
            out.dataBits = 5;
            break;
        case CS6:
            out.dataBits = 6;
            break;
        case CS7:
            out.dataBits = 7;
            break;
        default:
            out.dataBits = 8;
            break;
    }
    out.parityEnabled = (t.c_cflag & PARENB) != 0;
    out.parityOdd = (t.c_cflag & PARODD) != 0;
    out.parityMarkSpace = (t.c_cflag & CMSPAR) != 0;
    out.twoStopBits = (t.c_cflag & CSTOPB) != 0;
    out.rtsCts = (t.c_cflag & CRTSCTS) != 0;
    // Reported as true only when flow control runs in both directions.
    out.xonXoff = (t.c_iflag & IXON) && (t.c_iflag & IXOFF);
    out.local = (t.c_cflag & CLOCAL) != 0;
    out.canonical = (t.c_lflag & ICANON) != 0;
    out.echo = (t.c_lflag & ECHO) != 0;
    out.startChar = static_cast<char>(t.c_cc[VSTART]);
    out.stopChar = static_cast<char>(t.c_cc[VSTOP]);
    out.vmin = t.c_cc[VMIN];
    out.vtime = t.c_cc[VTIME];
    return 0;
}

int Flush(int fd, bool input, bool output) {
    if (!input && !output) {
        return 0;
    }
    // Both directions give TCIOFLUSH, one of them TCIFLUSH or TCOFLUSH.
    const int which = input && output ? TCIOFLUSH : (input ? TCIFLUSH : TCOFLUSH);
    // TCFLSH takes the selector as a value, not a pointer, so the Ioctl helper is not used.
    return ioctl(fd, TCFLSH, which) < 0 ? errno : 0;
}

}  // namespace platform::termios
