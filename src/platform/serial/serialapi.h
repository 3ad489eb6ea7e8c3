#pragma once

#include <QString>

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

// The Windows serial-port operations that the light-barrier input needs, as
// one interface with a Linux backend (termios/ioctl, plus simulator
// endpoints), and a scripted fake for tests. Names, record layouts, flag
// bits and error codes follow the Windows API, because the stored form
// values and the error texts shown to the user carry them.
namespace platform {

using CommHandle = std::intptr_t;
inline constexpr CommHandle kInvalidCommHandle = -1;  // INVALID_HANDLE_VALUE: all bits set

// Windows error codes (GetLastError) that the backends report.
namespace winerr {
inline constexpr std::uint32_t kInvalidFunction = 1;
inline constexpr std::uint32_t kFileNotFound = 2;
inline constexpr std::uint32_t kPathNotFound = 3;
inline constexpr std::uint32_t kTooManyOpenFiles = 4;
inline constexpr std::uint32_t kAccessDenied = 5;
inline constexpr std::uint32_t kInvalidHandle = 6;
inline constexpr std::uint32_t kNotEnoughMemory = 8;
inline constexpr std::uint32_t kGenFailure = 31;
inline constexpr std::uint32_t kInvalidParameter = 87;
inline constexpr std::uint32_t kInvalidName = 123;
inline constexpr std::uint32_t kBusy = 170;
inline constexpr std::uint32_t kFilenameTooLong = 206;
inline constexpr std::uint32_t kOperationAborted = 995;
inline constexpr std::uint32_t kDeviceNotConnected = 1167;
inline constexpr std::uint32_t kIoDevice = 1117;
inline constexpr std::uint32_t kTimeout = 1460;
}  // namespace winerr

// The Windows code for an errno value (documented in the README).
std::uint32_t WinErrorFromErrno(int err);

// Comm-event mask bits (SetCommMask, WaitCommEvent).
inline constexpr std::uint32_t EV_RXCHAR = 0x0001;
inline constexpr std::uint32_t EV_RXFLAG = 0x0002;
inline constexpr std::uint32_t EV_TXEMPTY = 0x0004;
inline constexpr std::uint32_t EV_CTS = 0x0008;
inline constexpr std::uint32_t EV_DSR = 0x0010;
inline constexpr std::uint32_t EV_RLSD = 0x0020;
inline constexpr std::uint32_t EV_BREAK = 0x0040;
inline constexpr std::uint32_t EV_ERR = 0x0080;
inline constexpr std::uint32_t EV_RING = 0x0100;

// Modem-status word (GetCommModemStatus).
inline constexpr std::uint32_t MS_CTS_ON = 0x0010;
inline constexpr std::uint32_t MS_DSR_ON = 0x0020;
inline constexpr std::uint32_t MS_RING_ON = 0x0040;
inline constexpr std::uint32_t MS_RLSD_ON = 0x0080;

// PurgeComm flags.
inline constexpr std::uint32_t PURGE_TXABORT = 0x0001;
inline constexpr std::uint32_t PURGE_RXABORT = 0x0002;
inline constexpr std::uint32_t PURGE_TXCLEAR = 0x0004;
inline constexpr std::uint32_t PURGE_RXCLEAR = 0x0008;

// DCB flag word bits (the bit fields of the Windows record, in its order).
namespace dcbflag {
inline constexpr std::uint32_t fBinary = 0x0001;
inline constexpr std::uint32_t fParity = 0x0002;
inline constexpr std::uint32_t fOutxCtsFlow = 0x0004;
inline constexpr std::uint32_t fOutxDsrFlow = 0x0008;
inline constexpr int kDtrControlShift = 4;  // two bits
inline constexpr std::uint32_t fDsrSensitivity = 0x0040;
inline constexpr std::uint32_t fTXContinueOnXoff = 0x0080;
inline constexpr std::uint32_t fOutX = 0x0100;
inline constexpr std::uint32_t fInX = 0x0200;
inline constexpr std::uint32_t fErrorChar = 0x0400;
inline constexpr std::uint32_t fNull = 0x0800;
inline constexpr int kRtsControlShift = 12;  // two bits
inline constexpr std::uint32_t fAbortOnError = 0x4000;
}  // namespace dcbflag

inline constexpr std::uint32_t DTR_CONTROL_DISABLE = 0;
inline constexpr std::uint32_t DTR_CONTROL_ENABLE = 1;
inline constexpr std::uint32_t DTR_CONTROL_HANDSHAKE = 2;
inline constexpr std::uint32_t RTS_CONTROL_DISABLE = 0;
inline constexpr std::uint32_t RTS_CONTROL_ENABLE = 1;
inline constexpr std::uint32_t RTS_CONTROL_HANDSHAKE = 2;
inline constexpr std::uint32_t RTS_CONTROL_TOGGLE = 3;

inline constexpr std::uint8_t NOPARITY = 0, ODDPARITY = 1, EVENPARITY = 2, MARKPARITY = 3,
                              SPACEPARITY = 4;
inline constexpr std::uint8_t ONESTOPBIT = 0, ONE5STOPBITS = 1, TWOSTOPBITS = 2;

// The device settings record.
struct DCB {
    std::uint32_t DCBlength = 0;
    std::uint32_t BaudRate = 0;
    std::uint32_t Flags = 0;  // see dcbflag
    std::uint16_t wReserved = 0;
    std::uint16_t XonLim = 0;
    std::uint16_t XoffLim = 0;
    std::uint8_t ByteSize = 0;
    std::uint8_t Parity = 0;
    std::uint8_t StopBits = 0;
    char XonChar = 0;
    char XoffChar = 0;
    char ErrorChar = 0;
    char EofChar = 0;
    char EvtChar = 0;
    std::uint16_t wReserved1 = 0;

    std::uint32_t DtrControl() const { return (Flags >> dcbflag::kDtrControlShift) & 3u; }
    std::uint32_t RtsControl() const { return (Flags >> dcbflag::kRtsControlShift) & 3u; }
};

struct CommTimeouts {
    std::uint32_t ReadIntervalTimeout = 0;
    std::uint32_t ReadTotalTimeoutMultiplier = 0;
    std::uint32_t ReadTotalTimeoutConstant = 0;
    std::uint32_t WriteTotalTimeoutMultiplier = 0;
    std::uint32_t WriteTotalTimeoutConstant = 0;
};

struct ComStat {
    std::uint32_t cbInQue = 0;
    std::uint32_t cbOutQue = 0;
};

enum class FileType { Unknown, Disk, Char, Pipe };

// One completed wait: the reported events, and the modem-status word and
// uptime tick taken at the moment the wait completed, so that a late
// hand-over still knows when the edge came and what the lines were.
struct CommCompletion {
    std::uint32_t events = 0;
    std::uint32_t modemStatus = 0;
    std::uint32_t tick = 0;
};

enum class WaitOutcome {
    Stopped,       // the stop event is set
    Completed,     // events arrived; the completion is filled in
    ResultFailed,  // the wait completed but its result could not be fetched
    WaitFailed,    // the wait itself cannot go on (the device has gone away)
};

// A stop event and an overlapped wait for the port's line events, used by
// one worker thread. Stop may be called from any thread at any time.
class ICommWait {
  public:
    virtual ~ICommWait() = default;
    // Arms a wait for the events of the port's mask and sleeps until one of
    // them arrives or the stop event is set. A set stop event wins.
    virtual WaitOutcome Wait(CommCompletion& completion) = 0;
    // Sleeps up to ms; true when the stop event is (or becomes) set.
    virtual bool Pause(std::uint32_t ms) = 0;
    // Sets the stop event; it stays set (manual reset). Wakes a blocked
    // Wait; may be repeated while the waiting thread has not yet noticed.
    virtual void Stop() = 0;
    // The modem-status word the waits count their changes from, when the
    // wait took it itself before its first Wait; nothing: the lines as the
    // port reports them before the worker starts.
    virtual std::optional<std::uint32_t> StartStatus() const { return std::nullopt; }
};

class ISerialApi {
  public:
    virtual ~ISerialApi() = default;

    // CreateFileA(name, read|write, unshared, OPEN_EXISTING, overlapped).
    virtual CommHandle CreateFile(const QString& name) = 0;
    virtual FileType GetFileType(CommHandle handle) = 0;
    virtual bool SetCommState(CommHandle handle, const DCB& dcb) = 0;
    virtual bool GetCommTimeouts(CommHandle handle, CommTimeouts& timeouts) = 0;
    virtual bool SetCommTimeouts(CommHandle handle, const CommTimeouts& timeouts) = 0;
    virtual bool SetupComm(CommHandle handle, std::uint32_t inQueue, std::uint32_t outQueue) = 0;
    virtual bool SetCommMask(CommHandle handle, std::uint32_t mask) = 0;
    // The stop event and wait event of one worker; nullptr on failure.
    virtual std::unique_ptr<ICommWait> CreateCommWait(CommHandle handle) = 0;
    virtual bool ClearCommError(CommHandle handle, std::uint32_t& errors, ComStat& stat) = 0;
    virtual bool GetCommModemStatus(CommHandle handle, std::uint32_t& status) = 0;
    virtual bool PurgeComm(CommHandle handle, std::uint32_t flags) = 0;
    virtual bool CloseHandle(CommHandle handle) = 0;
    // The code of the last failure on the calling thread.
    virtual std::uint32_t GetLastError() const = 0;

    // The device a port name stands for ("/dev/ttyUSB0"), for telling the
    // user which one was lost; empty when unknown.
    virtual QString DevicePath(const QString& name) const {
        Q_UNUSED(name);
        return {};
    }
};

}  // namespace platform
