#pragma once

#include "platform/audio/audio.h"

#include <QObject>
#include <QThread>

#include <memory>

namespace platform {

// Plays sound files through libcanberra (WAV and Ogg Vorbis, to PulseAudio
// or ALSA as the desktop has it). Everything that touches a file or the
// sound system runs on a thread of its own, so Play returns at once also
// when the sound server is slow to answer; failures come back through the
// event loop to the thread that owns the player.
class CanberraPlayer : public QObject, public ISoundPlayer {
    Q_OBJECT

  public:
    // driver: the libcanberra back end ("alsa", "pulse"); empty = its own
    // choice (or CANBERRA_DRIVER).
    explicit CanberraPlayer(QString driver = {}, QObject* parent = nullptr);
    ~CanberraPlayer() override;
    CanberraPlayer(const CanberraPlayer&) = delete;
    CanberraPlayer& operator=(const CanberraPlayer&) = delete;

    void Play(const QString& file) override;

    // Sounds started and finished without an error; for tests.
    int Finished() const { return finished_; }

  signals:
    // A sound played to its end.
    void PlayedToEnd(const QString& file);

  private:
    class Worker;
    void Report(const QString& file, const QString& reason);

    QThread thread_;
    Worker* worker_ = nullptr;  // lives on thread_, deleted when it ends
    int finished_ = 0;
};

}  // namespace platform
