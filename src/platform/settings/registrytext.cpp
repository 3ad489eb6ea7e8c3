#include "platform/settings/registrytext.h"

#include <algorithm>

namespace platform {

namespace {

const QString kRoot = QStringLiteral("HKEY_CURRENT_USER");
const QString kHeader5 = QStringLiteral("Windows Registry Editor Version 5.00");
const QString kHeader4 = QStringLiteral("REGEDIT4");
const QString kCrLf = QStringLiteral("\r\n");

bool SameName(const QString& a, const QString& b) {
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

QString Quote(const QString& text) {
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

// A quoted text starting at pos; pos moves past the closing quote. Only
// "\\" and "\"" are escapes; any other backslash is kept, so a path typed by
// hand ("C:\Windows\media") reads as written.
std::optional<QString> ParseQuoted(const QString& line, qsizetype& pos) {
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
        if (c == QLatin1Char('\\') && pos + 1 < line.size() &&
            (line[pos + 1] == QLatin1Char('\\') || line[pos + 1] == QLatin1Char('"'))) {
            out += line[++pos];
        } else {
            out += c;
        }
    }
    return std::nullopt;
}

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
    // Bytes of one or two hex digits between commas, blanks anywhere; read
    // in place, as a large file holds millions of them.
    const auto digit = [](QChar c) -> int {
        const char16_t u = c.unicode();
        if (u >= u'0' && u <= u'9') {
            return u - u'0';
        }
        if (u >= u'a' && u <= u'f') {
            return u - u'a' + 10;
        }
        if (u >= u'A' && u <= u'F') {
            return u - u'A' + 10;
        }
        return -1;
    };
    value.data.reserve((data.size() - pos) / 3 + 1);
    int digits = 0;
    int byte = 0;
    bool any = false;  // anything but blanks after the colon
    for (qsizetype i = pos + 1; i < data.size(); ++i) {
        const QChar c = data[i];
        if (c.isSpace()) {
            continue;
        }
        any = true;
        if (c == QLatin1Char(',')) {
            if (digits == 0) {
                return std::nullopt;
            }
            value.data.append(static_cast<char>(byte));
            digits = 0;
            byte = 0;
            continue;
        }
        const int d = digit(c);
        if (d < 0 || ++digits > 2) {
            return std::nullopt;
        }
        byte = byte * 16 + d;
    }
    if (any) {
        if (digits == 0) {
            return std::nullopt;  // a trailing comma
        }
        value.data.append(static_cast<char>(byte));
    }
    return value;
}

QString SectionName(const QString& path) {
    return path.isEmpty() ? kRoot : kRoot + QLatin1Char('\\') + path;
}

// The key path of a "[...]" line of our root, or nothing (another root, a
// deletion "[-...]", a malformed line).
std::optional<QString> ParseSection(const QString& line) {
    if (!line.startsWith(QLatin1Char('[')) || !line.endsWith(QLatin1Char(']'))) {
        return std::nullopt;
    }
    const QString inner = line.mid(1, line.size() - 2);
    if (SameName(inner, kRoot)) {
        return QString();
    }
    if (!inner.startsWith(kRoot + QLatin1Char('\\'), Qt::CaseInsensitive)) {
        return std::nullopt;
    }
    const QString path = inner.mid(kRoot.size() + 1);
    if (path.isEmpty() || path.startsWith(QLatin1Char('\\'))) {
        return std::nullopt;
    }
    return NormaliseKeyPath(path);
}

// The name of a value line ("name" or @) and where its "=" stands, also
// for a line whose data does not read; nothing when the line does not start
// with a name and "=". The name may hold "=" itself.
struct NamePart {
    QString name;
    qsizetype equals = -1;
};

std::optional<NamePart> ParseNamePart(const QString& line) {
    qsizetype pos = 0;
    NamePart part;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        const auto quoted = ParseQuoted(line, pos);
        if (!quoted) {
            return std::nullopt;
        }
        part.name = *quoted;
    }
    while (pos < line.size() && line[pos].isSpace()) {
        ++pos;
    }
    if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
        return std::nullopt;
    }
    part.equals = pos;
    return part;
}

struct ParsedValue {
    QString name;
    RegValue value;
};

// "name"=data or @=data, data already joined over continuation lines.
std::optional<ParsedValue> ParseValueLine(const QString& line) {
    const auto part = ParseNamePart(line);
    if (!part) {
        return std::nullopt;
    }
    const auto value = ParseData(line.mid(part->equals + 1).trimmed());
    if (!value) {
        return std::nullopt;
    }
    return ParsedValue{part->name, *value};
}

// A hex list may go on over the next lines; only such a value continues.
bool IsHexData(const QString& line) {
    const auto part = ParseNamePart(line);
    if (!part) {
        return false;
    }
    qsizetype pos = part->equals + 1;
    while (pos < line.size() && line[pos].isSpace()) {
        ++pos;
    }
    return QStringView(line).mid(pos).startsWith(QLatin1String("hex"), Qt::CaseInsensitive);
}

}  // namespace

QString FormatRegistryValue(const QString& name, const RegValue& value) {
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

namespace {

// The lines of a text one after the other, as views into it: split at LF,
// one CR before it dropped; the line end of the last line opens no
// further line.
class LineCursor {
  public:
    explicit LineCursor(QStringView text) : text_(text) {}

    bool AtEnd() const { return pos_ >= text_.size(); }
    // The next line and where it starts.
    QStringView Next(qsizetype* start) {
        *start = pos_;
        qsizetype end = text_.indexOf(QLatin1Char('\n'), pos_);
        if (end < 0) {
            end = text_.size();
        }
        QStringView line = text_.sliced(pos_, end - pos_);
        pos_ = end + 1;
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
        return line;
    }
    // Where the line just read ends, its line end not counted (its CR is).
    qsizetype LineEnd() const { return std::min(pos_ - 1, text_.size()); }

  private:
    QStringView text_;
    qsizetype pos_ = 0;
};

}  // namespace

RegistryDocument RegistryDocument::Parse(const QString& text) {
    RegistryDocument doc;
    doc.text_ = text;
    bool started = false;
    enum class Context { None, Ours, Other } context = Context::None;
    QString current;
    LineCursor cursor(doc.text_);
    int number = 0;  // of the line just read
    // Runs of blank lines, of comments and of nameless lines that do not
    // read are one entry each, so a file of millions of them stays small.
    const auto add = [&doc](Entry&& entry, bool run) {
        if (run && !doc.entries_.empty()) {
            Entry& last = doc.entries_.back();
            if (last.run && last.kind == entry.kind && last.lines.isEmpty()) {
                last.to = entry.to;
                last.lineCount += entry.lineCount;
                return;
            }
        }
        entry.run = run;
        doc.entries_.push_back(std::move(entry));
    };
    while (!cursor.AtEnd()) {
        Entry entry;
        const QStringView raw = cursor.Next(&entry.from);
        entry.to = cursor.LineEnd();
        entry.firstLine = ++number;
        entry.lineCount = 1;
        const QStringView trimmed = raw.trimmed();
        if (trimmed.isEmpty()) {
            add(std::move(entry), true);
            continue;
        }
        if (trimmed.startsWith(QLatin1Char(';'))) {
            entry.kind = Kind::Comment;
            add(std::move(entry), true);
            continue;
        }
        const QString line = trimmed.toString();
        if (!started) {
            started = true;
            if (line == kHeader5 || line == kHeader4) {
                entry.kind = Kind::Header;
                doc.hasHeader_ = true;
                add(std::move(entry), false);
                continue;
            }
            // Without the header the editor refuses the whole file; here the
            // lines still read, and the header is added when the file is written.
        }
        if (line.startsWith(QLatin1Char('['))) {
            entry.opensSection = true;
            if (const auto path = ParseSection(line)) {
                entry.kind = Kind::Section;
                entry.path = *path;
                current = *path;
                context = Context::Ours;
            } else {
                entry.kind = Kind::Unreadable;
                context = Context::Other;
            }
            add(std::move(entry), false);
            continue;
        }
        QString joined = line;
        if (IsHexData(line)) {
            while (joined.endsWith(QLatin1Char('\\'))) {
                joined.chop(1);
                if (cursor.AtEnd()) {
                    break;  // the file ends, and the list with it
                }
                qsizetype ignored = 0;
                joined += cursor.Next(&ignored).trimmed();
                entry.to = cursor.LineEnd();
                ++entry.lineCount;
                ++number;
            }
        }
        const auto parsed = ParseValueLine(joined);
        if (!parsed || context == Context::None) {
            entry.kind = Kind::Unreadable;
            if (context == Context::Ours) {
                // A value of ours whose data does not read: missing, yet
                // not absent, and the place where its value belongs.
                if (const auto part = ParseNamePart(joined)) {
                    entry.named = true;
                    entry.path = current;
                    entry.name = part->name;
                }
            }
            // A line that names no value is never rewritten: one of a run.
            const bool run = !entry.named && entry.lineCount == 1;
            add(std::move(entry), run);
            continue;
        }
        if (context == Context::Other) {
            entry.kind = Kind::Foreign;
        } else {
            entry.kind = Kind::Value;
            entry.path = current;
            entry.name = parsed->name;
            entry.value = parsed->value;
        }
        add(std::move(entry), false);
    }
    doc.Rebuild();
    return doc;
}

QStringList RegistryDocument::LinesOf(const Entry& entry) const {
    if (!entry.lines.isEmpty() || entry.lineCount == 0) {
        return entry.lines;
    }
    QStringList lines;
    LineCursor cursor(QStringView(text_).sliced(entry.from, entry.to - entry.from));
    qsizetype ignored = 0;
    for (int k = 0; k < entry.lineCount; ++k) {
        lines.append(cursor.Next(&ignored).toString());
    }
    return lines;
}

QString RegistryDocument::NameKey(const QString& path, const QString& name) {
    return path.toCaseFolded() + QLatin1Char('\n') + name.toCaseFolded();
}

void RegistryDocument::Rebuild() {
    hive_ = RegistryHive();
    unreadableNames_.clear();
    // The values of a section share its path: its key is looked up once, not
    // once a value (a long path would cost its length every time).
    RegistryHive::Key* key = nullptr;
    QString keyPath;
    for (std::size_t i = 0; i < entries_.size(); ++i) {
        const Entry& entry = entries_[i];
        if (entry.kind == Kind::Section) {
            key = nullptr;
            hive_.CreateKey(entry.path);
        } else if (entry.kind == Kind::Value) {
            if (!key || !entry.path.isSharedWith(keyPath)) {
                keyPath = entry.path;
                key = &hive_.CreateKey(entry.path);
                // Room for the section's values at once: growing the index
                // step by step would hash every name again at each step.
                qsizetype more = 0;
                for (std::size_t k = i; k < entries_.size() && !entries_[k].opensSection; ++k) {
                    more += entries_[k].kind == Kind::Value ? 1 : 0;
                }
                key->index.reserve(key->index.size() + more);
                key->values.reserve(key->values.size() + more);
            }
            RegistryHive::SetValue(*key, entry.name, entry.value);
        } else if (entry.kind == Kind::Unreadable && entry.named) {
            unreadableNames_.insert(NameKey(entry.path, entry.name));
        }
    }
}

bool RegistryDocument::IsUnreadable(const QString& path, const QString& name) const {
    const RegistryHive::Key* key = hive_.FindKey(path);
    return unreadableNames_.contains(NameKey(path, name)) &&
           !(key && RegistryHive::Value(*key, name));
}

QSet<QString> RegistryDocument::UnreadableNames(const QString& path) const {
    QSet<QString> names;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Unreadable && entry.named && SameName(entry.path, path) &&
            IsUnreadable(path, entry.name)) {
            names.insert(entry.name.toCaseFolded());
        }
    }
    return names;
}

QList<int> RegistryDocument::UnreadableLines() const {
    QList<int> numbers;
    for (const Entry& entry : entries_) {
        if (entry.kind != Kind::Unreadable || entry.firstLine <= 0) {
            continue;
        }
        // A run is one line after the other; a continued value counts once.
        const int count = entry.run ? entry.lineCount : 1;
        for (int k = 0; k < count; ++k) {
            numbers << entry.firstLine + k;
        }
    }
    return numbers;
}

QStringList RegistryDocument::UnreadableText() const {
    QStringList lines;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Unreadable) {
            lines += LinesOf(entry);
        }
    }
    return lines;
}

QStringList RegistryDocument::UnreadableEntries() const {
    QStringList texts;
    for (const Entry& entry : entries_) {
        if (entry.kind == Kind::Unreadable && entry.firstLine > 0) {
            texts << entry.lines.join(QLatin1Char('\n'));
        }
    }
    return texts;
}

QString RegistryDocument::Text() const {
    QString out;
    out.reserve(text_.size() + text_.size() / 8 + 64);
    if (!hasHeader_) {
        out += kHeader5 + kCrLf + kCrLf;
    }
    for (const Entry& entry : entries_) {
        if (!entry.lines.isEmpty() || entry.lineCount == 0) {
            for (const QString& line : entry.lines) {
                out += line + kCrLf;
            }
            continue;
        }
        LineCursor cursor(QStringView(text_).sliced(entry.from, entry.to - entry.from));
        qsizetype ignored = 0;
        for (int k = 0; k < entry.lineCount; ++k) {
            out += cursor.Next(&ignored);
            out += kCrLf;
        }
    }
    return out;
}

void RegistryDocument::AppendSection(const QString& path) {
    Entry blank;
    blank.lines << QString();
    if (!entries_.empty() && entries_.back().kind != Kind::Blank) {
        entries_.push_back(blank);
    }
    Entry section;
    section.kind = Kind::Section;
    section.opensSection = true;
    section.path = path;
    section.lines << QLatin1Char('[') + SectionName(path) + QLatin1Char(']');
    entries_.push_back(std::move(section));
    entries_.push_back(blank);  // a blank line closes every section
}

bool RegistryDocument::CreateKey(const QString& path) {
    if (hive_.HasKey(path)) {
        return false;
    }
    AppendSection(path);
    hive_.CreateKey(path);
    return true;
}

namespace {

// A hex list whose last line ends in a backslash goes on with whatever line
// follows it, as the registry editor reads it.
bool EndsContinued(const QStringList& lines) {
    return !lines.isEmpty() && IsHexData(lines.first().trimmed()) &&
           lines.last().trimmed().endsWith(QLatin1Char('\\'));
}

}  // namespace

bool RegistryDocument::SetValue(const QString& path, const QString& name, const RegValue& value) {
    Entry line;
    line.kind = Kind::Value;
    line.path = path;
    line.name = name;
    line.value = value;

    // The line that reads now is the last readable one of that name in the
    // key; without one, the last line of that name that does not read takes
    // the new value in its place (the user's typo is mended where it was).
    std::optional<std::size_t> unreadable;
    for (std::size_t i = entries_.size(); i-- > 0;) {
        Entry& it = entries_[i];
        if (it.kind == Kind::Value && SameName(it.path, path) && SameName(it.name, name)) {
            if (it.value == value) {
                return false;
            }
            line.name = it.name;  // keeps the spelling the file has
            line.lines = FormatRegistryValue(line.name, value).split(kCrLf);
            it = std::move(line);
            RegistryHive::SetValue(hive_.CreateKey(path), it.name, value);
            return true;
        }
        if (!unreadable && it.kind == Kind::Unreadable && it.named && SameName(it.path, path) &&
            SameName(it.name, name)) {
            unreadable = i;
        }
    }
    if (unreadable) {
        Entry& it = entries_[*unreadable];
        line.name = it.name;
        line.lines = FormatRegistryValue(line.name, value).split(kCrLf);
        it = std::move(line);
        Rebuild();  // the value takes the place of that line in the key's order
        return true;
    }
    line.lines = FormatRegistryValue(name, value).split(kCrLf);
    // At the end of the key's last section, before the blank lines after it.
    const auto findSection = [&]() -> std::optional<std::size_t> {
        for (std::size_t i = entries_.size(); i-- > 0;) {
            if (entries_[i].kind == Kind::Section && SameName(entries_[i].path, path)) {
                return i;
            }
        }
        return std::nullopt;
    };
    auto found = findSection();
    if (!found) {
        AppendSection(path);  // also when only keys below it have sections
        found = findSection();
    }
    const std::size_t section = *found;
    std::size_t end = section + 1;
    while (end < entries_.size() && !entries_[end].opensSection) {
        ++end;
    }
    while (end > section + 1 && entries_[end - 1].kind == Kind::Blank) {
        --end;
    }
    auto at = entries_.begin() + static_cast<std::ptrdiff_t>(end);
    // A run (blank lines, comments, nameless lines) never holds a hex list.
    if (!entries_[end - 1].run && EndsContinued(LinesOf(entries_[end - 1]))) {
        // An empty line ends the list, which stays as it was; without it the
        // new line would be read as part of the list and be lost.
        Entry blank;
        blank.lines << QString();
        at = entries_.insert(at, std::move(blank)) + 1;
    }
    entries_.insert(at, std::move(line));
    RegistryHive::SetValue(hive_.CreateKey(path), name, value);
    return true;
}

// ---- the whole-store text functions ----

QString FormatRegistryText(const RegistryHive& hive) {
    QString out = kHeader5 + kCrLf + kCrLf;
    for (const RegistryHive::Key& key : hive.Keys()) {
        out += QLatin1Char('[') + SectionName(key.path) + QLatin1Char(']') + kCrLf;
        for (const auto& [name, value] : key.values) {
            out += FormatRegistryValue(name, value) + kCrLf;
        }
        out += kCrLf;
    }
    return out;
}

std::optional<RegistryHive> ParseRegistryText(const QString& text) {
    const RegistryDocument doc = RegistryDocument::Parse(text);
    const bool empty = text.trimmed().isEmpty();
    if (!doc.UnreadableLines().isEmpty() || (!doc.HasHeader() && !empty)) {
        return std::nullopt;
    }
    return doc.Hive();
}

}  // namespace platform
