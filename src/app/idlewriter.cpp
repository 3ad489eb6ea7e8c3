/*
 * Delays a write with a single-shot timer. The first request starts it and later ones leave it
 * running, so a burst of requests costs one write. When the timer fires, a true busy check starts
 * it again for another full delay. Flush writes at once only if a write is pending. WatchPlace
 * puts an event filter on a window that reports moves and resizes while the window is visible.
 */
#include "app/idlewriter.h"

#include <QEvent>
#include <QTimer>
#include <QWidget>

IdleWriter::IdleWriter(int delayMs, std::function<bool()> busy, std::function<void()> write,
                       QObject* parent)
    : QObject(parent), busy_(std::move(busy)), write_(std::move(write)) {
    timer_ = new QTimer(this);
    timer_->setSingleShot(true);
    timer_->setInterval(delayMs);
    connect(timer_, &QTimer::timeout, this, [this] { Due(); });
}

void IdleWriter::Request() {
    // Not restarted: a steady stream of changes still gets written.
    if (!timer_->isActive()) {
        timer_->start();
    }
}

void IdleWriter::Flush() {
    if (timer_->isActive()) {
        timer_->stop();
        write_();
    }
}

bool IdleWriter::Pending() const {
    return timer_->isActive();
}

void IdleWriter::Due() {
    // The timer is restarted rather than polled, so the write follows within one delay after busy
    // turns false.
    if (busy_ && busy_()) {
        timer_->start();
        return;
    }
    write_();
}

namespace {

class PlaceWatch final : public QObject {
  public:
    PlaceWatch(QWidget& window, std::function<void()> changed)
        : QObject(&window), changed_(std::move(changed)) {
        window.installEventFilter(this);
    }

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        const auto type = event->type();
        if ((type == QEvent::Move || type == QEvent::Resize) &&
            static_cast<QWidget*>(watched)->isVisible() && changed_) {
            changed_();
        }
        // Returns false so the window still gets every event.
        return false;
    }

  private:
    std::function<void()> changed_;
};

}  // namespace

void WatchPlace(QWidget& window, std::function<void()> changed) {
    new PlaceWatch(window, std::move(changed));  // owned by the window
}
