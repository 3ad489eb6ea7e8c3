#include "settingsstore.h"

#include <QCryptographicHash>
#include <QDir>

#include <optional>

using platform::IRegistryKey;
using platform::RegValue;

namespace {

const char* const kToldName = "UnlesbareZeilen";

// A short, stable name for a line's text.
QString LineHash(const QString& text) {
    return QString::fromLatin1(
        QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha1).toHex().left(12));
}

// Reads one value after the other; each call says whether the reading goes
// on. A value that is missing or of another type ends it. A value whose line
// in the file does not read (a typo) only keeps its default: the reading
// goes on, and the shut-down writes a readable line in its place.
class Reader {
  public:
    explicit Reader(const IRegistryKey& key) : key_(key) {}

    // Only an existing REG_DWORD reads.
    template <typename Apply>
    bool Number(const char* name, Apply apply) const {
        const QString n = QLatin1String(name);
        const auto value = key_.ReadValue(n);
        if (const auto number = value ? value->AsDword() : std::nullopt) {
            apply(*number);
            return true;
        }
        return !value && key_.IsUnreadable(n);
    }

    // The values stored after the original ones, read apart from that rule:
    // only an existing REG_DWORD reads.
    std::optional<std::uint32_t> Number(const char* name) const {
        const auto value = key_.ReadValue(QLatin1String(name));
        return value ? value->AsDword() : std::nullopt;
    }

    // A missing or unreadable text reads as empty; a value of another type
    // does not read.
    std::optional<QString> Text(const char* name) const {
        const auto value = key_.ReadValue(QLatin1String(name));
        return value ? value->AsString() : QString();
    }

  private:
    const IRegistryKey& key_;
};

// Reads everything up to the first value that does not read.
void ReadValues(const Reader& r, TSettings& s, ISettingsTarget& target) {
    const auto i32 = [](std::uint32_t v) { return static_cast<std::int32_t>(v); };
    const bool upToAcc = r.Number("Port", [&](std::uint32_t v) {
        s.Port = static_cast<std::uint8_t>(v);  // only the low byte counts
        target.SetComPort(s.Port);
    }) && r.Number("Alg", [&](std::uint32_t v) {
        s.Alg = i32(v);
    }) && r.Number("Left", [&](std::uint32_t v) {
        s.Left = i32(v);
        target.SetWindowLeft(s.Left);
    }) && r.Number("Top", [&](std::uint32_t v) {
        s.Top = i32(v);
        target.SetWindowTop(s.Top);
    }) && r.Number("Width", [&](std::uint32_t v) {
        s.Width = i32(v);
        target.SetWindowWidth(s.Width);
    }) && r.Number("Height", [&](std::uint32_t v) {
        s.Height = i32(v);
        target.SetWindowHeight(s.Height);
    }) && r.Number("Acc", [&](std::uint32_t v) { s.Acc = i32(v); });
    if (!upToAcc) {
        return;
    }

    for (auto [name, field] : {std::pair{"Sound1", &s.Sound1}, std::pair{"Sound2", &s.Sound2}}) {
        const auto text = r.Text(name);
        if (!text) {
            return;
        }
        if (!text->isEmpty()) {  // an empty path keeps the default
            *field = *text;
        }
    }

    for (auto [name, field] :
         {std::pair{"C0", &s.C0}, std::pair{"C1", &s.C1}, std::pair{"C2", &s.C2},
          std::pair{"C3", &s.C3}, std::pair{"C4", &s.C4}}) {
        if (!r.Number(name, [field = field](std::uint32_t v) { *field = v; })) {
            return;
        }
    }

    for (auto [name, field] : {std::pair{"Length", &s.Length}, std::pair{"Laps", &s.Laps},
                               std::pair{"Speed", &s.Speed}}) {
        if (!r.Number(name, [&, field = field](std::uint32_t v) { *field = i32(v); })) {
            return;
        }
    }

    r.Number("WaitStart", [&](std::uint32_t v) {
        s.WaitStart = v;
        target.SetLockInterval(s.WaitStart);
    });
}

RegValue Number(std::int32_t value) {
    return RegValue::Dword(static_cast<std::uint32_t>(value));
}

}  // namespace

void LoadSettings(platform::IRegistry& registry, const QString& keyPath, TSettings& settings,
                  ISettingsTarget& target) {
    const auto key = registry.OpenKey(keyPath, false);
    if (!key) {
        return;  // first start, or a new program file name: defaults stay
    }
    ReadValues(Reader(*key), settings, target);
    // Came later than the other values, so a store without them (or with one
    // that ends the reading) still gives the last folder.
    if (const auto lastDir = Reader(*key).Text("LastDir")) {
        settings.LastDir = *lastDir;
    }
    // The results window's place: all four or none.
    std::optional<std::uint32_t> bounds[4];
    const char* const names[] = {"WertungLeft", "WertungTop", "WertungWidth", "WertungHeight"};
    for (int i = 0; i < 4; ++i) {
        if (const auto value = key->ReadValue(QLatin1String(names[i]))) {
            bounds[i] = value->AsDword();
        }
    }
    if (bounds[0] && bounds[1] && bounds[2] && bounds[3]) {
        settings.WertungLeft = static_cast<std::int32_t>(*bounds[0]);
        settings.WertungTop = static_cast<std::int32_t>(*bounds[1]);
        settings.WertungWidth = static_cast<std::int32_t>(*bounds[2]);
        settings.WertungHeight = static_cast<std::int32_t>(*bounds[3]);
    }
    // The audience display's values, each on its own.
    const Reader r(*key);
    if (const auto screen = r.Text("AnzeigeBildschirm")) {
        settings.AnzeigeBildschirm = *screen;
    }
    if (const auto seconds = r.Number("AnzeigeSekunden");
        seconds && *seconds >= 1 && *seconds <= 300) {
        settings.AnzeigeSekunden = static_cast<std::int32_t>(*seconds);
    }
    if (const auto folder = r.Text("SeiteOrdner")) {
        settings.SeiteOrdner = *folder;
    }
    if (const auto told = r.Text(kToldName)) {
        settings.UnlesbareZeilen = *told;
    }
    key->Close();
}

void SaveSettings(platform::IRegistry& registry, const QString& keyPath, const TSettings& settings,
                  const ISettingsTarget& target) {
    const auto key = registry.OpenKey(keyPath, true);
    const QRect bounds = target.WindowBounds();
    QList<std::pair<QString, RegValue>> values = {
        {"Left", Number(bounds.x())},
        {"Top", Number(bounds.y())},
        {"Width", Number(bounds.width())},
        {"Height", Number(bounds.height())},
        {"Port", RegValue::Dword(settings.Port)},
        {"Alg", Number(settings.Alg)},
        {"Acc", Number(settings.Acc)},
        {"Sound1", RegValue::String(settings.Sound1)},
        {"Sound2", RegValue::String(settings.Sound2)},
        {"C0", RegValue::Dword(settings.C0)},
        {"C1", RegValue::Dword(settings.C1)},
        {"C2", RegValue::Dword(settings.C2)},
        {"C3", RegValue::Dword(settings.C3)},
        {"C4", RegValue::Dword(settings.C4)},
        {"Laps", Number(settings.Laps)},  // Laps before Length, unlike the reading
        {"Length", Number(settings.Length)},
        {"Speed", Number(settings.Speed)},
        {"WaitStart", RegValue::Dword(target.LockInterval())},
        {"LastDir", RegValue::String(settings.LastDir)},  // after the original eighteen
        {"WertungLeft", Number(settings.WertungLeft)},
        {"WertungTop", Number(settings.WertungTop)},
        {"WertungWidth", Number(settings.WertungWidth)},
        {"WertungHeight", Number(settings.WertungHeight)},
        {"AnzeigeBildschirm", RegValue::String(settings.AnzeigeBildschirm)},
        {"AnzeigeSekunden", Number(settings.AnzeigeSekunden)},
        {"SeiteOrdner", RegValue::String(settings.SeiteOrdner)},
    };
    // Only in a file that ever had unreadable lines.
    if (!settings.UnlesbareZeilen.isEmpty() || key->ReadValue(QLatin1String(kToldName))) {
        values.append({QLatin1String(kToldName), RegValue::String(settings.UnlesbareZeilen)});
    }
    // In this order; a failure ends the saving. The file store writes them
    // all in one go.
    key->WriteValues(values);
    key->Close();
}

QString UnreadableSettingsNotice(const platform::IRegistry& registry, QString* told) {
    const platform::RegistryReadIssues issues = registry.ReadIssues();
    if (!issues.failure.isEmpty()) {
        return QStringLiteral(
                   "Die Einstellungsdatei\n%1\nkann nicht gelesen werden:\n%2.\n\n"
                   "Das Programm arbeitet mit den Standardeinstellungen. Die Datei bleibt, wie "
                   "sie ist; beim Beenden können die Einstellungen nicht gespeichert werden.")
            .arg(QDir::toNativeSeparators(issues.filePath), issues.failure);
    }
    // Each line once: one that stays (not a value of this program) is not
    // told again at every start. Lines mended since drop out of the record.
    QList<int> lines = issues.lines;
    if (told) {
        const QStringList before = told->split(QLatin1Char(';'), Qt::SkipEmptyParts);
        QStringList now;
        lines.clear();
        for (qsizetype i = 0; i < issues.lines.size(); ++i) {
            const QString hash = LineHash(issues.texts.value(i));
            now << hash;
            if (!before.contains(hash)) {
                lines << issues.lines[i];
            }
        }
        now.removeDuplicates();
        *told = now.join(QLatin1Char(';'));
    }
    if (lines.isEmpty()) {
        return {};
    }
    // A file of nothing but garbage would list every line; the first ones
    // are enough to find the place.
    constexpr qsizetype kListed = 12;
    QStringList numbers;
    for (qsizetype i = 0; i < lines.size() && i < kListed; ++i) {
        numbers << QString::number(lines[i]);
    }
    QString where = (lines.size() == 1 ? QStringLiteral("Zeile ") : QStringLiteral("Zeilen ")) +
                    numbers.join(QStringLiteral(", "));
    if (lines.size() > kListed) {
        where += QStringLiteral(" und %1 weitere").arg(lines.size() - kListed);
    }
    // Only what will happen: the store keeps a dated copy before it first
    // changes the file, unless one beside it holds these lines already.
    const QString copy =
        issues.keptCopy.isEmpty()
            ? QStringLiteral(
                  "Bevor die Datei zum ersten Mal geändert wird, legt das Programm "
                  "eine Kopie mit Datum und Uhrzeit im Namen daneben ab.")
            : QStringLiteral("Eine Kopie der Datei mit diesen Zeilen liegt bereits daneben:\n%1")
                  .arg(QDir::toNativeSeparators(issues.keptCopy));
    return QStringLiteral(
               "Die Einstellungsdatei\n%1\nenthält Zeilen, die nicht gelesen werden können "
               "(%2).\n\n"
               "Steht in einer davon eine Einstellung dieses Programms, gilt für sie ihr "
               "Standardwert, und die Zeile wird beim nächsten Speichern der Einstellungen durch "
               "den gültigen Wert ersetzt. Alle anderen Zeilen bleiben unverändert in der Datei "
               "und werden nicht noch einmal gemeldet.\n\n%3")
        .arg(QDir::toNativeSeparators(issues.filePath), where, copy);
}
