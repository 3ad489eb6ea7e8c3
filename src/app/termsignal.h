#pragma once

#include <QObject>

#include <functional>

class QSocketNotifier;

// SIGTERM (logout, shutdown, "kill") and SIGHUP (the terminal that started
// the program closes) reach the program as an event of its own loop: the
// handler only writes a byte into a pipe, whose reading end the loop
// watches, so the window ends in order on its own thread. A signal that
// was ignored when the program started (nohup) stays ignored. One at a
// time; the signals' former handlers come back when it is destroyed.
class TerminationSignal final : public QObject {
  public:
    explicit TerminationSignal(std::function<void()> terminate, QObject* parent = nullptr);
    ~TerminationSignal() override;
    TerminationSignal(const TerminationSignal&) = delete;
    TerminationSignal& operator=(const TerminationSignal&) = delete;

    // False when the pipe or the handlers could not be set up; the signals
    // then end the program as before.
    bool Installed() const { return installed_; }

  private:
    void Arrived();

    std::function<void()> terminate_;
    QSocketNotifier* notifier_ = nullptr;
    bool installed_ = false;
    bool ownsPipe_ = false;
};
