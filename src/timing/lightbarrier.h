#pragma once

#include "timing/locktimer.h"
#include "timing/runcontroller.h"
#include "timing/settings.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

// What a light-barrier trigger presses: the run commands' enabled state
// and the routes that run them.
class ITriggerTarget {
  public:
    virtual ~ITriggerTarget() = default;
    virtual bool IsEnabled(RunCommand command) const = 0;
    // START, STOP and LAP through their menu commands, taking edgeTick as
    // their moment; RESET through a click of its button.
    virtual void Press(RunCommand command, std::optional<std::uint32_t> edgeTick) = 0;
};

// The run core itself as the trigger target.
class RunControllerTarget final : public ITriggerTarget {
  public:
    explicit RunControllerTarget(RunController& run) : run_(run) {}
    bool IsEnabled(RunCommand command) const override { return run_.IsEnabled(command); }
    void Press(RunCommand command, std::optional<std::uint32_t> edgeTick) override;

  private:
    RunController& run_;
};

// "Gesperrt" or "Frei", the caption beside the signal LED.
QString BarrierCaption(bool locked);
// The caption while the port is lost.
QString LostBarrierCaption();

// Light-barrier edges and the lock time: filters modem-status reports,
// applies the trigger polarity, presses the next run command and keeps
// the barrier locked or free. All on the message thread.
class LightBarrier {
  public:
    // No real status word equals it, so the first report always passes.
    static constexpr std::uint32_t kInitialStatus = 0x55555555u;
    static constexpr std::uint32_t kTriggerLines = 0x0030;  // CTS | DSR

    // Binds the lock timer's handler to TimerGesperrtTimer.
    LightBarrier(const TSettings& settings, ILockTimer& lockTimer, ITriggerTarget& target);

    // A reported CTS or DSR change: status is the port's modem-status word
    // for it, edgeTick the moment the edge was seen (nothing: take the tick
    // when the command runs).
    void ComPortDSR(std::uint32_t status, std::optional<std::uint32_t> edgeTick = std::nullopt);
    void DispatchTrigger(std::optional<std::uint32_t> edgeTick = std::nullopt);

    void LockBarrier(bool arm);
    void FreeBarrier();
    void TimerGesperrtTimer();
    void LedSignalClick();  // LED click and F12
    // The port is open (again). lines: the modem-status word it reports
    // now, from which the filter goes on, so that the next real change
    // counts exactly once whatever the lines did while the port was away.
    void ComPortOpen(std::optional<std::uint32_t> lines = std::nullopt);
    void ComPortClose();
    // The chosen port is not held (device gone, or not there at start-up)
    // and is being tried again: the indicators show "Getrennt", F12 does
    // nothing, and the lock state is kept for when the port is back.
    void ComPortLost();
    // The lock time from the settings (start-up, settings confirmed).
    void ApplyLockTime();

    bool Locked() const { return locked_; }
    bool IndicatorsVisible() const { return portOpen_ || lost_; }
    bool Lost() const { return lost_; }
    std::uint32_t LastStatus() const { return lastStatus_; }

    // LedSignal red with "Gesperrt", or green with "Frei".
    std::function<void(LightBarrier& sender, bool locked)> OnBarrierChange;
    // LabelBarrier, LedSignal and LabelGesperrt shown and mBarrierLock enabled, or
    // not; also called when the port is lost or back (see Lost).
    std::function<void(LightBarrier& sender, bool visible)> OnIndicators;

  private:
    void SetLocked(bool locked);

    const TSettings& settings_;
    ILockTimer& timer_;
    ITriggerTarget& target_;
    std::uint32_t lastStatus_ = kInitialStatus;
    bool locked_ = true;  // locked from program start until freed
    bool portOpen_ = false;
    bool lost_ = false;
};
