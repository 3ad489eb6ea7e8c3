#include "lightbarrier.h"

void RunControllerTarget::Press(RunCommand command, std::optional<std::uint32_t> edgeTick) {
    if (command == RunCommand::Reset) {
        run_.Press(command);
    } else {
        run_.PressIfEnabled(command, edgeTick);
    }
}

QString BarrierCaption(bool locked) {
    return locked ? QStringLiteral("Gesperrt") : QStringLiteral("Frei");
}

QString LostBarrierCaption() {
    return QStringLiteral("Getrennt");
}

LightBarrier::LightBarrier(const TSettings& settings, ILockTimer& lockTimer, ITriggerTarget& target)
    : settings_(settings), timer_(lockTimer), target_(target) {
    timer_.OnTimer = [this](ILockTimer&) { TimerGesperrtTimer(); };
}

void LightBarrier::ComPortDSR(std::uint32_t status, std::optional<std::uint32_t> edgeTick) {
    // The whole word counts: a ring or carrier change is a new report too.
    if (status == lastStatus_) {
        return;
    }
    lastStatus_ = status;
    const bool active = (status & kTriggerLines) != 0;
    if ((settings_.Alg == 0 && active) || (settings_.Alg == 1 && !active)) {
        DispatchTrigger(edgeTick);
    }
}

void LightBarrier::DispatchTrigger(std::optional<std::uint32_t> edgeTick) {
    if (locked_) {
        return;
    }
    for (const RunCommand command :
         {RunCommand::Start, RunCommand::Stop, RunCommand::Lap, RunCommand::Reset}) {
        if (target_.IsEnabled(command)) {
            target_.Press(command, command == RunCommand::Reset ? std::nullopt : edgeTick);
            return;
        }
    }
}

void LightBarrier::LockBarrier(bool arm) {
    SetLocked(true);
    if (arm) {
        timer_.SetEnabled(true);
    }
}

void LightBarrier::FreeBarrier() {
    SetLocked(false);
}

void LightBarrier::TimerGesperrtTimer() {
    // A lost port is still the chosen one: its lock time runs out as usual,
    // so that a run goes on when the port is back.
    if (portOpen_ || lost_) {
        FreeBarrier();
    }
    timer_.SetEnabled(false);
}

void LightBarrier::LedSignalClick() {
    if (lost_) {
        return;  // no barrier to free or lock while it is gone
    }
    if (settings_.Port != 0 && locked_) {
        FreeBarrier();
    } else {
        LockBarrier(false);
    }
}

void LightBarrier::ComPortOpen(std::optional<std::uint32_t> lines) {
    // A word kept from before a loss would swallow the first change after
    // it when that change ends where the lines were at the loss.
    if (lines) {
        lastStatus_ = *lines;
    }
    portOpen_ = true;
    lost_ = false;
    if (OnIndicators)
        OnIndicators(*this, true);
}

void LightBarrier::ComPortClose() {
    portOpen_ = false;
    lost_ = false;
    if (OnIndicators)
        OnIndicators(*this, false);
}

void LightBarrier::ComPortLost() {
    portOpen_ = false;
    lost_ = true;
    if (OnIndicators)
        OnIndicators(*this, true);
}

void LightBarrier::ApplyLockTime() {
    timer_.SetInterval(settings_.WaitStart);
}

void LightBarrier::SetLocked(bool locked) {
    locked_ = locked;
    if (OnBarrierChange)
        OnBarrierChange(*this, locked);
}
