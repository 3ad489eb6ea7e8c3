#pragma once

#include <cstdint>

namespace platform {

// Uptime ticks in milliseconds, wrapping at 2^32 like the Windows tick count.
class ITickSource {
  public:
    virtual ~ITickSource() = default;
    virtual std::uint32_t GetTickCount() const = 0;
};

// The monotonic clock, truncated to 32 bits: immune to wall-clock changes.
class SystemTickSource final : public ITickSource {
  public:
    std::uint32_t GetTickCount() const override;
};

// A tick source that tests move by hand.
class FakeTickSource final : public ITickSource {
  public:
    explicit FakeTickSource(std::uint32_t start = 0) : now_(start) {}
    std::uint32_t GetTickCount() const override { return now_; }
    void Set(std::uint32_t now) { now_ = now; }
    void Advance(std::uint32_t ms) { now_ += ms; }  // wraps like the real counter

  private:
    std::uint32_t now_ = 0;
};

// Milliseconds from one tick to a later one, across the 2^32 wrap.
inline std::int32_t TickElapsed(std::uint32_t from, std::uint32_t to) {
    return static_cast<std::int32_t>(to - from);
}

}  // namespace platform
