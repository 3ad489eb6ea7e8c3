// The settings file at scale: start-up reading and shut-down writing of the
// program's settings with many values in its key, and with a large file of
// other programs' keys beside it.
//
//   settings_bench [values, default 40000] [megabytes, default 100]
#include "app/settingsstore.h"
#include "benchtable.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdlib>
#include <string>

namespace {

const QString kKey = QStringLiteral("\\Software\\pistavo");

class Target final : public ISettingsTarget {
  public:
    void SetWindowLeft(std::int32_t) override {}
    void SetWindowTop(std::int32_t) override {}
    void SetWindowWidth(std::int32_t) override {}
    void SetWindowHeight(std::int32_t) override {}
    QRect WindowBounds() const override { return {1, 2, 700, 500}; }
    void SetLockInterval(std::uint32_t) override {}
    std::uint32_t LockInterval() const override { return 1000; }
    void SetComPort(std::uint8_t) override {}
};

void Write(const QString& path, const QByteArray& bytes) {
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(bytes) != bytes.size()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
        std::exit(1);
    }
}

// The program's key with extra values after its own, then other keys up to
// the size asked for.
QByteArray SettingsFile(int values, qint64 bytes) {
    QByteArray text =
        "Windows Registry Editor Version 5.00\r\n\r\n"
        "[HKEY_CURRENT_USER\\Software\\pistavo]\r\n\"Port\"=dword:00000000\r\n";
    for (int i = 0; i < values; ++i) {
        text +=
            "\"Extra" + QByteArray::number(i) + "\"=dword:" + QByteArray::number(i, 16) + "\r\n";
    }
    for (int k = 0; text.size() < bytes; ++k) {
        text += "\r\n[HKEY_CURRENT_USER\\Software\\other\\k" + QByteArray::number(k) + "]\r\n";
        for (int i = 0; i < 100 && text.size() < bytes; ++i) {
            text +=
                "\"Blob" + QByteArray::number(i) +
                "\"=hex:00,01,02,03,04,05,06,07,08,09,0a,0b,0c,0d,0e,0f,10,11,12,13,14,15,\\\r\n"
                "  16,17,18,19,1a,1b,1c,1d,1e,1f\r\n";
        }
    }
    return text;
}

void Measure(const std::string& label, int values, qint64 bytes) {
    QTemporaryDir dir;
    const QString file = dir.filePath("HKEY_CURRENT_USER.reg");
    Write(file, SettingsFile(values, bytes));
    platform::FileRegistry registry(file);
    Target target;
    TSettings settings;
    QElapsedTimer timer;
    timer.start();
    LoadSettings(registry, kKey, settings, target);
    const double readMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    settings.Laps = 7;  // a change, so that closing writes the file
    timer.restart();
    SaveSettings(registry, kKey, settings, target);
    const double closeMs = static_cast<double>(timer.nsecsElapsed()) / 1e6;
    bench::Row("settings file", label + ": start-up reading",
               bench::Fixed(readMs / 1000, 2) + " s");
    bench::Row("settings file", label + ": shut-down writing",
               bench::Fixed(closeMs / 1000, 2) + " s");
}

}  // namespace

int main(int argc, char** argv) {
    const int values = argc > 1 ? std::atoi(argv[1]) : 40000;
    const int megabytes = argc > 2 ? std::atoi(argv[2]) : 100;
    Measure(std::to_string(values) + " values in the program's key", values, 0);
    Measure(std::to_string(megabytes) + " MB file", 0, qint64(megabytes) * 1024 * 1024);
    return 0;
}
