#include "platform/office/unoautomation.h"

#include "platform/base/systempaths.h"
#include "platform/office/bridgeprocess.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QStandardPaths>

#include <atomic>
#include <mutex>
#include <utility>

namespace platform {

// The bridge process and its line protocol: one JSON object per line each
// way, strictly request then answer. One request at a time, from whichever
// thread; Abort from any other. An office the bridge started is its child,
// leading a process group of its own: ending the bridge "with its children"
// ends that office, however hung, and never a user's own office.
class UnoAutomation::Channel {
  public:
    explicit Channel(UnoOptions options) : options_(std::move(options)) {
        if (options_.documentsDir.isEmpty()) {
            options_.documentsDir = DefaultDocumentsFolder();
        }
    }

    ~Channel() {
        const std::lock_guard lock(requestMutex_);
        Stop();
    }

    // Sends request and returns the answer's "obj" (0 when none). Throws
    // EAutomationError with the office's or the bridge's message.
    int Request(const QJsonObject& request) {
        const std::lock_guard lock(requestMutex_);
        if (!running_) {
            Start();
        }
        QDeadlineTimer deadline(std::chrono::seconds(options_.callTimeoutSeconds));
        QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
        line.append('\n');
        process_.Write(line);  // a bridge that is gone shows when reading
        QByteArray answer;
        const auto result = process_.ReadLine(&answer, deadline);
        if (result == BridgeProcess::ReadResult::Ended) {
            if (TakeAborted()) {
                FailAborted();
            }
            // A bridge that never answered could not run at all.
            Fail(QStringLiteral("Office bridge ended: "),
                 answers_ == 0 ? AutomationFailure::NoBridge : AutomationFailure::Lost);
        }
        if (result == BridgeProcess::ReadResult::TimedOut) {
            // A hung office is ended, not left stopped for the user.
            Fail(QStringLiteral("Office did not answer within %1 s: ")
                     .arg(options_.callTimeoutSeconds),
                 AutomationFailure::NoAnswer);
        }
        QJsonParseError error{};
        const QJsonObject reply = QJsonDocument::fromJson(answer, &error).object();
        if (error.error != QJsonParseError::NoError) {
            Fail(QStringLiteral("Office bridge garbled its answer: "), AutomationFailure::Other);
        }
        ++answers_;
        if (!reply.value(QLatin1String("ok")).toBool()) {
            throw EAutomationError(reply.value(QLatin1String("error")).toString(),
                                   FailureOf(reply.value(QLatin1String("code")).toString()));
        }
        return reply.value(QLatin1String("obj")).toInt(0);
    }

    // Any thread: ends the office the bridge started and the bridge; the
    // request under way fails as cancelled. True when an office was ended.
    bool Abort() {
        bool ended = false;
        {
            const std::lock_guard lock(abortMutex_);
            aborted_ = true;
            ended = process_.KillWithChildren();
            officeEnded_ = officeEnded_ || ended;
        }
        running_ = false;
        return ended;
    }

    // Changes whenever the bridge is replaced; handles of an older bridge
    // are void.
    int Generation() const { return generation_; }

    bool Running() const { return running_; }

    // The running bridge's mode; before the first call, the mode it would
    // start in now.
    bool Headless() const {
        if (running_) {
            return headless_;
        }
        return options_.headless ||
               !OfficeCanShowWindows(QProcessEnvironment::systemEnvironment(), options_.soffice);
    }

    const QString& DocumentsDir() const { return options_.documentsDir; }

  private:
    static AutomationFailure FailureOf(const QString& code) {
        static const QHash<QString, AutomationFailure> codes = {
            {QStringLiteral("no-uno"), AutomationFailure::NoUno},
            {QStringLiteral("no-office"), AutomationFailure::NoOffice},
            {QStringLiteral("no-application"), AutomationFailure::NoApplication},
            {QStringLiteral("not-started"), AutomationFailure::NotStarted},
            {QStringLiteral("no-answer"), AutomationFailure::NoAnswer},
            {QStringLiteral("lost"), AutomationFailure::Lost},
            {QStringLiteral("file-missing"), AutomationFailure::FileMissing},
            {QStringLiteral("not-saved"), AutomationFailure::NotSaved},
        };
        return codes.value(code, AutomationFailure::Other);
    }

    void Start() {
        const QString script =
            options_.bridgeScript.isEmpty() ? DefaultBridgeScript() : options_.bridgeScript;
        const bool headless = Headless();
        QString pipe = options_.pipeName;
        QString profile = options_.profileDir;
        bool closeOffice = options_.closeOfficeOnExit;
        if (headless) {
            // Nobody can see or end a hidden office: it is this program's
            // alone, with its own profile (the user's own office start must
            // not be handed to it) and pipe, and it ends with the program.
            pipe += QStringLiteral("_%1").arg(QCoreApplication::applicationPid());
            if (profile.isEmpty()) {
                profile = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
                          QStringLiteral("/pistavo/libreoffice-profile");
            }
            closeOffice = true;
        }
        QStringList args{script,
                         QStringLiteral("--pipe"),
                         pipe,
                         QStringLiteral("--soffice"),
                         options_.soffice,
                         QStringLiteral("--start-timeout"),
                         QString::number(options_.startTimeoutSeconds),
                         QStringLiteral("--documents"),
                         options_.documentsDir};
        if (!profile.isEmpty()) {
            args << QStringLiteral("--profile") << profile;
        }
        if (headless) {
            args << QStringLiteral("--headless");
        }
        if (closeOffice) {
            args << QStringLiteral("--close-office-on-exit");
        }
        QDir().mkpath(options_.documentsDir);
        // Only the system's own Python modules: a user's Python set-up must
        // not shadow the office's 'uno' module.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PYTHONHOME"));
        env.remove(QStringLiteral("PYTHONPATH"));
        env.remove(QStringLiteral("PYTHONSTARTUP"));
        // The program's folder may be read-only; nothing is cached there.
        env.insert(QStringLiteral("PYTHONDONTWRITEBYTECODE"), QStringLiteral("1"));
        {
            const std::lock_guard lock(abortMutex_);
            aborted_ = false;
            officeEnded_ = false;
        }
        QString error;
        if (!process_.Start(options_.python, args, env, &error)) {
            throw EAutomationError(QStringLiteral("Cannot run %1: %2").arg(options_.python, error),
                                   AutomationFailure::NoBridge);
        }
        headless_ = headless;
        closeOffice_ = closeOffice;
        answers_ = 0;
        ++generation_;
        running_ = true;
    }

    void Stop() {
        if (!process_.Started()) {
            return;
        }
        // The bridge may still be ending the office it started.
        process_.Finish(closeOffice_ ? 30000 : 15000);
        running_ = false;
    }

    bool TakeAborted() {
        const std::lock_guard lock(abortMutex_);
        return std::exchange(aborted_, false);
    }

    [[noreturn]] void FailAborted() {
        process_.Stop();
        running_ = false;
        bool officeEnded = false;
        {
            const std::lock_guard lock(abortMutex_);
            officeEnded = std::exchange(officeEnded_, false);
        }
        throw EAutomationError(QStringLiteral("Export cancelled"), AutomationFailure::Cancelled)
            .SetOfficeEnded(officeEnded);
    }

    [[noreturn]] void Fail(const QString& what, AutomationFailure kind) {
        bool officeEnded = false;
        {
            const std::lock_guard lock(abortMutex_);
            officeEnded = process_.KillWithChildren();
        }
        process_.Stop();
        running_ = false;
        const QString detail = QString::fromUtf8(process_.ErrorTail()).trimmed();
        throw EAutomationError(what + (detail.isEmpty() ? QStringLiteral("(no message)")
                                                        : detail.section(QLatin1Char('\n'), -1)),
                               kind)
            .SetOfficeEnded(officeEnded);
    }

    UnoOptions options_;
    std::mutex requestMutex_;  // one request at a time
    BridgeProcess process_;
    std::atomic<int> generation_ = 0;
    std::atomic<bool> running_ = false;
    std::atomic<bool> headless_ = false;
    int answers_ = 0;  // since the bridge started
    bool closeOffice_ = false;
    std::mutex abortMutex_;  // what Abort touches from another thread
    bool aborted_ = false;
    bool officeEnded_ = false;  // by the last Abort
};

namespace {

QJsonArray ArgsJson(const AutomationArgs& args) {
    QJsonArray list;
    for (const AutomationArg& arg : args) {
        QJsonValue value;
        if (const auto* text = std::get_if<QString>(&arg.value)) {
            value = *text;
        } else if (const auto* number = std::get_if<std::int32_t>(&arg.value)) {
            value = static_cast<qint64>(*number);
        } else {
            value = std::get<bool>(arg.value);
        }
        list.append(
            QJsonObject{{QStringLiteral("name"), arg.name}, {QStringLiteral("value"), value}});
    }
    return list;
}

class UnoObject final : public IAutomationObject {
  public:
    UnoObject(std::shared_ptr<UnoAutomation::Channel> channel, int handle)
        : channel_(std::move(channel)), handle_(handle), generation_(channel_->Generation()) {}

    ~UnoObject() override {
        if (!Valid()) {
            return;
        }
        try {
            channel_->Request({{QStringLiteral("op"), QStringLiteral("release")},
                               {QStringLiteral("obj"), handle_}});
        } catch (const EAutomationError&) {
            // The office is gone; there is nothing left to release.
        }
    }

    std::unique_ptr<IAutomationObject> Call(const QString& name,
                                            const AutomationArgs& args) override {
        const int result = Send(QStringLiteral("call"), name, args);
        if (result == 0) {
            return nullptr;
        }
        return std::make_unique<UnoObject>(channel_, result);
    }

    void Put(const QString& name, const AutomationArgs& args) override {
        Send(QStringLiteral("put"), name, args);
    }

  private:
    bool Valid() const { return channel_->Running() && channel_->Generation() == generation_; }

    int Send(const QString& op, const QString& name, const AutomationArgs& args) {
        if (!Valid()) {
            throw EAutomationError(QStringLiteral("Automation object disconnected from its office"),
                                   AutomationFailure::Lost);
        }
        return channel_->Request({{QStringLiteral("op"), op},
                                  {QStringLiteral("obj"), handle_},
                                  {QStringLiteral("name"), name},
                                  {QStringLiteral("args"), ArgsJson(args)}});
    }

    std::shared_ptr<UnoAutomation::Channel> channel_;
    int handle_ = 0;
    int generation_ = 0;
};

}  // namespace

UnoAutomation::UnoAutomation(UnoOptions options)
    : channel_(std::make_shared<Channel>(std::move(options))) {}

UnoAutomation::~UnoAutomation() = default;

std::unique_ptr<IAutomationObject> UnoAutomation::GetActiveObject(const QString& server) {
    const int handle = channel_->Request(
        {{QStringLiteral("op"), QStringLiteral("active")}, {QStringLiteral("server"), server}});
    return std::make_unique<UnoObject>(channel_, handle);
}

std::unique_ptr<IAutomationObject> UnoAutomation::CreateObject(const QString& server) {
    const int handle = channel_->Request(
        {{QStringLiteral("op"), QStringLiteral("create")}, {QStringLiteral("server"), server}});
    return std::make_unique<UnoObject>(channel_, handle);
}

bool UnoAutomation::ShowsWindows() {
    return !channel_->Headless();
}

QString UnoAutomation::DocumentsFolder() const {
    return channel_->DocumentsDir();
}

bool UnoAutomation::Abort() {
    return channel_->Abort();
}

void UnoAutomation::ShutdownOffice() {
    channel_->Request({{QStringLiteral("op"), QStringLiteral("shutdown")}});
}

QString UnoAutomation::DefaultBridgeScript() {
    return QDir(ProgramDataDirectory(QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("unobridge.py"));
}

QString UnoAutomation::DefaultDocumentsFolder() {
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty()) {
        folder = QDir::homePath();
    }
    return folder;
}

bool OfficeCanShowWindows(const QProcessEnvironment& env, const QString& soffice) {
    if (env.value(QStringLiteral("DISPLAY")).isEmpty() &&
        env.value(QStringLiteral("WAYLAND_DISPLAY")).isEmpty()) {
        return false;
    }
    QString program = soffice;
    if (!program.contains(QLatin1Char('/'))) {
        const QStringList path =
            env.value(QStringLiteral("PATH")).split(QLatin1Char(':'), Qt::SkipEmptyParts);
        program = QStandardPaths::findExecutable(soffice, path + QStringList{"/usr/bin"});
    }
    const QString real = QFileInfo(program).canonicalFilePath();
    if (real.isEmpty()) {
        return true;  // not installed: the export says so, whichever way it runs
    }
    // The window system plug-ins lie beside the office's own start program.
    return !QFileInfo(real)
                .dir()
                .entryList({QStringLiteral("libvclplug_*")}, QDir::Files)
                .isEmpty();
}

}  // namespace platform
