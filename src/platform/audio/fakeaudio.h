#pragma once

#include "platform/audio/audio.h"

#include <QString>
#include <QStringList>

namespace platform {

// Records what the program asks to play; a test fails a file with Fail.
class FakeSoundPlayer : public ISoundPlayer {
  public:
    void Play(const QString& file) override { played << file; }
    void Fail(const QString& file, const QString& reason) {
        if (OnFailed) {
            OnFailed(*this, file, reason);
        }
    }
    QStringList played;
};

// Records what the program asks to say and to stop, as "say: ..." and
// "stop"; speaks until a test calls Finish.
class FakeSpeaker : public ISpeaker {
  public:
    void Say(const QString& text) override {
        calls << QStringLiteral("say: ") + text;
        speaking = true;
    }
    void Stop() override {
        calls << QStringLiteral("stop");
        speaking = false;
    }
    bool Speaking() const override { return speaking; }
    void Finish() { speaking = false; }
    void Fail(const QString& reason) {
        if (OnFailed) {
            OnFailed(*this, reason);
        }
    }
    QStringList calls;
    bool speaking = false;
};

}  // namespace platform
