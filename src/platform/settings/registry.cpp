/*
 * Holds the in-memory registry model and its helpers. RegValue stores a DWORD as four
 * little-endian bytes and a string as NUL-terminated UTF-16LE. RegistryHive keeps keys in a list,
 * finds them through a case-folded index, and uses a sorted set so that a path counts as present
 * when any key lies below it. FakeRegistry serves a hive through IRegistryKey, can be set to fail,
 * and records each name written. Both OpenKey paths run NormaliseKeyPath before any lookup.
 */
#include "platform/settings/registry.h"

namespace platform {

namespace {

// Key and value names match regardless of case throughout the hive.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Flags C0 controls (below 0x20) and DEL; every other character is allowed.
bool HasControlChar(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

using KeyValues = QList<std::pair<QString, RegValue>>;

// A linear search that returns the first match, so an earlier duplicate name wins over a later
// one.
std::optional<RegValue> FindValue(const KeyValues& values, const QString& name) {
    for (const auto& [n, v] : values) {
        if (SameName(n, name)) {
            return v;
        }
    }
    return std::nullopt;
}

// Ends with a two-byte NUL terminator; e.g. "A" becomes 41 00 00 00, four bytes.
QByteArray Utf16Le(const QString& text) {
    QByteArray bytes;
    bytes.reserve((text.size() + 1) * 2);
    for (QChar c : text) {
        bytes.append(static_cast<char>(c.unicode() & 0xFF));
        bytes.append(static_cast<char>(c.unicode() >> 8));
    }
    bytes.append('\0');
    bytes.append('\0');
    return bytes;
}

}  // namespace

QString SetDataFailedText(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

QString CreateKeyFailedText(const QString& path) {
    return QStringLiteral("Failed to create key %1").arg(path);
}

// A name is valid when it has no control characters; an empty name passes.
bool IsValidValueName(const QString& name) {
    return !HasControlChar(name);
}

// ---- RegValue ----

RegValue RegValue::Dword(std::uint32_t value) {
    // Little-endian: 0x12345678 is stored as the bytes 78 56 34 12.
    RegValue v{RegType::Dword, QByteArray(4, '\0')};
    for (int i = 0; i < 4; ++i) {
        v.data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return v;
}

RegValue RegValue::String(const QString& text, std::uint32_t type) {
    return RegValue{type, Utf16Le(text)};
}

std::optional<std::uint32_t> RegValue::AsDword() const {
    // Only a Dword of exactly four bytes converts; any other size gives nullopt rather than a
    // partial number.
    if (type != RegType::Dword || data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<uchar>(data[i])) << (8 * i);
    }
    return v;
}

std::optional<QString> RegValue::AsString() const {
    if (type != RegType::Sz && type != RegType::ExpandSz) {
        return std::nullopt;
    }
    QString text;
    // Decodes little-endian pairs and stops at the first NUL unit; an odd trailing byte is
    // ignored.
    for (qsizetype i = 0; i + 1 < data.size(); i += 2) {
        const char16_t c = static_cast<char16_t>(static_cast<uchar>(data[i]) |
                                                 (static_cast<uchar>(data[i + 1]) << 8));
        if (c == 0) {
            break;
        }
        text += QChar(c);
    }
    return text;
}

// ---- RegistryHive ----

bool RegistryHive::HasKey(const QString& path) const {
    // The empty path is the root, which always exists.
    if (path.isEmpty()) {
        return true;
    }
    const QString folded = path.toCaseFolded();
    if (keyIndex_.contains(folded)) {
        return true;
    }
    // A key without an entry of its own still exists when a deeper key does: for "a", lower_bound
    // of "a\" finds "a\b" if that is present. The appended separator keeps "ab" from counting.
    const QString below = folded + QLatin1Char('\\');
    const auto it = sorted_.lower_bound(below);
    return it != sorted_.end() && it->startsWith(below);
}

const RegistryHive::Key* RegistryHive::FindKey(const QString& path) const {
    const auto it = keyIndex_.constFind(path.toCaseFolded());
    // The pointer goes into keys_ and holds only until the next CreateKey appends to it.
    return it == keyIndex_.cend() ? nullptr : &keys_[*it];
}

RegistryHive::Key& RegistryHive::CreateKey(const QString& path) {
    const QString folded = path.toCaseFolded();
    if (const auto it = keyIndex_.constFind(folded); it != keyIndex_.cend()) {
        return keys_[*it];
    }
    // append puts the key at position size(), which the index records. The key keeps the caller's
    // spelling; lookups use the folded form.
    keyIndex_.insert(folded, keys_.size());
    sorted_.insert(folded);
    keys_.append(Key{path, {}, {}});
    return keys_.last();
}

std::optional<RegValue> RegistryHive::Value(const Key& key, const QString& name) {
    // When the index and the values differ in size, the index cannot be used and a linear scan
    // decides.
    if (key.index.size() != key.values.size()) {
        return FindValue(key.values, name);  // a key made by hand
    }
    const auto it = key.index.constFind(name.toCaseFolded());
    return it == key.index.cend() ? std::nullopt : std::optional(key.values[*it].second);
}

void RegistryHive::SetValue(Key& key, const QString& name, const RegValue& value) {
    if (key.index.size() != key.values.size()) {
        key.index.clear();
        for (qsizetype i = 0; i < key.values.size(); ++i) {
            key.index.insert(key.values[i].first.toCaseFolded(), i);
        }
    }
    // One look-up: a large file sets millions of values.
    const qsizetype known = key.index.size();
    // operator[] inserts a zero position for a new name. A growth in the index size tells a new
    // name from a known one, so the map is searched only once.
    qsizetype& place = key.index[name.toCaseFolded()];
    if (key.index.size() == known) {
        key.values[place].second = value;
        return;
    }
    // New names go at the end, so values keep their order of first writing.
    place = key.values.size();
    key.values.append({name, value});
}

std::optional<QString> NormaliseKeyPath(const QString& path) {
    QString p = path;
    // One leading backslash is dropped, so "\a\b" and "a\b" name the same key; an empty result
    // means the root.
    if (p.startsWith(QLatin1Char('\\'))) {
        p.remove(0, 1);
    }
    if (p.isEmpty()) {
        return p;
    }
    if (HasControlChar(p)) {
        return std::nullopt;
    }
    for (const QString& part : p.split(QLatin1Char('\\'))) {
        // An empty segment, as in a doubled or trailing backslash, makes the path invalid.
        if (part.isEmpty()) {
            return std::nullopt;
        }
    }
    return p;
}

// ---- FakeRegistry ----

class FakeRegistryKey final : public IRegistryKey {
  public:
    FakeRegistryKey(FakeRegistry& owner, QString path) : owner_(owner), path_(std::move(path)) {}

    std::optional<RegValue> ReadValue(const QString& name) const override {
        const RegistryHive::Key* key = owner_.hive_.FindKey(path_);
        return key ? RegistryHive::Value(*key, name) : std::nullopt;
    }

    bool IsUnreadable(const QString& name) const override {
        // A name counts as unreadable only while no readable value of that name exists.
        return !ReadValue(name) && owner_.unreadable_.contains(name.toCaseFolded());
    }

    void WriteValue(const QString& name, const RegValue& value) override {
        // Throws for the configured name before any change, so the hive and writes_ stay as they
        // were.
        if (!owner_.failName_.isEmpty() && SameName(name, owner_.failName_)) {
            throw ERegistryError(SetDataFailedText(name));
        }
        // Writing through a key creates the key if it is absent.
        RegistryHive::SetValue(owner_.hive_.CreateKey(path_), name, value);
        owner_.writes_.append(name);
    }

  private:
    FakeRegistry& owner_;
    QString path_;
};

std::unique_ptr<IRegistryKey> FakeRegistry::OpenKey(const QString& path, bool create) {
    const auto norm = NormaliseKeyPath(path);
    if (!create) {
        // Without create, an invalid or absent path gives null instead of throwing.
        if (!norm || !hive_.HasKey(*norm)) {
            return nullptr;
        }
        return std::make_unique<FakeRegistryKey>(*this, *norm);
    }
    // The root can never be created, and while failCreate_ is set every create throws.
    if (failCreate_ || !norm || norm->isEmpty()) {
        throw ERegistryError(CreateKeyFailedText(path));
    }
    // A path that exists only as the parent of deeper keys gets no entry here; a later write
    // creates one.
    if (!hive_.HasKey(*norm)) {
        hive_.CreateKey(*norm);
    }
    return std::make_unique<FakeRegistryKey>(*this, *norm);
}

// ---- helpers ----

std::optional<QString> ReadStringValue(IRegistry& registry, const QString& keyPath,
                                       const QString& name) {
    const auto key = registry.OpenKey(keyPath, false);
    if (!key) {
        return std::nullopt;
    }
    const auto value = key->ReadValue(name);
    // A value of a non-string type reads as nullopt, just like a missing one.
    return value ? value->AsString() : std::nullopt;
}

QString ReadPortOverride(IRegistry& registry, const QString& settingsKeyPath, int port) {
    // Reads value "COM<port>" under the ports subkey; e.g. port 3 reads "COM3". A missing key, a
    // missing value or a non-string value gives an empty string.
    const QString key = settingsKeyPath + QLatin1Char('\\') + QLatin1String(kPortsSubKey);
    return ReadStringValue(registry, key, QStringLiteral("COM%1").arg(port)).value_or(QString());
}

}  // namespace platform
