#pragma once

#include <QObject>
#include <QSocketNotifier>

#include <functional>
#include <memory>

namespace platform {

// Wakes the thread that created it from any other thread, running onWake
// there from its event loop. Several wakes before the loop gets round to it
// run onWake once. Carried by an eventfd, so nothing allocated on one
// thread is handed to the other.
class ThreadWake final : public QObject {
  public:
    explicit ThreadWake(std::function<void()> onWake, QObject* parent = nullptr);
    ~ThreadWake() override;

    void Wake();

  private:
    int fd_ = -1;
    std::function<void()> onWake_;
    std::unique_ptr<QSocketNotifier> notifier_;
};

}  // namespace platform
