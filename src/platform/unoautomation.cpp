/*
 * Runs each late-bound office call through a child bridge process that exchanges one compact JSON
 * object per line on its standard input and output. UnoAutomation and every UnoObject it hands out
 * share one Channel, so the bridge lives until the last of them is gone, and each object is only a
 * numeric handle the bridge issued. The bridge starts with the first request. An exit, a timeout
 * or a garbled answer kills it, and the next request starts a new one under a higher generation,
 * which voids every old handle. A refusal that the bridge reports only throws and leaves it
 * running.
 */
#include "platform/unoautomation.h"

#include "platform/systempaths.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>

namespace platform {

// The bridge process and its line protocol: one JSON object per line each
// way, strictly request then answer.
class UnoAutomation::Channel {
  public:
    explicit Channel(UnoOptions options) : options_(std::move(options)) {}

    // Reached only once neither UnoAutomation nor any UnoObject shares the channel, so no live
    // handle is left to release.
    ~Channel() { Stop(); }

    // Sends request and returns the answer's "obj" (0 when none). Throws
    // EAutomationError with the office's or the bridge's message.
    int Request(const QJsonObject& request) {
        // A null process means never started or killed by Fail; starting here is what replaces a
        // dead or hung bridge.
        if (!process_) {
            Start();
        }
        // One deadline covers the write and every wait for the answer, an office start made during
        // this call included.
        QDeadlineTimer deadline(std::chrono::seconds(options_.callTimeoutSeconds));
        QByteArray line = QJsonDocument(request).toJson(QJsonDocument::Compact);
        line.append('\n');
        process_->write(line);
        QByteArray answer;
        while (true) {
            // Bytes left over from an earlier read are searched first; only the text up to the
            // first newline is this answer, and the rest stays for the next request.
            const int end = buffer_.indexOf('\n');
            if (end >= 0) {
                answer = buffer_.left(end);
                buffer_.remove(0, end + 1);
                break;
            }
            // Checked before waiting, so an exited bridge fails at once rather than at the
            // deadline; Fail always throws, so the loop never runs on past it.
            if (process_->state() != QProcess::Running) {
                Fail(QStringLiteral("Office bridge ended: "));
            }
            if (deadline.hasExpired()) {
                Fail(QStringLiteral("Office did not answer within %1 s: ")
                         .arg(options_.callTimeoutSeconds));
            }
            // Waits at most one second at a time so that exit and deadline are re-checked; with
            // 0.3 s left the wait is 300 ms.
            process_->waitForReadyRead(
                static_cast<int>(std::min<qint64>(deadline.remainingTime(), 1000)));
            buffer_.append(process_->readAllStandardOutput());
            KeepErrorTail();
        }
        QJsonParseError error{};
        const QJsonObject reply = QJsonDocument::fromJson(answer, &error).object();
        if (error.error != QJsonParseError::NoError) {
            Fail(QStringLiteral("Office bridge garbled its answer: "));
        }
        // A well-formed refusal throws the bridge's message without killing it, so the bridge
        // serves the next call.
        if (!reply.value(QLatin1String("ok")).toBool()) {
            throw EAutomationError(reply.value(QLatin1String("error")).toString());
        }
        // An answer without "obj" gives 0, which UnoObject::Call turns into a null object.
        return reply.value(QLatin1String("obj")).toInt(0);
    }

    // Changes whenever the bridge is replaced; handles of an older bridge
    // are void.
    int Generation() const { return generation_; }

    bool Running() const { return process_ != nullptr; }

  private:
    // The process is stored only after it started; on failure the local QProcess is destroyed,
    // process_ stays null and the next request tries again. Clearing both buffers and raising the
    // generation keeps bytes and handles of a previous bridge from being used.
    void Start() {
        const QString script =
            options_.bridgeScript.isEmpty() ? DefaultBridgeScript() : options_.bridgeScript;
        QStringList args{script,
                         QStringLiteral("--pipe"),
                         options_.pipeName,
                         QStringLiteral("--soffice"),
                         options_.soffice,
                         QStringLiteral("--start-timeout"),
                         QString::number(options_.startTimeoutSeconds)};
        if (!options_.profileDir.isEmpty()) {
            args << QStringLiteral("--profile") << options_.profileDir;
        }
        if (!options_.documentsDir.isEmpty()) {
            args << QStringLiteral("--documents") << options_.documentsDir;
        }
        if (options_.headless) {
            args << QStringLiteral("--headless");
        }
        if (options_.closeOfficeOnExit) {
            args << QStringLiteral("--close-office-on-exit");
        }
        auto process = std::make_unique<QProcess>();
        // Only the system's own Python modules: a user's Python set-up must
        // not shadow the office's 'uno' module.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("PYTHONHOME"));
        env.remove(QStringLiteral("PYTHONPATH"));
        env.remove(QStringLiteral("PYTHONSTARTUP"));
        process->setProcessEnvironment(env);
        process->start(options_.python, args);
        // Ten seconds bound only the interpreter's launch; the office start is bounded by
        // --start-timeout and by the call deadline.
        if (!process->waitForStarted(10000)) {
            throw EAutomationError(
                QStringLiteral("Cannot run %1: %2").arg(options_.python, process->errorString()));
        }
        process_ = std::move(process);
        buffer_.clear();
        errors_.clear();
        ++generation_;
    }

    void Stop() {
        if (!process_) {
            return;
        }
        // Closing standard input lets the bridge see end of input; the longer wait with
        // closeOfficeOnExit leaves room to end the office it started, after which a bridge still
        // running is killed.
        process_->closeWriteChannel();
        // The bridge may still be ending the office it started.
        if (!process_->waitForFinished(options_.closeOfficeOnExit ? 30000 : 5000)) {
            process_->kill();
            process_->waitForFinished(5000);
        }
        process_.reset();
    }

    void KeepErrorTail() {
        errors_.append(process_->readAllStandardError());
        // Only the newest 2000 bytes of standard error are kept: 1500 held plus 800 new leave the
        // last 2000.
        if (errors_.size() > 2000) {
            errors_ = errors_.right(2000);
        }
    }

    // Kills and drops the bridge so the next Request starts a fresh one; the message adds only the
    // last line of the kept error text, or "(no message)".
    [[noreturn]] void Fail(const QString& what) {
        const QString detail = QString::fromUtf8(errors_).trimmed();
        process_->kill();
        process_->waitForFinished(5000);
        process_.reset();
        throw EAutomationError(what + (detail.isEmpty() ? QStringLiteral("(no message)")
                                                        : detail.section(QLatin1Char('\n'), -1)));
    }

    UnoOptions options_;
    std::unique_ptr<QProcess> process_;
    QByteArray buffer_;
    QByteArray errors_;
    int generation_ = 0;
};

namespace {

// Each argument becomes a {"name", "value"} object in its order; a 32-bit integer is widened to a
// JSON number, and anything neither text nor integer is read as bool.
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
    // The generation is read right after the request that returned the handle, so it is that of
    // the bridge which issued it, even one just started by that request.
    UnoObject(std::shared_ptr<UnoAutomation::Channel> channel, int handle)
        : channel_(std::move(channel)), handle_(handle), generation_(channel_->Generation()) {}

    // A handle of a stopped or replaced bridge is not sent, and release errors are swallowed so
    // destruction never throws.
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
        // 0 means the call gave no object; callers must check for null.
        if (result == 0) {
            return nullptr;
        }
        return std::make_unique<UnoObject>(channel_, result);
    }

    void Put(const QString& name, const AutomationArgs& args) override {
        Send(QStringLiteral("put"), name, args);
    }

  private:
    // A replaced bridge is running too, so only the generation tells this bridge's handles from a
    // new one's.
    bool Valid() const { return channel_->Running() && channel_->Generation() == generation_; }

    // A void handle is refused locally without starting a bridge; a failing Request still kills
    // the bridge and voids every object.
    int Send(const QString& op, const QString& name, const AutomationArgs& args) {
        if (!Valid()) {
            throw EAutomationError(
                QStringLiteral("Automation object disconnected from its office"));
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

// Starts the bridge first if none runs, and ignores any handle in the answer.
void UnoAutomation::ShutdownOffice() {
    channel_->Request({{QStringLiteral("op"), QStringLiteral("shutdown")}});
}

QString UnoAutomation::DefaultBridgeScript() {
    return QDir(ProgramDataDirectory(QCoreApplication::applicationDirPath()))
        .filePath(QStringLiteral("unobridge.py"));
}

}  // namespace platform
