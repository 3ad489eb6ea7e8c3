#include "platform/audio/canberraplayer.h"

#include <QFileInfo>
#include <QPointer>

#include <canberra.h>

namespace platform {

namespace {

QString CanberraReason(int code) {
    switch (code) {
        case CA_ERROR_CORRUPT:
        case CA_ERROR_NOTSUPPORTED:
            return QStringLiteral("Die Datei ist kein abspielbarer Ton (WAV oder Ogg Vorbis).");
        case CA_ERROR_ACCESS:
            return QStringLiteral("Die Datei darf nicht gelesen werden.");
        case CA_ERROR_NOTFOUND:
        case CA_ERROR_NODRIVER:
        case CA_ERROR_DISCONNECTED:
        case CA_ERROR_IO:
        case CA_ERROR_FORKED:
            // The file was there a moment before: what is missing is an
            // output to play it on.
            return QStringLiteral("Es ist keine Tonausgabe verfügbar (%1).")
                .arg(QString::fromUtf8(ca_strerror(code)));
        default:
            return QStringLiteral("Der Ton kann nicht abgespielt werden (%1).")
                .arg(QString::fromUtf8(ca_strerror(code)));
    }
}

// What is wrong with the file itself, in German; empty when it can be read.
QString FileProblem(const QString& file) {
    const QFileInfo info(file);
    if (file.isEmpty() || !info.exists()) {
        return QStringLiteral("Die Datei ist nicht vorhanden.");
    }
    if (!info.isFile()) {
        return QStringLiteral("Das ist keine Datei.");
    }
    if (!info.isReadable()) {
        return QStringLiteral("Die Datei darf nicht gelesen werden.");
    }
    return {};
}

}  // namespace

// Owns the libcanberra context; every call on it is made on the player's
// thread. Results go back to the player queued.
class CanberraPlayer::Worker : public QObject {
  public:
    Worker(CanberraPlayer& owner, QString driver) : owner_(&owner), driver_(std::move(driver)) {}
    ~Worker() override {
        if (context_) {
            ca_context_destroy(context_);  // cancels what still plays, no callback after it
        }
    }

    void Play(const QString& file) {
        if (const QString problem = FileProblem(file); !problem.isEmpty()) {
            Report(file, problem);
            return;
        }
        if (const int opened = Open(); opened != CA_SUCCESS) {
            Report(file, CanberraReason(opened));
            return;
        }
        ca_proplist* props = nullptr;
        ca_proplist_create(&props);
        const QByteArray path = QFile::encodeName(file);
        ca_proplist_sets(props, CA_PROP_MEDIA_FILENAME, path.constData());
        // Each sound plays to its end: the STOP sound does not cut the START's.
        ca_proplist_sets(props, CA_PROP_CANBERRA_CACHE_CONTROL, "never");
        auto* call = new Call{this, file};
        const int result = ca_context_play_full(context_, ++id_, props, &Worker::Done, call);
        ca_proplist_destroy(props);
        if (result != CA_SUCCESS) {
            delete call;  // no callback follows a failed start
            Report(file, CanberraReason(result));
        }
    }

  private:
    struct Call {
        Worker* worker;
        QString file;
    };

    int Open() {
        if (context_) {
            return CA_SUCCESS;
        }
        int result = ca_context_create(&context_);
        if (result != CA_SUCCESS) {
            context_ = nullptr;
            return result;
        }
        ca_context_change_props(context_, CA_PROP_APPLICATION_NAME, "Pistavo",
                                CA_PROP_APPLICATION_ID, "de.velquor_pistavo.Pistavo", nullptr);
        if (!driver_.isEmpty()) {
            ca_context_set_driver(context_, driver_.toUtf8().constData());
        }
        result = ca_context_open(context_);
        if (result != CA_SUCCESS) {
            ca_context_destroy(context_);
            context_ = nullptr;
        }
        return result;
    }

    // On one of libcanberra's threads.
    static void Done(ca_context*, std::uint32_t, int error, void* data) {
        std::unique_ptr<Call> call(static_cast<Call*>(data));
        Worker* worker = call->worker;
        const QString file = call->file;
        QMetaObject::invokeMethod(
            worker,
            [worker, file, error] {
                if (error == CA_SUCCESS) {
                    worker->Finished(file);
                } else if (error != CA_ERROR_CANCELED && error != CA_ERROR_DESTROYED) {
                    worker->Report(file, CanberraReason(error));
                }
            },
            Qt::QueuedConnection);
    }

    void Report(const QString& file, const QString& reason) {
        CanberraPlayer* owner = owner_;
        QMetaObject::invokeMethod(
            owner, [owner, file, reason] { owner->Report(file, reason); }, Qt::QueuedConnection);
    }

    void Finished(const QString& file) {
        CanberraPlayer* owner = owner_;
        QMetaObject::invokeMethod(
            owner,
            [owner, file] {
                ++owner->finished_;
                emit owner->PlayedToEnd(file);
            },
            Qt::QueuedConnection);
    }

    CanberraPlayer* owner_;
    QString driver_;
    ca_context* context_ = nullptr;
    std::uint32_t id_ = 0;
};

CanberraPlayer::CanberraPlayer(QString driver, QObject* parent) : QObject(parent) {
    thread_.setObjectName(QStringLiteral("sound"));
    worker_ = new Worker(*this, std::move(driver));
    worker_->moveToThread(&thread_);
    connect(&thread_, &QThread::finished, worker_, &QObject::deleteLater);
    thread_.start();
}

CanberraPlayer::~CanberraPlayer() {
    // The worker (and with it the context) goes on its own thread; what it
    // posted to this player afterwards dies with the player.
    thread_.quit();
    thread_.wait();
}

void CanberraPlayer::Play(const QString& file) {
    Worker* worker = worker_;
    QMetaObject::invokeMethod(
        worker, [worker, file] { worker->Play(file); }, Qt::QueuedConnection);
}

void CanberraPlayer::Report(const QString& file, const QString& reason) {
    if (OnFailed) {
        OnFailed(*this, file, reason);
    }
}

}  // namespace platform
