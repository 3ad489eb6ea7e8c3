#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

// The lock timer's behaviour as the window toolkit's timer has it: it fires
// every Interval ms while enabled (the handler switches it off after one
// firing); enabling it while it runs leaves it running towards its next
// expiry; a new interval while it runs restarts it; interval 0 never fires.
class ILockTimer {
  public:
    virtual ~ILockTimer() = default;
    virtual void SetInterval(std::uint32_t ms) = 0;
    virtual std::uint32_t Interval() const = 0;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool Enabled() const = 0;

    std::function<void(ILockTimer& sender)> OnTimer;

  protected:
    void Fire() {
        if (OnTimer)
            OnTimer(*this);
    }
};

// On a QTimer, firing on the thread that owns it (the message thread).
class QtLockTimer final : public ILockTimer {
  public:
    explicit QtLockTimer(QObject* parent = nullptr);
    void SetInterval(std::uint32_t ms) override;
    std::uint32_t Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

  private:
    void Update();

    QTimer timer_;
    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
};

// Test double driven by Advance.
class FakeLockTimer final : public ILockTimer {
  public:
    void SetInterval(std::uint32_t ms) override;
    std::uint32_t Interval() const override { return interval_; }
    void SetEnabled(bool enabled) override;
    bool Enabled() const override { return enabled_; }

    // Lets ms pass, firing at each expiry on the way.
    void Advance(std::uint32_t ms);
    // Milliseconds to the next expiry while running.
    std::uint32_t Remaining() const { return remaining_; }
    int Firings() const { return firings_; }

  private:
    bool Running() const { return enabled_ && interval_ > 0; }

    std::uint32_t interval_ = 1000;
    bool enabled_ = false;
    std::uint32_t remaining_ = 0;
    int firings_ = 0;
};
