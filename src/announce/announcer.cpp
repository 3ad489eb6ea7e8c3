/*
 * Turns run events into sounds and speech through the player and speaker it is given, and reports
 * their failures as one-off notices. SetOptions fixes what each later event does and resets which
 * failures count as new. The failure handlers set in the constructor lead through Notice to
 * OnNotice.
 */
#include "announce/announcer.h"

#include <QDir>

namespace announce {

Announcer::Announcer(platform::ISoundPlayer& player, platform::ISpeaker& speaker)
    : player_(player), speaker_(speaker) {
    // These handlers replace any the player and speaker had before, and they capture this, so
    // neither may fire them after this object is gone.
    player_.OnFailed = [this](platform::ISoundPlayer&, const QString& file, const QString& reason) {
        SoundFailed(file, reason);
    };
    speaker_.OnFailed = [this](platform::ISpeaker&, const QString& reason) { VoiceFailed(reason); };
}

void Announcer::SetOptions(const Options& options) {
    // Another file chosen: its failure is news again.
    if (options.startSound != options_.startSound || options.stopSound != options_.stopSound) {
        failedSounds_.clear();
    }
    // Switching the voice on again lets a speaker failure be reported once more; switching it off
    // cuts off what is being said.
    if (options.voice && !options_.voice) {
        voiceFailed_ = false;
    }
    if (!options.voice && options_.voice) {
        speaker_.Stop();
    }
    options_ = options;
}

void Announcer::RunStarted() {
    if (options_.sounds) {
        player_.Play(options_.startSound);
    }
}

void Announcer::RunStopped() {
    if (options_.sounds) {
        player_.Play(options_.stopSound);
    }
}

void Announcer::ResultKnown(const FinishedResult& result) {
    if (!options_.voice) {
        return;
    }
    // Stopping first lets the newer result replace one still being read.
    if (speaker_.Speaking()) {
        speaker_.Stop();
    }
    speaker_.Say(AnnouncementText(result));
}

void Announcer::SoundFailed(const QString& file, const QString& reason) {
    if (failedSounds_.contains(file)) {
        return;
    }
    failedSounds_.insert(file);
    Notice(QStringLiteral("sound ") + file,
           QStringLiteral("Der Ton kann nicht abgespielt werden:\n%1\n%2")
               .arg(QDir::toNativeSeparators(file), reason));
}

void Announcer::VoiceFailed(const QString& reason) {
    if (voiceFailed_) {
        return;
    }
    voiceFailed_ = true;
    Notice(QStringLiteral("voice"),
           QStringLiteral("Die Ansage kann nicht gesprochen werden: %1").arg(reason));
}

void Announcer::Notice(const QString& cause, const QString& text) {
    if (OnNotice) {
        OnNotice(*this, cause, text);
    }
}

}  // namespace announce
