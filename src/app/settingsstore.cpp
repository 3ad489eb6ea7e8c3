#include "settingsstore.h"

#include <QDir>

#include <optional>

using platform::IRegistryKey;
using platform::RegValue;

namespace {

class Reader {
  public:
    explicit Reader(const IRegistryKey& key) : key_(key) {}

    // Only an existing REG_DWORD reads.
    std::optional<std::uint32_t> Number(const char* name) const {
        const auto value = key_.ReadValue(QLatin1String(name));
        return value ? value->AsDword() : std::nullopt;
    }

    // A missing text reads as empty; a value of another type does not read.
    std::optional<QString> Text(const char* name) const {
        const auto value = key_.ReadValue(QLatin1String(name));
        return value ? value->AsString() : QString();
    }

  private:
    const IRegistryKey& key_;
};

// Reads everything up to the first value that does not read.
void ReadValues(const Reader& r, TSettings& s, ISettingsTarget& target) {
    const auto port = r.Number("Port");
    if (!port) {
        return;
    }
    s.Port = static_cast<std::uint8_t>(*port);  // only the low byte counts
    target.SetComPort(s.Port);

    const auto alg = r.Number("Alg");
    if (!alg) {
        return;
    }
    s.Alg = static_cast<std::int32_t>(*alg);

    const auto left = r.Number("Left");
    if (!left) {
        return;
    }
    s.Left = static_cast<std::int32_t>(*left);
    target.SetWindowLeft(s.Left);

    const auto top = r.Number("Top");
    if (!top) {
        return;
    }
    s.Top = static_cast<std::int32_t>(*top);
    target.SetWindowTop(s.Top);

    const auto width = r.Number("Width");
    if (!width) {
        return;
    }
    s.Width = static_cast<std::int32_t>(*width);
    target.SetWindowWidth(s.Width);

    const auto height = r.Number("Height");
    if (!height) {
        return;
    }
    s.Height = static_cast<std::int32_t>(*height);
    target.SetWindowHeight(s.Height);

    const auto acc = r.Number("Acc");
    if (!acc) {
        return;
    }
    s.Acc = static_cast<std::int32_t>(*acc);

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
        const auto color = r.Number(name);
        if (!color) {
            return;
        }
        *field = *color;
    }

    for (auto [name, field] : {std::pair{"Length", &s.Length}, std::pair{"Laps", &s.Laps},
                               std::pair{"Speed", &s.Speed}}) {
        const auto value = r.Number(name);
        if (!value) {
            return;
        }
        *field = static_cast<std::int32_t>(*value);
    }

    const auto wait = r.Number("WaitStart");
    if (!wait) {
        return;
    }
    s.WaitStart = *wait;
    target.SetLockInterval(s.WaitStart);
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
    const Reader r(*key);
    const auto left = r.Number("WertungLeft");
    const auto top = r.Number("WertungTop");
    const auto width = r.Number("WertungWidth");
    const auto height = r.Number("WertungHeight");
    if (left && top && width && height) {
        settings.WertungLeft = static_cast<std::int32_t>(*left);
        settings.WertungTop = static_cast<std::int32_t>(*top);
        settings.WertungWidth = static_cast<std::int32_t>(*width);
        settings.WertungHeight = static_cast<std::int32_t>(*height);
    }
    // The spectator display's values, each on its own.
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
    key->Close();
}

void SaveSettings(platform::IRegistry& registry, const QString& keyPath, const TSettings& settings,
                  const ISettingsTarget& target) {
    const auto key = registry.OpenKey(keyPath, true);
    const QRect bounds = target.WindowBounds();
    const std::pair<const char*, RegValue> values[] = {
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
    for (const auto& [name, value] : values) {
        key->WriteValue(QLatin1String(name), value);  // a failure ends the saving
    }
    key->Close();
}

QString UnreadableSettingsNotice(const platform::IRegistry& registry) {
    const platform::RegistryReadIssues issues = registry.ReadIssues();
    if (issues.lines.isEmpty()) {
        return {};
    }
    // A file of nothing but garbage would list every line; the first ones
    // are enough to find the place.
    constexpr qsizetype kListed = 12;
    QStringList numbers;
    for (qsizetype i = 0; i < issues.lines.size() && i < kListed; ++i) {
        numbers << QString::number(issues.lines[i]);
    }
    QString where =
        (issues.lines.size() == 1 ? QStringLiteral("Zeile ") : QStringLiteral("Zeilen ")) +
        numbers.join(QStringLiteral(", "));
    if (issues.lines.size() > kListed) {
        where += QStringLiteral(" und %1 weitere").arg(issues.lines.size() - kListed);
    }
    return QStringLiteral(
               "Die Einstellungsdatei\n%1\nenthält Zeilen, die nicht gelesen werden können "
               "(%2).\n\n"
               "Diese Zeilen bleiben unverändert in der Datei. Steht in einer davon eine "
               "Einstellung dieses Programms, gelten sie und die Einstellungen nach ihr mit "
               "ihren Standardwerten.\n\n"
               "Bevor die Einstellungen beim Beenden gespeichert werden, wird eine Kopie der "
               "Datei mit Datum und Uhrzeit im Namen daneben abgelegt.")
        .arg(QDir::toNativeSeparators(issues.filePath), where);
}
