#pragma once

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace platform {

// Ends one listener's subscription when it goes (or on Reset()), so a
// listener disconnects by its own lifetime and never touches another's.
// Safe to outlive the source it listens to.
class Subscription {
  public:
    Subscription() = default;
    explicit Subscription(std::function<void()> end) : end_(std::move(end)) {}
    ~Subscription() { Reset(); }
    Subscription(Subscription&& other) noexcept : end_(std::exchange(other.end_, {})) {}
    Subscription& operator=(Subscription&& other) noexcept {
        if (this != &other) {
            Reset();
            end_ = std::exchange(other.end_, {});
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;

    void Reset() {
        if (auto end = std::exchange(end_, {})) {
            end();
        }
    }

  private:
    std::function<void()> end_;
};

// The listeners of one source, called in the order they subscribed. A
// source with more than one listener has one of these instead of a single
// assignable handler, so a new listener cannot silence an older one.
// A listener may subscribe or end a subscription (its own or another's)
// while being called: one that ended is not called any more, one that
// subscribed is called from the next notice on.
template <typename... Args>
class Listeners {
  public:
    using Handler = std::function<void(Args...)>;

    Listeners() = default;
    Listeners(const Listeners&) = delete;
    Listeners& operator=(const Listeners&) = delete;

    [[nodiscard]] Subscription Subscribe(Handler handler) {
        const std::uint64_t id = ++lastId_;
        entries_->push_back({id, std::make_shared<Handler>(std::move(handler))});
        std::weak_ptr<std::vector<Entry>> entries = entries_;
        return Subscription([entries, id] {
            if (auto list = entries.lock()) {
                std::erase_if(*list, [id](const Entry& e) { return e.id == id; });
            }
        });
    }

    void Notify(Args... args) const {
        // A copy: the list may change while a listener runs.
        const std::vector<Entry> now = *entries_;
        for (const Entry& e : now) {
            const bool still = std::any_of(entries_->begin(), entries_->end(),
                                           [&](const Entry& x) { return x.id == e.id; });
            if (still && *e.handler) {
                (*e.handler)(args...);
            }
        }
    }

    bool Empty() const { return entries_->empty(); }

  private:
    struct Entry {
        std::uint64_t id = 0;
        std::shared_ptr<Handler> handler;
    };
    std::shared_ptr<std::vector<Entry>> entries_ = std::make_shared<std::vector<Entry>>();
    std::uint64_t lastId_ = 0;
};

}  // namespace platform
