/*
 * Runs speech on a worker thread. QtSpeaker's Say and Stop queue calls to the Worker, which makes
 * the QTextToSpeech engine on first use and queues results back to the player through Post. The
 * player counts Say calls not yet answered in pending_ and derives speaking_ from it. Speaking()
 * therefore turns true at once and false only when the requests have reached Ready, been refused
 * or failed.
 */
#include "platform/audio/qtspeaker.h"

#include <QLocale>
#include <QTextToSpeech>
#include <QVoice>

#include <memory>

namespace platform {

class QtSpeaker::Worker : public QObject {
  public:
    Worker(QtSpeaker& owner, QString engine) : owner_(&owner), engineName_(std::move(engine)) {}

    void Say(const QString& text) {
        // A refused request clears every waiting request, not just this one.
        if (!Ready()) {
            Post([](QtSpeaker& o) {
                o.pending_ = 0;
                o.speaking_ = false;
            });
            return;
        }
        text_ = text;
        // A new result makes the one being said stale: it is cut off.
        engine_->stop();
        engine_->say(text);
    }

    void Stop() {
        if (engine_) {
            engine_->stop();
        }
    }

  private:
    // Makes the engine on first use; false (and told once) when it cannot speak.
    bool Ready() {
        if (engine_) {
            return engine_->state() != QTextToSpeech::Error;
        }
        // After one failure no new engine is made, so OnFailed is told once and later Say calls
        // are refused quietly.
        if (failed_) {
            return false;
        }
        engine_ = std::make_unique<QTextToSpeech>(engineName_);
        if (engine_->state() == QTextToSpeech::Error) {
            return Fail(QStringLiteral("Die Sprachausgabe (speech-dispatcher) kann nicht gestartet "
                                       "werden (%1).")
                            .arg(engine_->errorString()));
        }
        const QLocale german(QLocale::German, QLocale::Germany);
        bool found = false;
        for (const QLocale& locale : engine_->availableLocales()) {
            if (locale.language() == QLocale::German) {
                // The first German voice wins. A German locale of another territory is used as the
                // engine reports it.
                engine_->setLocale(locale.territory() == QLocale::Germany ? german : locale);
                found = true;
                break;
            }
        }
        if (!found) {
            return Fail(QStringLiteral("Die Sprachausgabe hat keine deutsche Stimme."));
        }
        QObject::connect(engine_.get(), &QTextToSpeech::stateChanged, this,
                         [this](QTextToSpeech::State state) { StateChanged(state); });
        return true;
    }

    bool Fail(const QString& reason) {
        failed_ = true;
        engine_.reset();
        Post([reason](QtSpeaker& o) { o.Failed(reason); });
        return false;
    }

    void StateChanged(QTextToSpeech::State state) {
        // A text cut off ends (Ready) after the next one was asked for.
        if (state == QTextToSpeech::Speaking) {
            // spoken_ changes only when speaking starts. A Ready that arrives after the next Say
            // still reports the text that was cut off, not text_.
            spoken_ = text_;
        }
        const QString text = spoken_;
        if (state == QTextToSpeech::Speaking) {
            Post([text](QtSpeaker& o) { emit o.Started(text); });
        } else if (state == QTextToSpeech::Ready) {
            Post([text](QtSpeaker& o) {
                // Example: two Say calls leave pending_ at 2. The first Ready lowers it to 1 and
                // Speaking() stays true; the second lowers it to 0. A Ready with no count left, as
                // after Stop, keeps it at 0.
                if (o.pending_ > 0) {
                    --o.pending_;
                }
                o.speaking_ = o.pending_ > 0;
                emit o.Spoke(text);
            });
        } else if (state == QTextToSpeech::Error) {
            // errorString is read here, on the engine's thread; only the text goes to the player.
            const QString reason = QStringLiteral("Die Sprachausgabe ist ausgefallen (%1).")
                                       .arg(engine_->errorString());
            Post([reason](QtSpeaker& o) {
                o.pending_ = 0;
                o.speaking_ = false;
                o.Failed(reason);
            });
        }
    }

    template <typename F>
    void Post(F f) {
        // f runs on the player's thread, where pending_ and speaking_ are touched.
        QtSpeaker* owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner, f] { f(*owner); }, Qt::QueuedConnection);
    }

    QtSpeaker* owner_;
    QString engineName_;
    std::unique_ptr<QTextToSpeech> engine_;
    bool failed_ = false;
    QString text_;    // asked for last
    QString spoken_;  // being spoken
};

QtSpeaker::QtSpeaker(QString engine, QObject* parent) : QObject(parent) {
    thread_.setObjectName(QStringLiteral("speech"));
    worker_ = new Worker(*this, std::move(engine));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

QtSpeaker::~QtSpeaker() {
    // Stop is queued ahead of quit, and wait returns only when the speech thread has ended.
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->Stop(); }, Qt::QueuedConnection);
    thread_.quit();
    thread_.wait();
}

void QtSpeaker::Say(const QString& text) {
    ++pending_;
    speaking_ = true;
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, text] { worker->Say(text); }, Qt::QueuedConnection);
}

void QtSpeaker::Stop() {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker] { worker->Stop(); }, Qt::QueuedConnection);
}

void QtSpeaker::Failed(const QString& reason) {
    if (OnFailed) {
        OnFailed(*this, reason);
    }
}

}  // namespace platform
