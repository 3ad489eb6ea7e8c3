#pragma once

#include "announce/spokentext.h"
#include "platform/audio/audio.h"

#include <QSet>
#include <QString>

#include <functional>

// Sound and voice at the track: what is played and said for which event of
// the run. Pure logic behind the audio seams; nothing here waits.
namespace announce {

struct Options {
    bool sounds = false;  // "Töne"
    bool voice = false;   // "Ansage"
    QString startSound;   // files as they are to be played
    QString stopSound;
};

class Announcer {
  public:
    Announcer(platform::ISoundPlayer& player, platform::ISpeaker& speaker);
    Announcer(const Announcer&) = delete;
    Announcer& operator=(const Announcer&) = delete;

    // Taken at each event, so a change in the settings counts from the next.
    void SetOptions(const Options& options);
    const Options& CurrentOptions() const { return options_; }

    void RunStarted();
    void RunStopped();
    // The finished run as the result list scored it. A newer result cuts
    // off an announcement still being spoken: it is stale.
    void ResultKnown(const FinishedResult& result);

    // A German notice for the operator: a sound that cannot be played (once
    // per file, until another file is chosen) or a voice that cannot speak
    // (once). cause names the source ("sound" plus the file, "voice"), so each
    // keeps a line of its own.
    std::function<void(Announcer& sender, const QString& cause, const QString& text)> OnNotice;

  private:
    void SoundFailed(const QString& file, const QString& reason);
    void VoiceFailed(const QString& reason);
    void Notice(const QString& cause, const QString& text);

    platform::ISoundPlayer& player_;
    platform::ISpeaker& speaker_;
    Options options_;
    QSet<QString> failedSounds_;
    bool voiceFailed_ = false;
};

}  // namespace announce
