/*
 * Two lock timers behind one interface. QtLockTimer stores the interval and enabled state itself,
 * and Update starts or stops a precise QTimer to match them. FakeLockTimer counts remaining
 * milliseconds down under Advance and calls Fire at each expiry.
 */
#include "locktimer.h"

QtLockTimer::QtLockTimer(QObject* parent) : timer_(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Fire(); });
}

void QtLockTimer::SetInterval(std::uint32_t ms) {
    if (ms == interval_) {
        return;
    }
    interval_ = ms;
    // Stopping first makes Update start afresh, so a running timer restarts with the new interval
    // instead of keeping its old expiry.
    timer_.stop();
    Update();
}

void QtLockTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    Update();
}

void QtLockTimer::Update() {
    // A QTimer with interval 0 would fire at every idle moment.
    if (!enabled_ || interval_ == 0) {
        timer_.stop();
        return;
    }
    if (!timer_.isActive()) {
        // QTimer takes an int, so a larger interval is cut to the int maximum.
        timer_.start(static_cast<int>(interval_ > 0x7FFFFFFFu ? 0x7FFFFFFFu : interval_));
    }
}

void FakeLockTimer::SetInterval(std::uint32_t ms) {
    if (ms == interval_) {
        return;
    }
    interval_ = ms;
    remaining_ = interval_;
}

void FakeLockTimer::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    remaining_ = interval_;
}

void FakeLockTimer::Advance(std::uint32_t ms) {
    // Example: interval 1000 and remaining 1000; Advance(2500) fires twice and leaves remaining at
    // 500.
    while (Running() && ms >= remaining_) {
        ms -= remaining_;
        remaining_ = interval_;
        ++firings_;
        Fire();
    }
    if (Running()) {
        remaining_ -= ms;
    }
}
