#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <utility>

namespace platform {

// Value types with the numbers the Windows registry gives them; any other
// number is kept as it is, together with its raw bytes.
namespace RegType {
inline constexpr std::uint32_t None = 0;
inline constexpr std::uint32_t Sz = 1;
inline constexpr std::uint32_t ExpandSz = 2;
inline constexpr std::uint32_t Binary = 3;
inline constexpr std::uint32_t Dword = 4;
inline constexpr std::uint32_t MultiSz = 7;
}  // namespace RegType

// One stored value: its type and its bytes as the registry holds them
// (REG_DWORD: 4 bytes little-endian; REG_SZ, REG_EXPAND_SZ: UTF-16LE with a
// terminating NUL).
struct RegValue {
    std::uint32_t type = RegType::None;
    QByteArray data;

    static RegValue Dword(std::uint32_t value);
    static RegValue String(const QString& text, std::uint32_t type = RegType::Sz);

    // The number of a REG_DWORD of exactly 4 bytes, else nothing.
    std::optional<std::uint32_t> AsDword() const;
    // The text of a REG_SZ or REG_EXPAND_SZ (unexpanded, up to the first NUL),
    // else nothing.
    std::optional<QString> AsString() const;

    friend bool operator==(const RegValue&, const RegValue&) = default;
};

// An error of the registry layer; Message() is the text shown to the user.
class ERegistryError : public std::runtime_error {
  public:
    explicit ERegistryError(const QString& message)
        : std::runtime_error(message.toStdString()), message_(message) {}
    const QString& Message() const { return message_; }

  private:
    QString message_;
};

// Lines of a store's file that could not be read, numbered from 1, or why
// the whole file could not be read (in German; empty when it could).
struct RegistryReadIssues {
    QString filePath;
    QList<int> lines;
    QString failure;
    QStringList texts;  // the text of each of lines, in the same order
    // A dated copy beside the file that holds all of those lines already, so
    // none is made before the next change; empty when there is none.
    QString keptCopy;
};

// An open key. Reads never throw; a write that fails throws ERegistryError
// and leaves the stored value as it was.
class IRegistryKey {
  public:
    virtual ~IRegistryKey() = default;
    virtual std::optional<RegValue> ReadValue(const QString& name) const = 0;
    // True when the value has no line that reads but one that does not (a
    // typo in a hand-edited file): it is missing, yet not absent.
    virtual bool IsUnreadable(const QString& /*name*/) const { return false; }
    virtual void WriteValue(const QString& name, const RegValue& value) = 0;
    // The values one after the other, as WriteValue would write them; a store
    // may write them all at once. A value that cannot be written throws, and
    // the values after it are not written.
    virtual void WriteValues(const QList<std::pair<QString, RegValue>>& values) {
        for (const auto& [name, value] : values) {
            WriteValue(name, value);
        }
    }
    // Closing is also done by the destructor.
    virtual void Close() {}
};

// The per-user registry (HKEY_CURRENT_USER). Key paths are relative to that
// root, parts separated by backslashes; a leading backslash is allowed
// ("\Software\pistavo"). Key and value names compare without regard to case,
// as in the Windows registry.
class IRegistry {
  public:
    virtual ~IRegistry() = default;
    // Without create: the key, or nullptr when it does not exist or the store
    // cannot be read (a malformed store counts as holding no keys); never
    // throws. With create: the key, created if needed; throws ERegistryError
    // when it cannot be created.
    virtual std::unique_ptr<IRegistryKey> OpenKey(const QString& path, bool create) = 0;
    // The lines of the store's file that could not be read when it was last
    // read; none for a store that is not kept in a text file.
    virtual RegistryReadIssues ReadIssues() const { return {}; }
};

// The keys and values of one store, in the order they were first written.
// Keys and values are found through hash maps of their case-folded names, so
// a store of many thousand values reads in linear time.
class RegistryHive {
  public:
    struct Key {
        QString path;  // normalised: no leading backslash, e.g. "Software\pistavo"
        QList<std::pair<QString, RegValue>> values;
        // Case-folded name -> place in values; kept by SetValue. A key made
        // by hand without it is searched from end to end.
        QHash<QString, qsizetype> index;
        friend bool operator==(const Key& a, const Key& b) {
            return a.path == b.path && a.values == b.values;
        }
    };

    // A key exists when it was created or a key below it exists.
    bool HasKey(const QString& path) const;
    const Key* FindKey(const QString& path) const;
    Key& CreateKey(const QString& path);
    static std::optional<RegValue> Value(const Key& key, const QString& name);
    static void SetValue(Key& key, const QString& name, const RegValue& value);
    const QList<Key>& Keys() const { return keys_; }

    friend bool operator==(const RegistryHive& a, const RegistryHive& b) {
        return a.keys_ == b.keys_;
    }

  private:
    QList<Key> keys_;
    QHash<QString, qsizetype> keyIndex_;  // case-folded path -> place in keys_
    // The case-folded paths of the keys, sorted: the keys below a path follow
    // it as one run, so a key above them is found without keeping every
    // prefix of every path (which grows with the square of a deep path).
    std::set<QString> sorted_;
};

// The registry layer's own texts of a failed write, followed in a message
// by ": " and the reason.
QString SetDataFailedText(const QString& name);
QString CreateKeyFailedText(const QString& path);
// A value name holds no control characters.
bool IsValidValueName(const QString& name);

// "\Software\pistavo" and "Software\pistavo" both give "Software\pistavo";
// nothing for a path with an empty part or a control character.
std::optional<QString> NormaliseKeyPath(const QString& path);

// The store as text in the registry editor's export format:
//   Windows Registry Editor Version 5.00
//   [HKEY_CURRENT_USER\Software\pistavo]
//   "Port"=dword:00000003
//   "Sound1"="/usr/share/media/chord.wav"
//   "Other"=hex(b):01,02,...
QString FormatRegistryText(const RegistryHive& hive);

// Parses that text (also "REGEDIT4" files, comments and continued hex
// lines); nothing when any line of it cannot be read. The file store itself
// reads tolerantly, see RegistryDocument in registrytext.h.
std::optional<RegistryHive> ParseRegistryText(const QString& text);

// The text of a settings file's bytes: UTF-16 (as the registry editor
// exports, with or without a byte-order mark), else as platform::DecodeFileText.
QString DecodeRegistryFile(const QByteArray& bytes);

// The registry kept in one text file. Every write is a locked
// read-modify-write of the whole file, replaced atomically (temporary file,
// fsync, rename), so programs sharing the file never lose each other's keys
// and a crash never leaves a torn file. Lines the store cannot read are kept
// as they are and reported through ReadIssues; before the first write that
// changes a file holding such lines, a dated copy of it is kept beside it
// ("HKEY_CURRENT_USER-2026-05-01-09-30-00.reg") unless the newest copy holds
// them all already. The file is parsed once and read again only when it has
// changed. Only a regular file of at most 128 MB is read or replaced; a
// symbolic link is written through to its target only when that is a
// regular file (or does not exist yet). The first access removes temporary
// files that interrupted writes left in the folder.
class FileRegistry final : public IRegistry {
  public:
    explicit FileRegistry(QString filePath);
    std::unique_ptr<IRegistryKey> OpenKey(const QString& path, bool create) override;
    RegistryReadIssues ReadIssues() const override;
    const QString& FilePath() const;

    struct State;  // shared with the keys it opens

  private:
    std::shared_ptr<State> state_;
};

// $XDG_CONFIG_HOME/pistavo/HKEY_CURRENT_USER.reg, or below ~/.config when
// that variable is unset or not an absolute path.
QString DefaultRegistryFilePath();

// In-memory registry for tests, with scripted failures and a log of writes.
class FakeRegistry final : public IRegistry {
  public:
    std::unique_ptr<IRegistryKey> OpenKey(const QString& path, bool create) override;

    RegistryHive& Hive() { return hive_; }
    const RegistryHive& Hive() const { return hive_; }
    // Value names written, in order.
    const QList<QString>& Writes() const { return writes_; }
    // Writing this value name fails.
    void FailWriteOf(const QString& name) { failName_ = name; }
    // Creating keys fails.
    void FailCreate(bool fail) { failCreate_ = fail; }
    RegistryReadIssues ReadIssues() const override { return issues_; }
    void SetReadIssues(RegistryReadIssues issues) { issues_ = std::move(issues); }
    // The value reads as a line that could not be read, in every key.
    void SetUnreadable(const QString& name) { unreadable_ << name.toCaseFolded(); }

  private:
    friend class FakeRegistryKey;
    RegistryHive hive_;
    QList<QString> writes_;
    QString failName_;
    bool failCreate_ = false;
    RegistryReadIssues issues_;
    QSet<QString> unreadable_;
};

// The text of value name in the key keyPath (opened without creating it), or
// nothing when there is no such key, no such value or no text of type
// REG_SZ/REG_EXPAND_SZ.
std::optional<QString> ReadStringValue(IRegistry& registry, const QString& keyPath,
                                       const QString& name);

// Per-port device overrides: sub-key "Ports" of the program's settings key,
// one text value per port, "COM1"="/dev/serial/by-id/usb-...". Empty when
// port n has none.
inline constexpr char kPortsSubKey[] = "Ports";
QString ReadPortOverride(IRegistry& registry, const QString& settingsKeyPath, int port);

}  // namespace platform
