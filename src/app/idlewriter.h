#pragma once

#include <QObject>

#include <functional>

class QTimer;
class QWidget;

// Writes something to the disk soon after it changed, but not on every
// change and never while a run is timed: a burst of changes (keystrokes, a
// window dragged) costs one write, at most delayMs after the first of them;
// while busy() holds the write waits, so a disk that stalls never holds up
// a STOP, and it follows within delayMs of the run's end.
class IdleWriter final : public QObject {
  public:
    IdleWriter(int delayMs, std::function<bool()> busy, std::function<void()> write,
               QObject* parent);

    // Something changed that is to be written.
    void Request();
    // Writes now what waits (an orderly end).
    void Flush();
    bool Pending() const;

  private:
    void Due();

    QTimer* timer_ = nullptr;
    std::function<bool()> busy_;
    std::function<void()> write_;
};

// Calls changed whenever window is moved or resized while shown.
void WatchPlace(QWidget& window, std::function<void()> changed);
