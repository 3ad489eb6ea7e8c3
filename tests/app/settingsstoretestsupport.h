/*
 * The tests build an expected TSettings by applying the first n entries of kStored to
 * StartUpDefaults, and match FakeTarget's log against the kApplied entries whose index is below n.
 * ExpectSameSettings then compares only the eighteen original values, leaving the later ones to
 * each test.
 */
#pragma once

// What the settings store tests share: the key, the defaults a start-up
// begins with, a window that records what the store applies, and the
// values of all_values.reg in reading order.

#include "app/settingsstore.h"

#include <QRect>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <functional>
#include <tuple>
#include <utility>

namespace settingstest {

inline const QString kKey = QStringLiteral("\\Software\\pistavo");

// Only the eighteen original values are compared; LastDir and the later values are checked by each
// test on its own.
inline auto Fields(const TSettings& s) {
    return std::tuple(s.Port, s.Alg, s.Left, s.Top, s.Width, s.Height, s.Acc, s.Sound1, s.Sound2,
                      s.C0, s.C1, s.C2, s.C3, s.C4, s.Length, s.Laps, s.Speed, s.WaitStart);
}

inline void ExpectSameSettings(const TSettings& actual, const TSettings& expected) {
    // The failure message prints only some of the fields; Port is cast to int so that it prints as
    // a number rather than as a character.
    EXPECT_TRUE(Fields(actual) == Fields(expected))
        << "Port " << int(actual.Port) << "/" << int(expected.Port) << ", Alg " << actual.Alg << "/"
        << expected.Alg << ", Acc " << actual.Acc << "/" << expected.Acc << ", Sound1 "
        << actual.Sound1.toStdString() << "/" << expected.Sound1.toStdString() << ", C2 "
        << actual.C2 << "/" << expected.C2 << ", Length " << actual.Length << "/" << expected.Length
        << ", WaitStart " << actual.WaitStart << "/" << expected.WaitStart;
}

// The values a start-up holds before reading: a default TSettings with its sound paths filled in
// by SetDefaultSoundPaths.
inline TSettings StartUpDefaults() {
    TSettings s;
    SetDefaultSoundPaths(s);
    return s;
}

// Records what the store applies, in order.
class FakeTarget final : public ISettingsTarget {
  public:
    // The window setters only log; bounds keeps whatever the test set, so WindowBounds does not
    // reflect the values that were applied.
    void SetWindowLeft(std::int32_t v) override { log << QStringLiteral("Left %1").arg(v); }
    void SetWindowTop(std::int32_t v) override { log << QStringLiteral("Top %1").arg(v); }
    void SetWindowWidth(std::int32_t v) override { log << QStringLiteral("Width %1").arg(v); }
    void SetWindowHeight(std::int32_t v) override { log << QStringLiteral("Height %1").arg(v); }
    QRect WindowBounds() const override { return bounds; }
    // Unlike the window setters, this one also stores the value, so a later save writes the
    // interval that loading applied.
    void SetLockInterval(std::uint32_t ms) override {
        interval = ms;
        log << QStringLiteral("Interval %1").arg(ms);
    }
    std::uint32_t LockInterval() const override { return interval; }
    void SetComPort(std::uint8_t port) override { log << QStringLiteral("ComPort %1").arg(port); }

    QStringList log;
    // The bounds and interval a save reports when a test sets none of its own.
    QRect bounds{298, 374, 732, 549};
    std::uint32_t interval = 5000;
};

// ---- reading ----

// The values of all_values.reg, in reading order.
inline const std::function<void(TSettings&)> kStored[18] = {
    [](TSettings& s) { s.Port = 3; },
    [](TSettings& s) { s.Alg = 1; },
    [](TSettings& s) { s.Left = 10; },
    [](TSettings& s) { s.Top = 20; },
    [](TSettings& s) { s.Width = 800; },
    [](TSettings& s) { s.Height = 600; },
    [](TSettings& s) { s.Acc = 1; },
    [](TSettings& s) { s.Sound1 = "/snd/a.wav"; },
    [](TSettings& s) { s.Sound2 = "/snd/b.wav"; },
    [](TSettings& s) { s.C0 = 0x80; },
    [](TSettings& s) { s.C1 = 0x202020; },
    [](TSettings& s) { s.C2 = 0xFF; },
    [](TSettings& s) { s.C3 = 0xFF0000; },
    [](TSettings& s) { s.C4 = 0xFF00; },
    [](TSettings& s) { s.Length = 400; },
    [](TSettings& s) { s.Laps = 3; },
    [](TSettings& s) { s.Speed = 0; },
    [](TSettings& s) { s.WaitStart = 2500; },
};

// What the window gets, by index of the value in reading order.
inline const std::pair<int, const char*> kApplied[] = {
    {0, "ComPort 3"}, {2, "Left 10"},    {3, "Top 20"},
    {4, "Width 800"}, {5, "Height 600"}, {17, "Interval 2500"},
};

}  // namespace settingstest
