/*
 * Records automation calls in a shared State instead of reaching an office suite. GetActiveObject
 * and CreateObject record their call, then either throw or hand out a RecordedObject. Each Call on
 * such an object records a Method and returns a new object whose path is the parent's path plus
 * the called name, so chains of calls build dotted paths. Every recorded call takes the next index
 * in calls: the one at failAt throws after it is stored, and the one at hangAt blocks until Abort.
 * Objects hold the State weakly, so once the backend and its State are gone, destroying an object
 * does nothing and Call or Put throws.
 */
#include "platform/office/recordingautomation.h"

#include <condition_variable>
#include <mutex>

namespace platform {

struct RecordingAutomation::State {
    std::vector<AutomationCall> calls;
    // Raised by each RecordedObject constructor and lowered by its destructor, but only while the
    // State is alive.
    int live = 0;
    // The exports call from a worker while the test looks on.
    mutable std::mutex mutex;
    std::condition_variable wake;
    bool hanging = false;
    bool aborted = false;
    int aborts = 0;

    // Records the call and throws when it is the one chosen to fail; hangs
    // when it is the one chosen to hang.
    void Record(AutomationCall call, const RecordingAutomation& owner) {
        // Skipped releases take no index, so with recordReleases false they can never be the call
        // at failAt or hangAt.
        if (call.kind == AutomationCallKind::Release && !owner.recordReleases) {
            return;
        }
        std::unique_lock lock(mutex);
        calls.push_back(std::move(call));
        // The index is the call's position in calls. For example, with failAt 2, the third
        // recorded call is stored and then throws.
        const int index = static_cast<int>(calls.size()) - 1;
        if (index == owner.hangAt) {
            hanging = true;
            // wait releases the mutex, so the test thread can still use Hanging, Abort and Lines.
            // The predicate also covers an Abort that came before the hang: the wait then returns
            // at once.
            wake.wait(lock, [this] { return aborted; });
            hanging = false;
            throw EAutomationError(QStringLiteral("Automation call %1 aborted").arg(index),
                                   AutomationFailure::Cancelled)
                .SetOfficeEnded(true);
        }
        if (index == owner.failAt) {
            throw EAutomationError(QStringLiteral("Automation call %1 failed: %2")
                                       .arg(index)
                                       .arg(AutomationCallText(calls.back())),
                                   owner.failKind);
        }
    }
};

namespace {

class RecordedObject final : public IAutomationObject {
  public:
    RecordedObject(std::weak_ptr<RecordingAutomation::State> state,
                   const RecordingAutomation* owner, QString server, QString path)
        : state_(std::move(state)),
          owner_(owner),
          server_(std::move(server)),
          path_(std::move(path)) {
        if (auto s = state_.lock()) {
            ++s->live;
        }
    }

    // No decrement or record happens after the backend's State is gone.
    ~RecordedObject() override {
        auto s = state_.lock();
        if (!s) {
            return;
        }
        --s->live;
        try {
            // A release has an empty name, so its line reads "server/path (release)". A release at
            // hangAt still blocks the destroying thread until Abort.
            s->Record({server_, path_, QString(), AutomationCallKind::Release, {}}, *owner_);
        } catch (const EAutomationError&) {
            // A release cannot fail the caller; it is only recorded.
        }
    }

    std::unique_ptr<IAutomationObject> Call(const QString& name,
                                            const AutomationArgs& args) override {
        auto s = Live();
        s->Record({server_, path_, name, AutomationCallKind::Method, args}, *owner_);
        // For example, path "Selection" and name "Columns" give "Selection.Columns". The server's
        // own object, with an empty path, gives just "Workbooks".
        const QString child = path_.isEmpty() ? name : path_ + QLatin1Char('.') + name;
        return std::make_unique<RecordedObject>(state_, owner_, server_, child);
    }

    void Put(const QString& name, const AutomationArgs& args) override {
        Live()->Record({server_, path_, name, AutomationCallKind::PropertyPut, args}, *owner_);
    }

  private:
    std::shared_ptr<RecordingAutomation::State> Live() const {
        auto s = state_.lock();
        if (!s) {
            throw EAutomationError(QStringLiteral("Automation server gone: ") + server_);
        }
        return s;
    }

    std::weak_ptr<RecordingAutomation::State> state_;
    const RecordingAutomation* owner_ = nullptr;
    QString server_;
    QString path_;
};

// Empty for Method and PropertyPut, because AutomationCallText formats those with their name and
// arguments.
QString KindText(AutomationCallKind kind) {
    switch (kind) {
        case AutomationCallKind::GetActive:
            return QStringLiteral("(active)");
        case AutomationCallKind::Create:
            return QStringLiteral("(create)");
        case AutomationCallKind::Release:
            return QStringLiteral("(release)");
        case AutomationCallKind::Method:
        case AutomationCallKind::PropertyPut:
            break;
    }
    return QString();
}

}  // namespace

RecordingAutomation::RecordingAutomation() : state_(std::make_shared<State>()) {}

RecordingAutomation::~RecordingAutomation() = default;

std::unique_ptr<IAutomationObject> RecordingAutomation::GetActiveObject(const QString& server) {
    // Recorded before the running check, so a GetActive call for a server that is not running
    // still takes an index and can be the call at failAt.
    state_->Record({server, QString(), QString(), AutomationCallKind::GetActive, {}}, *this);
    if (!running.contains(server)) {
        throw EAutomationError(QStringLiteral("Operation unavailable: ") + server);
    }
    return std::make_unique<RecordedObject>(state_, this, server, QString());
}

std::unique_ptr<IAutomationObject> RecordingAutomation::CreateObject(const QString& server) {
    state_->Record({server, QString(), QString(), AutomationCallKind::Create, {}}, *this);
    if (unavailable.contains(server)) {
        throw EAutomationError(QStringLiteral("Invalid class string: ") + server, unavailableKind);
    }
    return std::make_unique<RecordedObject>(state_, this, server, QString());
}

// aborted is never reset here or in Clear, so after one Abort, a later call at hangAt fails at
// once without waiting.
bool RecordingAutomation::Abort() {
    const std::lock_guard lock(state_->mutex);
    state_->aborted = true;
    ++state_->aborts;
    state_->wake.notify_all();
    return true;
}

bool RecordingAutomation::Hanging() const {
    const std::lock_guard lock(state_->mutex);
    return state_->hanging;
}

int RecordingAutomation::Aborts() const {
    const std::lock_guard lock(state_->mutex);
    return state_->aborts;
}

const std::vector<AutomationCall>& RecordingAutomation::calls() const {
    return state_->calls;
}

QStringList RecordingAutomation::Lines() const {
    const std::lock_guard lock(state_->mutex);
    QStringList lines;
    for (const AutomationCall& call : state_->calls) {
        lines.append(AutomationCallText(call));
    }
    return lines;
}

int RecordingAutomation::LiveObjects() const {
    return state_->live;
}

// Only calls is emptied; live, aborts and aborted stay. Indexes start again at 0, so failAt and
// hangAt then count from the next call.
void RecordingAutomation::Clear() {
    const std::lock_guard lock(state_->mutex);
    state_->calls.clear();
}

// For example, server "Excel.Application", object "Workbooks" and Method "add" give
// "Excel.Application/Workbooks add" followed by the argument text.
QString AutomationCallText(const AutomationCall& call) {
    QString text = call.server;
    if (!call.object.isEmpty()) {
        text += QLatin1Char('/') + call.object;
    }
    text += QLatin1Char(' ');
    switch (call.kind) {
        case AutomationCallKind::Method:
            return text + call.name + AutomationArgsText(call.args);
        case AutomationCallKind::PropertyPut:
            return text + call.name + QLatin1Char('=') + AutomationArgsText(call.args);
        default:
            return text + KindText(call.kind);
    }
}

}  // namespace platform
