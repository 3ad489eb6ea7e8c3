#pragma once

#include "platform/serial/serialapi.h"
#include "platform/serial/threadwake.h"
#include "serial/reconnectwatch.h"

#include <QObject>
#include <QString>

#include <cstdint>
#include <exception>
#include <functional>
#include <initializer_list>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

// The ordinals are what the window's stored form values hold.
enum class TBaudRate : std::uint8_t {
    br110,
    br300,
    br600,
    br1200,
    br2400,
    br4800,
    br9600,
    br14400,
    br19200,
    br38400,
    br56000,
    br76500,  // puts 57600 into the device settings
    br115200,
    br128000,
    br256000,
    brUser,  // BaudRateUser
};

// The ordinal is the device-settings parity byte.
enum class TParity : std::uint8_t { prNone, prOdd, prEven, prMark, prSpace };

// The ordinal is the device-settings stop-bits byte.
enum class TStopBits : std::uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };

enum class TFlowControl : std::uint8_t { fcNone, fcRtsCts, fcXonXoff };

enum class TEvent : std::uint8_t {
    evRxChar,
    evTxEmpty,
    evRxFlag,
    evRing,
    evBreak,
    evCTS,
    evDSR,
    evError,
    evRLSD,
};

// A set of TEvent in 9 bits, bit n for ordinal n.
class TEvents {
  public:
    constexpr TEvents() = default;
    constexpr TEvents(std::initializer_list<TEvent> events) {
        for (const TEvent e : events) {
            bits_ |= Bit(e);
        }
    }
    static constexpr TEvents FromBits(std::uint16_t bits) {
        TEvents s;
        s.bits_ = bits & 0x1FFu;
        return s;
    }
    static constexpr TEvents All() { return FromBits(0x1FF); }

    constexpr bool Contains(TEvent e) const { return (bits_ & Bit(e)) != 0; }
    constexpr std::uint16_t Bits() const { return bits_; }
    constexpr bool operator==(const TEvents&) const = default;

  private:
    static constexpr std::uint16_t Bit(TEvent e) {
        return static_cast<std::uint16_t>(1u << static_cast<unsigned>(e));
    }
    std::uint16_t bits_ = 0;
};

// The port cannot be opened; the text ends with the system's error code.
class EComHandle : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The port rejects its settings; the text ends with the system's error code.
class EComState : public std::runtime_error {
  public:
    using std::runtime_error::runtime_error;
};

// The baud rate that a TBaudRate puts into the device settings.
std::uint32_t BaudRateValue(TBaudRate rate, std::int32_t user);
// The comm-event mask bit of an event.
std::uint32_t EventMaskBit(TEvent event);
// The wait mask of an event set: OR of the events' mask bits.
std::uint32_t WaitMask(TEvents events);
// The events of a reported-events word in the order their handlers run.
std::vector<TEvent> DispatchOrder(std::uint32_t reported);
// "COM" and the port number: 1 gives "COM1", 12 "COM12".
QString ComDeviceName(std::uint8_t port);

class TComThread;

// Holds one serial port open, configures it and turns its line events
// into handler calls on the message thread. It never reads or writes data.
class TComPort : public QObject {
  public:
    using Notify = std::function<void(TComPort& sender)>;
    using TRxCharEvent = std::function<void(TComPort& sender, std::int32_t InQue)>;

    explicit TComPort(platform::ISerialApi& api, QObject* parent = nullptr);
    ~TComPort() override;

    // Properties: plain values that take effect at the next Open.
    TBaudRate BaudRate() const { return baudRate_; }
    void SetBaudRate(TBaudRate value) { baudRate_ = value; }
    std::int32_t BaudRateUser() const { return baudRateUser_; }
    void SetBaudRateUser(std::int32_t value) { baudRateUser_ = value; }
    std::uint8_t Port() const { return port_; }
    void SetPort(std::uint8_t value) { port_ = value; }
    TParity Parity() const { return parity_; }
    void SetParity(TParity value) { parity_ = value; }
    TStopBits StopBits() const { return stopBits_; }
    void SetStopBits(TStopBits value) { stopBits_ = value; }
    TFlowControl FlowControl() const { return flowControl_; }
    void SetFlowControl(TFlowControl value) { flowControl_ = value; }
    std::uint8_t DataBits() const { return dataBits_; }
    void SetDataBits(std::uint8_t value);  // clamped to 5..8
    TEvents Events() const { return events_; }
    void SetEvents(TEvents value) { events_ = value; }
    bool EnableDTR() const { return enableDtr_; }
    void SetEnableDTR(bool value) { enableDtr_ = value; }
    std::int32_t WriteBufSize() const { return writeBufSize_; }
    void SetWriteBufSize(std::int32_t value) { writeBufSize_ = value; }
    std::int32_t ReadBufSize() const { return readBufSize_; }
    void SetReadBufSize(std::int32_t value) { readBufSize_ = value; }

    TRxCharEvent OnRxChar;
    Notify OnTxEmpty;
    Notify OnBreak;
    Notify OnRing;
    Notify OnCTS;
    Notify OnDSR;
    Notify OnRLSD;
    Notify OnRxFlag;
    Notify OnError;
    Notify OnOpen;
    Notify OnClose;
    // The chosen port is not held: its device went away while open, or it
    // could not be opened at start-up (KeepTrying). The port then tries
    // to get it back every second and whenever a device appears; OnOpen
    // follows when that succeeds, OnClose when Close ends the trying.
    Notify OnLost;
    // A handler threw during a dispatch; without it the error is dropped
    // (an exception must not unwind through the event loop).
    std::function<void(TComPort& sender, std::exception_ptr error)> OnHandlerError;

    // Closes, opens the device (EComHandle), configures it (EComState),
    // starts the worker, then calls OnOpen.
    void Open();
    // Stops the worker, closes the device, then calls OnClose; nothing
    // when closed.
    void Close();
    bool Connected() const { return open_; }

    // Lost: the port is chosen but not held, and being tried again.
    bool Lost() const { return lost_; }
    // True when the device was held before it was lost (not a failed
    // start-up open), and the system's code of the failure.
    bool LostWhileOpen() const { return lostWhileOpen_; }
    std::uint32_t LostCode() const { return lostCode_; }
    // A closed port starts trying to open its Port without a message;
    // OnLost is called. Nothing when open or already trying.
    void KeepTrying();
    // One attempt to get a lost port back: opens and configures the device
    // and starts the worker, then OnOpen. False (and still lost) when it
    // cannot be opened yet.
    bool Reconnect();
    // The device behind Port as the system names it ("/dev/ttyUSB0"), empty
    // when unknown.
    QString DevicePath() const;
    // When reconnection attempts come: the interval, and the folders whose
    // new entries (a device plugged in) trigger one at once.
    ReconnectWatch& Reconnection() { return reconnect_; }

    // The modem-status word. During a dispatch it is the word taken when
    // that wait completed, so a late dispatch still sees the edge's lines;
    // otherwise the lines now. When they cannot be read (the device has
    // gone), the last word that could be.
    std::uint32_t ModemStatus();
    // The modem-status word of the lines when the port was last opened or
    // taken back, just before its worker started: the line changes that
    // reach OnCTS and OnDSR are the ones after it.
    std::uint32_t OpenStatus() const { return openStatus_; }
    // The uptime tick at which the wait being dispatched completed; nothing
    // outside a dispatch.
    std::optional<std::uint32_t> EventTick() const { return eventTick_; }

    // The device settings record that Open applies.
    platform::DCB BuildDcb() const;

  private:
    friend class TComThread;
    void OpenDevice();
    void Configure();
    void Dispatch(const platform::CommCompletion& completion);
    void PostHandOver();
    void ServeWorker();
    void DeviceLost(std::uint32_t code);

    platform::ISerialApi& api_;
    platform::ThreadWake wake_;  // the worker's knock on the message thread
    TBaudRate baudRate_ = TBaudRate::br9600;
    std::int32_t baudRateUser_ = 28800;
    std::uint8_t port_ = 1;
    TParity parity_ = TParity::prNone;
    TStopBits stopBits_ = TStopBits::sbOneStopBit;
    TFlowControl flowControl_ = TFlowControl::fcNone;
    std::uint8_t dataBits_ = 8;
    TEvents events_ = TEvents::All();
    bool enableDtr_ = true;
    std::int32_t writeBufSize_ = 2048;
    std::int32_t readBufSize_ = 2048;

    platform::CommHandle handle_ = platform::kInvalidCommHandle;
    std::unique_ptr<TComThread> thread_;
    bool open_ = false;
    bool closing_ = false;
    bool lost_ = false;
    bool lostWhileOpen_ = false;
    std::uint32_t lostCode_ = 0;
    ReconnectWatch reconnect_;
    std::optional<std::uint32_t> eventStatus_;
    std::optional<std::uint32_t> eventTick_;
    std::uint32_t lastStatus_ = 0;
    std::uint32_t openStatus_ = 0;
};

// The values the main window's form gives its port: 9600 baud (BaudRateUser
// 9600), no port yet, RTS/CTS handshake, 5 data bits, CTS and DSR events,
// 64-byte queues.
void SetMainFormValues(TComPort& port);
