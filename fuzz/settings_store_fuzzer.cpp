// The settings file as the program reads and writes it: the tolerant reader
// never fails, and writing values into what it read keeps every line it does
// not own. Parsing the written text again gives the values written, every
// other value as it was, and the lines not touched in their order.

#include "fuzzcheck.h"
#include "platform/settings/registry.h"
#include "platform/settings/registrytext.h"

#include <QByteArray>
#include <QRegularExpression>
#include <QStringList>

#include <cstddef>
#include <cstdint>

using platform::RegistryDocument;
using platform::RegistryHive;
using platform::RegValue;

namespace {

QString Listing(const RegistryHive& hive) {
    QString out;
    for (const RegistryHive::Key& key : hive.Keys()) {
        out += QLatin1Char('[') + key.path + QLatin1Char(']');
        for (const auto& [name, value] : key.values) {
            out += name + QLatin1Char('=') + QString::number(value.type) + QLatin1Char(':') +
                   QString::fromLatin1(value.data.toHex());
        }
    }
    return out;
}

// The lines of a text as the reader splits them.
QStringList Lines(const QString& text) {
    QStringList lines = text.split(QLatin1Char('\n'));
    if (lines.last().isEmpty()) {
        lines.removeLast();
    }
    for (QString& line : lines) {
        if (line.endsWith(QLatin1Char('\r'))) {
            line.chop(1);
        }
    }
    return lines;
}

// Whether every line of kept appears in all, in the same order.
bool KeptInOrder(const QStringList& kept, const QStringList& all) {
    qsizetype at = 0;
    for (const QString& line : kept) {
        while (at < all.size() && all[at] != line) {
            ++at;
        }
        if (at == all.size()) {
            return false;
        }
        ++at;
    }
    return true;
}

// The name a value line starts with, read as the reader reads it: only
// "\\\\" and "\\\"" are escapes, any other backslash stands for itself.
// Empty for a line that does not start with a quoted name.
QString NameOfLine(const QString& line) {
    const QString text = line.trimmed();
    if (!text.startsWith(QLatin1Char('"'))) {
        return {};
    }
    QString name;
    for (qsizetype i = 1; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('"')) {
            return name;
        }
        if (c == QLatin1Char('\\') && i + 1 < text.size() &&
            (text[i + 1] == QLatin1Char('\\') || text[i + 1] == QLatin1Char('"'))) {
            ++i;
        }
        name += text[i];
    }
    return {};
}

const QString kOwnKey = QStringLiteral("Software\\pistavo");

// What the program writes at shut-down, with texts and a name taken from
// the input so that odd characters reach the writer too.
QList<std::pair<QString, RegValue>> ProgramValues(const QString& text) {
    const QString tail = text.right(12);
    QList<std::pair<QString, RegValue>> values;
    for (const char* name : {"Left", "Top", "Width", "Height", "Port", "Alg", "Acc"}) {
        values.append(
            {QLatin1String(name), RegValue::Dword(static_cast<std::uint32_t>(text.size()))});
    }
    values.append({QStringLiteral("Sound1"), RegValue::String(tail)});
    values.append({QStringLiteral("Sound2"), RegValue::String(text.left(12))});
    for (const char* name :
         {"C0", "C1", "C2", "C3", "C4", "Laps", "Length", "Speed", "WaitStart"}) {
        values.append({QLatin1String(name), RegValue::Dword(0x00FF00FFu)});
    }
    if (platform::IsValidValueName(tail)) {
        values.append({tail, RegValue{platform::RegType::Binary, tail.toUtf8()}});
    }
    return values;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const QString text = platform::DecodeRegistryFile(bytes);
    const RegistryDocument read = RegistryDocument::Parse(text);
    for (const RegistryHive::Key& key : read.Hive().Keys()) {
        for (const auto& [name, value] : key.values) {
            value.AsDword();
            value.AsString();
        }
    }

    // Read and written back unchanged: the same lines and values.
    const RegistryDocument same = RegistryDocument::Parse(read.Text());
    if (!(same.Hive() == read.Hive()) || same.Text() != read.Text()) {
        fuzzcheck::Fail("the text read and written again differs", read.Text(), same.Text());
    }

    // The shut-down: the program's values into its key, and one value into
    // the first key of the file.
    RegistryDocument written = read;
    RegistryHive expected = read.Hive();
    const auto set = [&](const QString& path, const QString& name, const RegValue& value) {
        written.SetValue(path, name, value);
        RegistryHive::SetValue(expected.CreateKey(path), name, value);
    };
    QStringList touched;  // names whose lines may change
    if (!read.Hive().Keys().isEmpty() && !read.Hive().Keys().first().path.isEmpty()) {
        const RegistryHive::Key& first = read.Hive().Keys().first();
        const QString name =
            first.values.isEmpty() ? QStringLiteral("Fuzz") : first.values.first().first;
        set(first.path, name, RegValue::Dword(0x12345678u));
        touched << name;
    }
    for (const auto& [name, value] : ProgramValues(text)) {
        set(kOwnKey, name, value);
        touched << name;
    }
    const RegistryDocument again = RegistryDocument::Parse(written.Text());
    // Values compare by name, not by their place in the key.
    for (const RegistryHive::Key& key : expected.Keys()) {
        const RegistryHive::Key* got = again.Hive().FindKey(key.path);
        if (!got && key.values.isEmpty()) {
            continue;  // a key of sub-keys only
        }
        for (const auto& [name, value] : key.values) {
            if (!got || RegistryHive::Value(*got, name) != value) {
                fuzzcheck::Fail("a value differs after writing and reading it", Listing(expected),
                                Listing(again.Hive()));
            }
        }
        if (got && got->values.size() != key.values.size()) {
            fuzzcheck::Fail("values were added or lost", Listing(expected), Listing(again.Hive()));
        }
    }
    // Every line not of a value written stays, in its order; a hex list
    // goes on over the lines after a trailing backslash.
    static const QRegularExpression hexData(QStringLiteral("=\\s*hex"),
                                            QRegularExpression::CaseInsensitiveOption);
    QStringList kept;
    const QStringList before = Lines(read.Text());
    for (qsizetype i = 0; i < before.size(); ++i) {
        const qsizetype first = i;
        QString joined = before[i].trimmed();
        if (hexData.match(joined).hasMatch()) {
            while (joined.endsWith(QLatin1Char('\\')) && i + 1 < before.size()) {
                joined.chop(1);
                joined += before[++i].trimmed();
            }
        }
        // A name stands in its line with backslash and quote escaped, or, typed
        // by hand, with a backslash that escapes nothing ("C:\Sounds").
        const auto inFile = [](QString name) {
            return name.replace(QLatin1Char('\\'), QLatin1String("\\\\"))
                .replace(QLatin1Char('"'), QLatin1String("\\\""));
        };
        const QString lineName = NameOfLine(before[first]);
        bool ofTouched = false;
        for (const QString& name : touched) {
            ofTouched = ofTouched || before[first].contains(name, Qt::CaseInsensitive) ||
                        before[first].contains(inFile(name), Qt::CaseInsensitive) ||
                        lineName.compare(name, Qt::CaseInsensitive) == 0;
        }
        for (qsizetype k = first; k <= i && !ofTouched; ++k) {
            kept << before[k];
        }
    }
    if (!KeptInOrder(kept, Lines(written.Text()))) {
        fuzzcheck::Fail("a line that was not written was lost or moved", read.Text(),
                        written.Text());
    }
    return 0;
}
