#pragma once

#include <QString>

#include <cstdint>

// A Windows colour value: red in the low byte, then green, then blue.
using TColor = std::uint32_t;

// The persistent settings, one field per stored value and named after it.
// Defaults are those of a first start without stored settings.
struct TSettings {
    std::uint8_t Port = 0;  // n = COMn, 0 = no port; only the low byte is kept
    std::int32_t Alg = 0;   // 0 "Ein": CTS or DSR on triggers; 1 "Aus": both off; else never
    std::int32_t Left = 298;
    std::int32_t Top = 374;
    std::int32_t Width = 732;
    std::int32_t Height = 549;
    std::int32_t Acc = 2;  // decimals of protocol times; above 2 acts as 2
    QString Sound1;        // stored only; default set at start-up
    QString Sound2;
    TColor C0 = 0x000000;            // display background and unlit segments
    TColor C1 = 0x404040;            // leading-zero digits
    TColor C2 = 0x00FFFF;            // time digits
    TColor C3 = 0x00FF00;            // speed digits
    TColor C4 = 0x0000FF;            // stored only
    std::int32_t Length = 100;       // metres of the whole run
    std::int32_t Laps = 5;           // LAP points; Laps + 1 equal sections
    std::int32_t Speed = 1;          // 1 = speed panel shown
    std::uint32_t WaitStart = 5000;  // lock time in ms, 0 = none
    QString LastDir;                 // folder the file dialogs last used; empty = none yet
    // Outer bounds of the results window "Wertung"; a width of 0 = never placed.
    std::int32_t WertungLeft = 0;
    std::int32_t WertungTop = 0;
    std::int32_t WertungWidth = 0;
    std::int32_t WertungHeight = 0;
    // The audience display "Anzeige": the screen it opens on (by the
    // system's name, empty = another screen than the main window's) and the
    // seconds a finished run stays up; the results page's folder.
    QString AnzeigeBildschirm;
    std::int32_t AnzeigeSekunden = 15;
    QString SeiteOrdner;
    // Unreadable lines of the settings file the user was told of, as short
    // hashes of their text separated by ";", so that each is told once.
    QString UnlesbareZeilen;
};

// The sound paths' defaults below the Windows directory stand-in.
void SetDefaultSoundPaths(TSettings& settings);

// Values that only a hand-edited store can hold are read as the nearest
// value the run arithmetic is defined for: fewer than 0 LAPs act as 0 and a
// negative length as 0, so nothing divides by zero or turns negative.
std::int32_t EffectiveLaps(const TSettings& settings);
std::int32_t EffectiveLength(const TSettings& settings);
