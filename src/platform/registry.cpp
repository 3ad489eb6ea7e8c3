/*
 * Keeps per-user settings in a text file in the registry editor's export format, rooted at
 * HKEY_CURRENT_USER, and offers an in-memory fake with the same key interface for tests.
 * ParseRegistryText turns file text into a RegistryHive of keys with ordered values, and
 * FormatRegistryText writes it back as CRLF lines with wrapped hex data. FileRegistry::OpenKey
 * reads the file to open a key. When creating a key or writing a value, it goes through
 * UpdateFile, which locks a side file, re-reads and parses, applies one change and rewrites the
 * file atomically. An opened key keeps a snapshot of its values, and key paths and value names
 * compare without regard to case.
 */
#include "registry.h"

#include "atomicfile.h"

#include "textcodec.h"

#include <QDir>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>

namespace platform {

namespace {

// Every section in the file must be this root or lie below it. The hive stores paths relative to
// it, and the empty path stands for the root itself.
const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
// The parser accepts either header, but FormatRegistryText always writes this one.
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");
const QString kCrLf = QStringLiteral("\r\n");

// Used for both key paths and value names, so "Foo" and "FOO" are one entry. Because CreateKey and
// SetValue update the existing entry, the first stored spelling is the one kept.
bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

// Rejects C0 controls and DEL. Neither Quote nor the section writer escapes them, so a newline in
// a name would split its line and the file would no longer parse.
bool HasControlChar(const QString& text) {
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7F) {
            return true;
        }
    }
    return false;
}

// Writes each UTF-16 code unit low byte first and adds a two-byte terminator. For example, "Hi"
// becomes 48 00 69 00 00 00, six bytes.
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

// ---- text format ----

QString Quote(const QString& text) {
    // Only backslash and double quote get a backslash in front, so a"b is written as "a\"b". Every
    // other character goes out unchanged.
    QString out = QStringLiteral("\"");
    for (QChar c : text) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"')) {
            out += QLatin1Char('\\');
        }
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// A quoted text starting at pos; pos moves past the closing quote.
std::optional<QString> ParseQuoted(const QString& line, qsizetype& pos) {
    // A backslash takes the next character literally, so \n in the file reads as the letter n. A
    // missing closing quote or a trailing backslash gives nothing. Example: from pos 0 in "a\"b"=,
    // the result is a"b and pos ends at 6, on the '='.
    if (pos >= line.size() || line[pos] != QLatin1Char('"')) {
        return std::nullopt;
    }
    QString out;
    for (++pos; pos < line.size(); ++pos) {
        const QChar c = line[pos];
        if (c == QLatin1Char('"')) {
            ++pos;
            return out;
        }
        if (c == QLatin1Char('\\')) {
            if (++pos >= line.size()) {
                return std::nullopt;
            }
            out += line[pos];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

// The limit of eight digits keeps the value within 32 bits. A sign is refused explicitly because
// toUInt would accept one. Example: "0000002a" gives 42.
std::optional<std::uint32_t> ParseHex32(const QString& digits) {
    if (digits.isEmpty() || digits.size() > 8) {
        return std::nullopt;
    }
    bool ok = false;
    const std::uint32_t v = digits.toUInt(&ok, 16);
    if (!ok || digits.startsWith(QLatin1Char('+')) || digits.startsWith(QLatin1Char('-'))) {
        return std::nullopt;
    }
    return v;
}

// There are three accepted forms. A quoted string may be followed only by whitespace. "dword:"
// takes up to eight hex digits. "hex:" or "hex(type):" takes comma-separated bytes. Example:
// hex(2):41,00,00,00 gives type 2 with four data bytes, and any 32-bit type number is accepted.
std::optional<RegValue> ParseData(const QString& data) {
    if (data.startsWith(QLatin1Char('"'))) {
        qsizetype pos = 0;
        const auto text = ParseQuoted(data, pos);
        if (!text || !data.mid(pos).trimmed().isEmpty()) {
            return std::nullopt;
        }
        return RegValue::String(*text);
    }
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive)) {
        const auto v = ParseHex32(data.mid(6).trimmed());
        if (!v) {
            return std::nullopt;
        }
        return RegValue::Dword(*v);
    }
    if (!data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
        return std::nullopt;  // also the "=-" deletion, which a stored file never holds
    }
    RegValue value;
    qsizetype pos = 3;
    if (data.mid(pos, 1) == QLatin1String("(")) {
        const qsizetype close = data.indexOf(QLatin1Char(')'), pos);
        if (close < 0) {
            return std::nullopt;
        }
        const auto type = ParseHex32(data.mid(pos + 1, close - pos - 1));
        if (!type) {
            return std::nullopt;
        }
        value.type = *type;
        pos = close + 1;
    } else {
        value.type = RegType::Binary;
    }
    if (data.mid(pos, 1) != QLatin1String(":")) {
        return std::nullopt;
    }
    QString list = data.mid(pos + 1);
    // Spaces and tabs are stripped so that the indented continuation lines joined by the parser
    // still read as one list. Each item must then be one or two hex digits, so a trailing comma,
    // which leaves an empty item, fails the parse.
    list.remove(QLatin1Char(' '));
    list.remove(QLatin1Char('\t'));
    // An empty byte list is a valid value with no data.
    if (list.isEmpty()) {
        return value;
    }
    for (const QString& item : list.split(QLatin1Char(','))) {
        bool ok = false;
        const uint b = item.toUInt(&ok, 16);
        if (!ok || item.isEmpty() || item.size() > 2 || item.startsWith(QLatin1Char('+'))) {
            return std::nullopt;
        }
        value.data.append(static_cast<char>(b));
    }
    return value;
}

// A dword is written as eight zero-padded hex digits, e.g. 42 gives dword:0000002a. A string value
// is quoted only if it round-trips exactly: the text re-encodes to the same bytes (one terminator,
// no embedded zero unit, no odd byte), is valid UTF-16 and has no CR or LF. Everything else,
// including any expandable string, goes out as hex bytes.
QString FormatValueLine(const QString& name, const RegValue& value) {
    QString out = name.isEmpty() ? QStringLiteral("@=") : Quote(name) + QLatin1Char('=');
    if (const auto dword = value.AsDword()) {
        return out + QStringLiteral("dword:%1").arg(*dword, 8, 16, QLatin1Char('0'));
    }
    if (value.type == RegType::Sz) {
        const auto text = value.AsString();
        if (text && RegValue::String(*text) == value && text->isValidUtf16() &&
            !text->contains(QLatin1Char('\r')) && !text->contains(QLatin1Char('\n'))) {
            return out + Quote(*text);
        }
    }
    // Everything else as bytes, wrapped like the registry editor does.
    out += value.type == RegType::Binary ? QStringLiteral("hex:")
                                         : QStringLiteral("hex(%1):").arg(value.type, 0, 16);
    // The column counts the current line's length. Before an item would pass column 77, the line
    // ends with a backslash and the next starts with a two-space indent, never before the first
    // item. Example: after "hex:" (4 characters), 24 items of "xx," reach column 76, so the 25th
    // item wraps.
    qsizetype column = out.size();
    for (qsizetype i = 0; i < value.data.size(); ++i) {
        QString item =
            QStringLiteral("%1").arg(static_cast<uchar>(value.data[i]), 2, 16, QLatin1Char('0'));
        if (i + 1 < value.data.size()) {
            item += QLatin1Char(',');
        }
        if (i > 0 && column + item.size() > 77) {
            out += QStringLiteral("\\") + kCrLf + QStringLiteral("  ");
            column = 2;
        }
        out += item;
        column += item.size();
    }
    return out;
}

// The empty path is the root section itself.
QString SectionName(const QString& path) {
    return path.isEmpty() ? kRoot : kRoot + QLatin1Char('\\') + path;
}

// ---- files ----

QString ErrnoText(int error) {
    return QString::fromLocal8Bit(std::strerror(error));
}

// Converts to the file-system encoding for the POSIX calls below.
std::string LocalPath(const QString& path) {
    return QFile::encodeName(path).toStdString();
}

// The exists flag tells a missing file (exists false, no bytes) apart from an empty file that
// exists.
struct FileContents {
    bool exists = false;
    QByteArray bytes;
};

// Whole file; nothing with *error set when it exists but cannot be read.
std::optional<FileContents> ReadWholeFile(const QString& path, QString* error) {
    // A missing file is not an error. Reads interrupted by a signal are retried. Any other failure
    // closes the descriptor and reports the errno text.
    const int fd = ::open(LocalPath(path).c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) {
            return FileContents{};
        }
        *error = ErrnoText(errno);
        return std::nullopt;
    }
    FileContents contents{true, {}};
    char buffer[65536];
    for (;;) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) {
            continue;
        }
        if (n < 0) {
            *error = ErrnoText(errno);
            ::close(fd);
            return std::nullopt;
        }
        if (n == 0) {
            break;
        }
        contents.bytes.append(buffer, n);
    }
    ::close(fd);
    return contents;
}

// After the two-byte mark, an odd trailing byte is dropped by the integer division. All other
// files are decoded by DecodeFileText.
QString DecodeRegistryFile(const QByteArray& bytes) {
    // Files exported by the registry editor itself are UTF-16LE.
    if (bytes.startsWith("\xFF\xFE")) {
        return QString::fromUtf16(reinterpret_cast<const char16_t*>(bytes.constData() + 2),
                                  (bytes.size() - 2) / 2);
    }
    return DecodeFileText(bytes);
}

// An exclusive lock on "<file>.lock" for one read-modify-write; the file
// itself cannot carry the lock because each write replaces it.
class FileLock {
  public:
    // The lock file is created with mode 0600 and left in place. flock waits until every other
    // holder has released it, and interrupted waits are retried. On failure fd_ may stay open
    // until the destructor closes it.
    bool Acquire(const QString& file, QString* error) {
        fd_ = ::open(LocalPath(file + QStringLiteral(".lock")).c_str(),
                     O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        if (fd_ < 0) {
            *error = ErrnoText(errno);
            return false;
        }
        while (::flock(fd_, LOCK_EX) != 0) {
            if (errno != EINTR) {
                *error = ErrnoText(errno);
                return false;
            }
        }
        return true;
    }
    ~FileLock() {
        if (fd_ >= 0) {
            ::close(fd_);  // releases the lock
        }
    }

  private:
    // -1 means there is nothing to close.
    int fd_ = -1;
};

using KeyValues = QList<std::pair<QString, RegValue>>;

// A key that exists only as the parent of deeper keys has no entry of its own, so it yields no
// values.
KeyValues ValuesOf(const RegistryHive& hive, const QString& path) {
    const RegistryHive::Key* key = hive.FindKey(path);
    return key ? key->values : KeyValues{};
}

// The locked read-modify-write of the file. change returns whether it changed
// the hive; a well-formed file that did not change is not rewritten. Returns
// the values of keyPath afterwards; throws failText with the reason.
KeyValues UpdateFile(const QString& file, const QString& keyPath,
                     const std::function<bool(RegistryHive&)>& change, const QString& failText) {
    // Each failure throws with failText in front, e.g. "Failed to set data for 'X': reason". The
    // FileLock destructor releases the lock while the exception unwinds.
    auto raise = [&](const QString& reason) {
        throw ERegistryError(failText + QStringLiteral(": ") + reason);
    };
    const QString dir = QFileInfo(file).absolutePath();
    // Creating the folder here lets the very first write work when no config folder exists yet.
    if (!QDir().mkpath(dir)) {
        raise(QStringLiteral("cannot create the folder %1").arg(dir));
    }
    QString error;
    FileLock lock;
    if (!lock.Acquire(file, &error)) {
        raise(error);
    }
    const auto contents = ReadWholeFile(file, &error);
    if (!contents) {
        raise(error);  // never replace what we could not read
    }
    // A file that does not parse is replaced by an empty hive for change to work on. The whole
    // read-modify-write happens under the lock, so concurrent writers cannot lose each other's
    // changes.
    auto parsed = ParseRegistryText(DecodeRegistryFile(contents->bytes));
    const bool malformed = !parsed;
    RegistryHive hive = malformed ? RegistryHive{} : std::move(*parsed);
    // When the file is well-formed and unchanged, nothing is written. The values returned still
    // come from the fresh read, so they include writes made by other processes.
    if (!change(hive) && !malformed) {
        return ValuesOf(hive, keyPath);
    }
    // Settings are private to the user: a new file is readable by its owner only.
    constexpr mode_t kPrivate = 0600;
    // A malformed file is always rewritten, even when change reports no change. Its original bytes
    // are saved to ".bad" first, and a failure there throws before the file itself is touched.
    if (malformed &&
        !WriteFileAtomically(file + QStringLiteral(".bad"), contents->bytes, &error, kPrivate)) {
        raise(error);
    }
    // The file is always written back as version-5 text through EncodeFileText, whatever encoding
    // it was read in.
    if (!WriteFileAtomically(file, EncodeFileText(FormatRegistryText(hive)), &error, kPrivate)) {
        raise(error);
    }
    return ValuesOf(hive, keyPath);
}

// Returns the first case-insensitive match, or nothing when the name is absent. The default value
// has the empty name.
std::optional<RegValue> FindValue(const KeyValues& values, const QString& name) {
    for (const auto& [n, v] : values) {
        if (SameName(n, name)) {
            return v;
        }
    }
    return std::nullopt;
}

QString SetDataFailed(const QString& name) {
    return QStringLiteral("Failed to set data for '%1'").arg(name);
}

QString CreateKeyFailed(const QString& path) {
    return QStringLiteral("Failed to create key %1").arg(path);
}

class FileRegistryKey final : public IRegistryKey {
  public:
    FileRegistryKey(QString file, QString path, KeyValues values)
        : file_(std::move(file)), path_(std::move(path)), values_(std::move(values)) {}

    // Reads only the snapshot, so values written by others after the open stay unseen until this
    // key writes.
    std::optional<RegValue> ReadValue(const QString& name) const override {
        return FindValue(values_, name);
    }

    // Re-reads the file under the lock and creates the key path if the file lacks it. A value
    // already equal leaves the file untouched. values_ then holds the file's current values for
    // this key; if UpdateFile throws, values_ is left as it was.
    void WriteValue(const QString& name, const RegValue& value) override {
        if (HasControlChar(name)) {
            throw ERegistryError(SetDataFailed(name) + QStringLiteral(": invalid value name"));
        }
        values_ = UpdateFile(
            file_, path_,
            [&](RegistryHive& hive) {
                RegistryHive::Key& key = hive.CreateKey(path_);
                if (RegistryHive::Value(key, name) == value) {
                    return false;
                }
                RegistryHive::SetValue(key, name, value);
                return true;
            },
            SetDataFailed(name));
    }

  private:
    QString file_;
    QString path_;
    KeyValues values_;  // as of the open or our last write
};

}  // namespace

// ---- RegValue ----

RegValue RegValue::Dword(std::uint32_t value) {
    // The bytes are little-endian: 0x12345678 becomes 78 56 34 12.
    RegValue v{RegType::Dword, QByteArray(4, '\0')};
    for (int i = 0; i < 4; ++i) {
        v.data[i] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
    return v;
}

// The data is the UTF-16LE text with a terminator, whatever the type.
RegValue RegValue::String(const QString& text, std::uint32_t type) {
    return RegValue{type, Utf16Le(text)};
}

// Only a Dword with exactly four bytes converts; this is the reverse of Dword.
std::optional<std::uint32_t> RegValue::AsDword() const {
    if (type != RegType::Dword || data.size() != 4) {
        return std::nullopt;
    }
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) {
        v |= static_cast<std::uint32_t>(static_cast<uchar>(data[i])) << (8 * i);
    }
    return v;
}

// Reads code units low byte first until the first zero unit or the end of the data. An odd
// trailing byte is ignored, and expandable strings come back unexpanded.
std::optional<QString> RegValue::AsString() const {
    if (type != RegType::Sz && type != RegType::ExpandSz) {
        return std::nullopt;
    }
    QString text;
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
    // The root always exists. A path also counts as existing when any stored key lies below it:
    // with only A\B\C stored, A and A\B exist but A\Bx does not, because the prefix test includes
    // the backslash.
    if (path.isEmpty()) {
        return true;
    }
    const QString below = path + QLatin1Char('\\');
    for (const Key& key : keys_) {
        if (SameName(key.path, path) || key.path.startsWith(below, Qt::CaseInsensitive)) {
            return true;
        }
    }
    return false;
}

// Finds only keys stored as sections, not parents implied by deeper keys.
const RegistryHive::Key* RegistryHive::FindKey(const QString& path) const {
    for (const Key& key : keys_) {
        if (SameName(key.path, path)) {
            return &key;
        }
    }
    return nullptr;
}

// Appends only the path itself, never its parents. The returned reference can be invalidated by a
// later append to keys_.
RegistryHive::Key& RegistryHive::CreateKey(const QString& path) {
    for (Key& key : keys_) {
        if (SameName(key.path, path)) {
            return key;
        }
    }
    keys_.append(Key{path, {}});
    return keys_.last();
}

std::optional<RegValue> RegistryHive::Value(const Key& key, const QString& name) {
    return FindValue(key.values, name);
}

// Replaces an existing value in place, keeping its position and stored name. New names go at the
// end, so the file keeps insertion order.
void RegistryHive::SetValue(Key& key, const QString& name, const RegValue& value) {
    for (auto& [n, v] : key.values) {
        if (SameName(n, name)) {
            v = value;
            return;
        }
    }
    key.values.append({name, value});
}

// Drops one leading backslash. An empty result means the root and is accepted. Control characters
// and empty segments are refused: "\Software\X" gives "Software\X", while "A\\B", "A\" and "\\A"
// give nothing.
std::optional<QString> NormaliseKeyPath(const QString& path) {
    QString p = path;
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
        if (part.isEmpty()) {
            return std::nullopt;
        }
    }
    return p;
}

// Writes the header, a blank line, then each key's section, values and a blank line, all with
// CRLF, in hive order.
QString FormatRegistryText(const RegistryHive& hive) {
    QString out = kHeader5 + kCrLf + kCrLf;
    for (const RegistryHive::Key& key : hive.Keys()) {
        out += QLatin1Char('[') + SectionName(key.path) + QLatin1Char(']') + kCrLf;
        for (const auto& [name, value] : key.values) {
            out += FormatValueLine(name, value) + kCrLf;
        }
        out += kCrLf;
    }
    return out;
}

std::optional<RegistryHive> ParseRegistryText(const QString& text) {
    // Splitting on LF and removing one CR per line accepts both LF and CRLF files.
    QStringList lines = text.split(QLatin1Char('\n'));
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    qsizetype i = 0;
    // A file holding only whitespace parses as an empty hive instead of failing.
    while (i < lines.size() && lines[i].trimmed().isEmpty()) {
        ++i;
    }
    RegistryHive hive;
    if (i == lines.size()) {
        return hive;  // an empty file holds no keys
    }
    const QString header = lines[i].trimmed();
    if (header != kHeader5 && header != kHeader4) {
        return std::nullopt;
    }
    QString current;
    bool inKey = false;
    // Lines starting with ';' are comments. A value line before the first section fails the parse.
    for (++i; i < lines.size(); ++i) {
        const QString line = lines[i].trimmed();
        if (line.isEmpty() || line.startsWith(QLatin1Char(';'))) {
            continue;
        }
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']'))) {
                return std::nullopt;
            }
            // The brackets must hold the root, in any case, or root\path. A deletion section
            // "[-...]" fails because it does not start with the root.
            const QString inner = line.mid(1, line.size() - 2);
            QString path;
            if (!SameName(inner, kRoot)) {
                if (!inner.startsWith(kRoot + QLatin1Char('\\'), Qt::CaseInsensitive)) {
                    return std::nullopt;  // another root, or a key deletion
                }
                path = inner.mid(kRoot.size() + 1);
                const auto norm = NormaliseKeyPath(path);
                // Once these checks pass, path is already in normal form, since a leading
                // backslash is refused here.
                if (path.isEmpty() || path.startsWith(QLatin1Char('\\')) || !norm) {
                    return std::nullopt;
                }
            }
            // A section with no values still creates its key, so empty keys survive a round trip.
            // A repeated section merges into the same key.
            hive.CreateKey(path);
            current = path;
            inKey = true;
            continue;
        }
        if (!inKey) {
            return std::nullopt;
        }
        qsizetype pos = 0;
        QString name;
        // "@" is the default value, stored under the empty name.
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else {
            const auto quoted = ParseQuoted(line, pos);
            if (!quoted) {
                return std::nullopt;
            }
            name = *quoted;
        }
        while (pos < line.size() && line[pos].isSpace()) {
            ++pos;
        }
        if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
            return std::nullopt;
        }
        QString data = line.mid(pos + 1).trimmed();
        // Only hex data may span lines. Each trailing backslash pulls in the next trimmed line,
        // and a backslash on the last line fails the parse.
        if (data.startsWith(QLatin1String("hex"), Qt::CaseInsensitive)) {
            while (data.endsWith(QLatin1Char('\\'))) {
                data.chop(1);
                if (++i >= lines.size()) {
                    return std::nullopt;
                }
                data += lines[i].trimmed();
            }
        }
        const auto value = ParseData(data);
        if (!value) {
            return std::nullopt;
        }
        // A later line for the same name replaces the earlier value.
        RegistryHive::SetValue(hive.CreateKey(current), name, *value);
    }
    return hive;
}

// ---- FileRegistry ----

std::unique_ptr<IRegistryKey> FileRegistry::OpenKey(const QString& path, bool create) {
    // Opening without create never writes. An invalid path, an unreadable, missing or malformed
    // file, or an absent key all give nullptr instead of an exception.
    const auto norm = NormaliseKeyPath(path);
    if (!create) {
        QString error;
        const auto contents = norm ? ReadWholeFile(filePath_, &error) : std::nullopt;
        if (!contents || !contents->exists) {
            return nullptr;
        }
        const auto hive = ParseRegistryText(DecodeRegistryFile(contents->bytes));
        if (!hive || !hive->HasKey(*norm)) {
            return nullptr;
        }
        return std::make_unique<FileRegistryKey>(filePath_, *norm, ValuesOf(*hive, *norm));
    }
    // Creating the root or an invalid path throws. Otherwise the file is rewritten only when the
    // key is absent, so the parent of a stored key is not added as a section of its own.
    if (!norm || norm->isEmpty()) {
        throw ERegistryError(CreateKeyFailed(path));
    }
    KeyValues values = UpdateFile(
        filePath_, *norm,
        [&](RegistryHive& hive) {
            if (hive.HasKey(*norm)) {
                return false;
            }
            hive.CreateKey(*norm);
            return true;
        },
        CreateKeyFailed(path));
    return std::make_unique<FileRegistryKey>(filePath_, *norm, std::move(values));
}

// XDG_CONFIG_HOME is used only when it is absolute; otherwise the file goes under ~/.config.
// Example: with it unset, ~/.config/pistavo/HKEY_CURRENT_USER.reg.
QString DefaultRegistryFilePath() {
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || !QDir::isAbsolutePath(base)) {
        base = QDir::homePath() + QStringLiteral("/.config");
    }
    return base + QStringLiteral("/pistavo/HKEY_CURRENT_USER.reg");
}

// ---- FakeRegistry ----

class FakeRegistryKey final : public IRegistryKey {
  public:
    // Holds a reference to its owner, so it must not outlive the FakeRegistry. Unlike the file
    // key, it reads the live hive and sees every later write.
    FakeRegistryKey(FakeRegistry& owner, QString path) : owner_(owner), path_(std::move(path)) {}

    std::optional<RegValue> ReadValue(const QString& name) const override {
        const RegistryHive::Key* key = owner_.hive_.FindKey(path_);
        return key ? RegistryHive::Value(*key, name) : std::nullopt;
    }

    void WriteValue(const QString& name, const RegValue& value) override {
        // A name matching failName_ throws before anything is stored. Successful writes are logged
        // in writes_ in the order they happen.
        if (!owner_.failName_.isEmpty() && SameName(name, owner_.failName_)) {
            throw ERegistryError(SetDataFailed(name));
        }
        RegistryHive::SetValue(owner_.hive_.CreateKey(path_), name, value);
        owner_.writes_.append(name);
    }

  private:
    FakeRegistry& owner_;
    QString path_;
};

// Follows the file registry's rules: without create, a missing or invalid key gives nullptr. With
// create, failCreate_, an invalid path or the root throws.
std::unique_ptr<IRegistryKey> FakeRegistry::OpenKey(const QString& path, bool create) {
    const auto norm = NormaliseKeyPath(path);
    if (!create) {
        if (!norm || !hive_.HasKey(*norm)) {
            return nullptr;
        }
        return std::make_unique<FakeRegistryKey>(*this, *norm);
    }
    if (failCreate_ || !norm || norm->isEmpty()) {
        throw ERegistryError(CreateKeyFailed(path));
    }
    if (!hive_.HasKey(*norm)) {
        hive_.CreateKey(*norm);
    }
    return std::make_unique<FakeRegistryKey>(*this, *norm);
}

// ---- helpers ----

std::optional<QString> ReadStringValue(IRegistry& registry, const QString& keyPath,
                                       const QString& name) {
    // Gives nothing for a missing key, a missing value or a value that is not a string type.
    const auto key = registry.OpenKey(keyPath, false);
    if (!key) {
        return std::nullopt;
    }
    const auto value = key->ReadValue(name);
    return value ? value->AsString() : std::nullopt;
}

// Looks under the settings path's ports subkey for a value named after the port, e.g. port 3 reads
// "COM3". The result is an empty string when that value is absent.
QString ReadPortOverride(IRegistry& registry, const QString& settingsKeyPath, int port) {
    const QString key = settingsKeyPath + QLatin1Char('\\') + QLatin1String(kPortsSubKey);
    return ReadStringValue(registry, key, QStringLiteral("COM%1").arg(port)).value_or(QString());
}

}  // namespace platform
