#pragma once

#include "platform/audio/audio.h"

#include <QObject>
#include <QThread>

namespace platform {

// Speaks German through Qt's text-to-speech module (on Debian the
// speech-dispatcher engine with espeak-ng). The engine is made and used on a
// thread of its own: connecting to speech-dispatcher starts the service on
// first use, which takes long enough to be felt in a running clock.
class QtSpeaker : public QObject, public ISpeaker {
    Q_OBJECT

  public:
    // engine: Qt's name of the engine ("speechd"); empty = Qt's default.
    explicit QtSpeaker(QString engine = QStringLiteral("speechd"), QObject* parent = nullptr);
    ~QtSpeaker() override;
    QtSpeaker(const QtSpeaker&) = delete;
    QtSpeaker& operator=(const QtSpeaker&) = delete;

    void Say(const QString& text) override;
    void Stop() override;
    bool Speaking() const override { return speaking_; }

  signals:
    // The engine went from speaking back to ready; for tests.
    void Spoke(const QString& text);
    // The engine began to speak text; for tests.
    void Started(const QString& text);

  private:
    class Worker;
    void Failed(const QString& reason);

    QThread thread_;
    Worker* worker_ = nullptr;
    bool speaking_ = false;
    int pending_ = 0;  // Say calls not yet answered by the engine
};

}  // namespace platform
