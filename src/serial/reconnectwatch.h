#pragma once

#include <QObject>
#include <QStringList>
#include <QTimer>

#include <functional>

class QFileSystemWatcher;

// Paces the attempts to get a lost serial device back: one every interval,
// and one at once when an entry appears in a watched folder (a device node
// in /dev, through inotify). Nothing runs while it is stopped, so a port
// that is not lost costs nothing. All on the message thread.
class ReconnectWatch final : public QObject {
  public:
    static constexpr int kDefaultIntervalMs = 1000;

    explicit ReconnectWatch(std::function<void()> attempt, QObject* parent = nullptr);
    ~ReconnectWatch() override;

    void Start();
    void Stop();
    bool Active() const { return timer_.isActive(); }

    int IntervalMs() const { return timer_.interval(); }
    void SetIntervalMs(int ms) { timer_.setInterval(ms); }
    // The folders watched while active; "/dev" by default, none in tests.
    QStringList WatchedFolders() const { return folders_; }
    void SetWatchedFolders(const QStringList& folders);

  private:
    void Attempt();

    std::function<void()> attempt_;
    QTimer timer_;
    QStringList folders_{QStringLiteral("/dev")};
    QFileSystemWatcher* watcher_ = nullptr;  // a child, present while active
    bool attempting_ = false;                // an attempt that opens a dialog must not nest
};
