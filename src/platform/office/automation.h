#pragma once

#include <QList>
#include <QString>

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <variant>

namespace platform {

// Late-bound office automation: objects are reached by server name, and
// methods and properties are called by name with loosely typed arguments,
// the way the office suites' automation servers are driven.

// An argument value: a string, a 32-bit integer or a boolean.
using AutomationValue = std::variant<QString, std::int32_t, bool>;

// One argument; a named argument carries its parameter name, a positional
// one an empty name.
struct AutomationArg {
    AutomationArg(QString text) : value(std::move(text)) {}
    AutomationArg(const char* text) : value(QString::fromUtf8(text)) {}
    AutomationArg(std::int32_t number) : value(number) {}
    AutomationArg(bool flag) : value(flag) {}

    // Built in place (a local, not the parameter, is returned) so the
    // variant is never moved from a by-value parameter.
    template <typename T>
    static AutomationArg Named(QString name, T value) {
        AutomationArg arg(std::move(value));
        arg.name = std::move(name);
        return arg;
    }

    bool operator==(const AutomationArg&) const = default;

    QString name;
    AutomationValue value;
};

using AutomationArgs = QList<AutomationArg>;

// Why an automation call failed, as far as the user can act on it.
enum class AutomationFailure {
    Other,          // the office refused the call (unknown name, bad arguments, ...)
    NoBridge,       // the bridge program or its Python cannot run
    NoUno,          // Python lacks the office's 'uno' module
    NoOffice,       // LibreOffice is not installed
    NoApplication,  // LibreOffice lacks the spreadsheet or the word processor
    NotStarted,     // LibreOffice could not be started
    NoAnswer,       // LibreOffice did not answer in time
    Lost,           // LibreOffice ended during the call
    FileMissing,    // a document to open does not exist or is no document
    NotSaved,       // a document could not be saved
    Cancelled,      // the operator cancelled the export
};

// A failed automation call: the server is missing, the name is unknown, or
// the office application reports an error. The text says which (technical,
// English); Kind() says what the user can do about it.
class EAutomationError : public std::runtime_error {
  public:
    explicit EAutomationError(const QString& message,
                              AutomationFailure kind = AutomationFailure::Other)
        : std::runtime_error(message.toStdString()), kind_(kind) {}
    QString Message() const { return QString::fromStdString(what()); }
    AutomationFailure Kind() const { return kind_; }

    // True when the office the program had started was ended because of this
    // failure (it hung, or the export was cancelled).
    bool OfficeEnded() const { return officeEnded_; }
    EAutomationError& SetOfficeEnded(bool ended) {
        officeEnded_ = ended;
        return *this;
    }

  private:
    AutomationFailure kind_ = AutomationFailure::Other;
    bool officeEnded_ = false;
};

// A reference to one automation object. Destroying it releases the reference.
class IAutomationObject {
  public:
    virtual ~IAutomationObject() = default;

    // Calls the method name; returns the object it yields, or null when the
    // call yields none. Throws EAutomationError on failure.
    virtual std::unique_ptr<IAutomationObject> Call(const QString& name,
                                                    const AutomationArgs& args = {}) = 0;

    // Puts the property name; args are its indices followed by the value.
    virtual void Put(const QString& name, const AutomationArgs& args) = 0;
};

// The automation servers of the machine.
class IAutomation {
  public:
    virtual ~IAutomation() = default;

    // Attaches to a running instance of server. Throws when none runs.
    virtual std::unique_ptr<IAutomationObject> GetActiveObject(const QString& server) = 0;

    // Obtains a new object of server, starting the application if needed.
    virtual std::unique_ptr<IAutomationObject> CreateObject(const QString& server) = 0;

    // False when the office works without windows (no display, or an office
    // built without one): what an export makes is seen only once saved.
    virtual bool ShowsWindows() = 0;

    // The folder a document saved under a bare file name lands in.
    virtual QString DocumentsFolder() const = 0;

    // Callable from any thread while another one waits in a call: ends the
    // office this automation started (a hung one included), so that the
    // waiting call fails with AutomationFailure::Cancelled. True when an
    // office was ended; an office the user started himself is left alone.
    virtual bool Abort() { return false; }
};

// Readable form of an argument list, e.g. (1, "Zeit", True, NumColumns:=3).
QString AutomationArgsText(const AutomationArgs& args);

}  // namespace platform
