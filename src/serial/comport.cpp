/*
 * Translates the port's enum settings into device values and runs one serial port's session. Open
 * closes any earlier session, opens and configures the device, and starts a TComThread worker.
 * Close stops the worker before it closes the handle. The worker's wake reaches ServeWorker, which
 * drains its queue into Dispatch and hands a vanished device to DeviceLost.
 */
#include "comport.h"

#include "serial/comthread.h"

#include <QDebug>

#include <algorithm>
#include <array>
#include <string>

using namespace platform;

namespace {

// Indexed by TBaudRate ordinal: br9600, ordinal 6, gives 9600, and br76500, ordinal 11, gives
// 57600. The trailing 0 fills brUser's slot, which BaudRateValue answers from user instead.
constexpr std::array<std::uint32_t, 16> kBaudRates{110,    300,    600,    1200,  2400,  4800,
                                                   9600,   14400,  19200,  38400, 56000, 57600,
                                                   115200, 128000, 256000, 0};

// Indexed by TEvent ordinal, so entry n is the mask bit of the event with ordinal n; WaitMask
// relies on that.
constexpr std::array<std::uint32_t, 9> kMaskBits{
    EV_RXCHAR, EV_TXEMPTY, EV_RXFLAG, EV_RING, EV_BREAK, EV_CTS, EV_DSR, EV_ERR, EV_RLSD};

// The fixed order of the handlers, unlike the enumeration's.
constexpr std::array<TEvent, 9> kDispatchOrder{
    TEvent::evRxChar, TEvent::evTxEmpty, TEvent::evBreak, TEvent::evRing,  TEvent::evCTS,
    TEvent::evDSR,    TEvent::evRxFlag,  TEvent::evRLSD,  TEvent::evError,
};

}  // namespace

std::uint32_t BaudRateValue(TBaudRate rate, std::int32_t user) {
    if (rate == TBaudRate::brUser) {
        return static_cast<std::uint32_t>(user);
    }
    return kBaudRates.at(static_cast<std::size_t>(rate));
}

std::uint32_t EventMaskBit(TEvent event) {
    return kMaskBits.at(static_cast<std::size_t>(event));
}

std::uint32_t WaitMask(TEvents events) {
    std::uint32_t mask = 0;
    // For {evCTS, evDSR} this gives EV_CTS | EV_DSR.
    for (std::size_t i = 0; i < kMaskBits.size(); ++i) {
        if (events.Contains(static_cast<TEvent>(i))) {
            mask |= kMaskBits[i];
        }
    }
    return mask;
}

std::vector<TEvent> DispatchOrder(std::uint32_t reported) {
    std::vector<TEvent> order;
    // Walks the handler order, not the bit order, and keeps only reported events, so EV_DSR |
    // EV_RXCHAR gives evRxChar, then evDSR. Bits outside the nine are ignored.
    for (const TEvent e : kDispatchOrder) {
        if (reported & EventMaskBit(e)) {
            order.push_back(e);
        }
    }
    return order;
}

QString ComDeviceName(std::uint8_t port) {
    return QStringLiteral("COM") + QString::number(port);
}

// ---- TComPort -------------------------------------------------------------

TComPort::TComPort(ISerialApi& api, QObject* parent)
    : QObject(parent),
      api_(api),
      wake_([this] { ServeWorker(); }),
      reconnect_([this] { Reconnect(); }) {}

TComPort::~TComPort() {
    try {
        Close();
    } catch (...) {
        // A handler of OnClose must not stop the destruction.
    }
}

void TComPort::SetDataBits(std::uint8_t value) {
    // The clamp comes after the compare: 3 becomes 5 and 9 becomes 8, so dataBits_ stays within
    // 5..8.
    if (value == dataBits_) {
        return;
    }
    dataBits_ = std::clamp<std::uint8_t>(value, 5, 8);
}

DCB TComPort::BuildDcb() const {
    DCB dcb;
    dcb.DCBlength = 28;
    dcb.BaudRate = BaudRateValue(baudRate_, baudRateUser_);
    std::uint32_t flags = dcbflag::fBinary;  // fParity stays 0: received parity is not checked
    // RTS/CTS sets CTS output flow and RTS handshaking together; DTR is chosen independently
    // below.
    if (flowControl_ == TFlowControl::fcRtsCts) {
        flags |= dcbflag::fOutxCtsFlow;
        flags |= RTS_CONTROL_HANDSHAKE << dcbflag::kRtsControlShift;
    }
    flags |= (enableDtr_ ? DTR_CONTROL_ENABLE : DTR_CONTROL_DISABLE) << dcbflag::kDtrControlShift;
    if (flowControl_ == TFlowControl::fcXonXoff) {
        flags |= dcbflag::fOutX | dcbflag::fInX;
    }
    dcb.Flags = flags;
    // A quarter of the write queue size: 2048 gives 512, and 64 gives 16.
    dcb.XonLim = static_cast<std::uint16_t>(writeBufSize_ / 4);
    dcb.XoffLim = 1;
    dcb.ByteSize = dataBits_;
    dcb.Parity = static_cast<std::uint8_t>(parity_);
    dcb.StopBits = static_cast<std::uint8_t>(stopBits_);
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

void TComPort::Open() {
    // Closing first releases any earlier handle and worker before the new open; for a lost port it
    // ends the retrying and calls OnClose.
    Close();
    OpenDevice();
    // Reached only when OpenDevice returns, so on an exception Connected stays false and OnOpen is
    // not called.
    open_ = true;
    if (OnOpen)
        OnOpen(*this);
}

void TComPort::OpenDevice() {
    const CommHandle handle = api_.CreateFile(ComDeviceName(port_));
    if (handle == kInvalidCommHandle) {
        lostCode_ = api_.GetLastError();
        throw EComHandle("Unable to open com port: " + std::to_string(lostCode_));
    }
    handle_ = handle;
    try {
        Configure();
        auto thread = std::make_unique<TComThread>(*this, api_, handle_);
        api_.SetCommMask(handle_, WaitMask(events_));  // its result is not examined
        // The lines before the worker starts: every change after this word
        // reaches the handlers, none before it.
        std::uint32_t lines = 0;
        if (const auto start = thread->StartStatus()) {
            lines = *start;
        } else if (!api_.GetCommModemStatus(handle_, lines)) {
            lines = 0;
        }
        openStatus_ = lines;
        lastStatus_ = lines;
        thread_ = std::move(thread);
        thread_->Start();
    } catch (...) {
        // Any failure after the handle opened, TComThread's EComState included, drops the worker
        // and the handle before rethrowing, so handle_ ends invalid.
        thread_.reset();
        api_.CloseHandle(handle_);
        handle_ = kInvalidCommHandle;
        throw;
    }
}

QString TComPort::DevicePath() const {
    return api_.DevicePath(ComDeviceName(port_));
}

void TComPort::Configure() {
    auto fail = [this] {
        // The code belongs to the failed step; take it before closing.
        lostCode_ = api_.GetLastError();
        throw EComState("Unable to set com state: " + std::to_string(lostCode_));
    };
    if (!api_.SetCommState(handle_, BuildDcb())) {
        fail();
    }
    CommTimeouts timeouts;
    if (!api_.GetCommTimeouts(handle_, timeouts)) {
        fail();
    }
    // An all-ones interval with zero read multiplier and constant makes reads return at once with
    // whatever is queued.
    timeouts.ReadIntervalTimeout = 0xFFFFFFFFu;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = 0;
    // The write timeout is 1000 ms per byte plus 1500 ms, so up to 4500 ms for 3 bytes.
    timeouts.WriteTotalTimeoutMultiplier = 1000;
    timeouts.WriteTotalTimeoutConstant = 1500;
    if (!api_.SetCommTimeouts(handle_, timeouts)) {
        fail();
    }
    if (!api_.SetupComm(handle_, static_cast<std::uint32_t>(readBufSize_),
                        static_cast<std::uint32_t>(writeBufSize_))) {
        fail();
    }
}

void TComPort::Close() {
    if (lost_ && !closing_) {
        // Closing a lost port ends the trying; for the window it was open.
        lost_ = false;
        reconnect_.Stop();
        if (OnClose)
            OnClose(*this);
        return;
    }
    // closing_ makes a Close called from a handler during the worker's final dispatch return here
    // instead of tearing down twice.
    if (!open_ || closing_) {
        return;
    }
    closing_ = true;
    thread_.reset();  // may dispatch a last hand-over before the device closes
    api_.CloseHandle(handle_);
    handle_ = kInvalidCommHandle;
    open_ = false;
    closing_ = false;
    if (OnClose)
        OnClose(*this);
}

std::uint32_t TComPort::ModemStatus() {
    // Inside Dispatch the completion's word wins. Otherwise a live read refreshes lastStatus_, and
    // a failed read or a missing handle returns the last good word, seeded by OpenDevice.
    if (eventStatus_) {
        return *eventStatus_;
    }
    std::uint32_t status = 0;
    if (handle_ != kInvalidCommHandle && api_.GetCommModemStatus(handle_, status)) {
        lastStatus_ = status;
    }
    return lastStatus_;
}

void TComPort::PostHandOver() {
    // Worker thread: wake the message thread. Whichever worker is current
    // when it wakes is served; a stale wake finds nothing to do.
    wake_.Wake();
}

void TComPort::ServeWorker() {
    // A wake can arrive after Close dropped the worker; it then serves nothing.
    if (!thread_) {
        return;
    }
    thread_->ServeHandOver();
    std::uint32_t code = 0;
    // thread_ is checked again because a handler may have closed or reopened the port. DeviceGone
    // is true only after the vanished device's worker ended and its queue drained, so DeviceLost
    // follows every queued edge.
    if (thread_ && !closing_ && thread_->DeviceGone(code)) {
        DeviceLost(code);
    }
}

void TComPort::Dispatch(const CommCompletion& completion) {
    // Restore puts the earlier values back on every exit, exceptions included, so outside a
    // dispatch EventTick is empty and ModemStatus reads live lines.
    const auto savedStatus = eventStatus_;
    const auto savedTick = eventTick_;
    eventStatus_ = completion.modemStatus;
    eventTick_ = completion.tick;
    struct Restore {
        TComPort& port;
        std::optional<std::uint32_t> status, tick;
        ~Restore() {
            port.eventStatus_ = status;
            port.eventTick_ = tick;
        }
    } restore{*this, savedStatus, savedTick};

    try {
        for (const TEvent e : DispatchOrder(completion.events)) {
            switch (e) {
                case TEvent::evRxChar:
                    if (OnRxChar) {
                        std::uint32_t errors = 0;
                        ComStat stat;
                        // Called only to learn the input queue count for OnRxChar; its return
                        // value is not examined.
                        api_.ClearCommError(handle_, errors, stat);
                        OnRxChar(*this, static_cast<std::int32_t>(stat.cbInQue));
                    }
                    break;
                case TEvent::evTxEmpty:
                    if (OnTxEmpty)
                        OnTxEmpty(*this);
                    break;
                case TEvent::evBreak:
                    if (OnBreak)
                        OnBreak(*this);
                    break;
                case TEvent::evRing:
                    if (OnRing)
                        OnRing(*this);
                    break;
                case TEvent::evCTS:
                    if (OnCTS)
                        OnCTS(*this);
                    break;
                case TEvent::evDSR:
                    if (OnDSR)
                        OnDSR(*this);
                    break;
                case TEvent::evRxFlag:
                    if (OnRxFlag)
                        OnRxFlag(*this);
                    break;
                case TEvent::evRLSD:
                    if (OnRLSD)
                        OnRLSD(*this);
                    break;
                case TEvent::evError:
                    if (OnError)
                        OnError(*this);
                    break;
            }
        }
    } catch (...) {
        // The first throwing handler ends the loop, so later events of that completion are
        // skipped; the error never leaves Dispatch.
        if (OnHandlerError) {
            OnHandlerError(*this, std::current_exception());
        } else {
            qWarning("Serial event handler failed");
        }
    }
}

void SetMainFormValues(TComPort& port) {
    port.SetBaudRate(TBaudRate::br9600);
    port.SetBaudRateUser(9600);
    port.SetPort(0);
    port.SetParity(TParity::prNone);
    port.SetStopBits(TStopBits::sbOneStopBit);
    port.SetFlowControl(TFlowControl::fcRtsCts);
    port.SetDataBits(5);
    // Replaces the default all-events set, so the wait mask becomes EV_CTS | EV_DSR.
    port.SetEvents({TEvent::evCTS, TEvent::evDSR});
    port.SetEnableDTR(true);
    port.SetWriteBufSize(64);
    port.SetReadBufSize(64);
}
