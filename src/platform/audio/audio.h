#pragma once

#include <QString>

#include <functional>

// What the program asks of the sound and speech back ends at the track. Both
// return at once: a timed run never waits for the audio.
namespace platform {

class ISoundPlayer {
  public:
    virtual ~ISoundPlayer() = default;
    // Starts playing the file; what cannot be played is told through
    // OnFailed, later and on the thread that called Play.
    virtual void Play(const QString& file) = 0;
    // file as given to Play; reason in German.
    std::function<void(ISoundPlayer& sender, const QString& file, const QString& reason)> OnFailed;
};

class ISpeaker {
  public:
    virtual ~ISpeaker() = default;
    // Starts speaking text in German, cutting off whatever is being said.
    virtual void Say(const QString& text) = 0;
    virtual void Stop() = 0;
    virtual bool Speaking() const = 0;
    // The voice cannot speak (no speech service, no German voice); German.
    std::function<void(ISpeaker& sender, const QString& reason)> OnFailed;
};

}  // namespace platform
