#pragma once

#include "platform/settings/registry.h"
#include "timing/settings.h"

#include <QRect>
#include <QString>

#include <cstdint>

// What the settings store applies to the main window when it reads the
// settings and takes from it when it writes them.
class ISettingsTarget {
  public:
    virtual ~ISettingsTarget() = default;
    // Window bounds, applied one by one as they are read; width and height
    // are the outer size.
    virtual void SetWindowLeft(std::int32_t left) = 0;
    virtual void SetWindowTop(std::int32_t top) = 0;
    virtual void SetWindowWidth(std::int32_t width) = 0;
    virtual void SetWindowHeight(std::int32_t height) = 0;
    // Current position and outer size of the window.
    virtual QRect WindowBounds() const = 0;
    // Interval of the lock timer TimerGesperrt, in milliseconds.
    virtual void SetLockInterval(std::uint32_t ms) = 0;
    virtual std::uint32_t LockInterval() const = 0;
    // The serial port component's Port, which always mirrors Settings.Port.
    virtual void SetComPort(std::uint8_t port) = 0;
};

// Reads the settings key (keyPath below HKEY_CURRENT_USER, e.g.
// "\Software\pistavo") into settings, applying each value as it is read.
// A missing key reads nothing; the first missing or wrongly typed number (or
// a text of a wrong type) ends the reading silently, and every value after it
// keeps what it had. A value whose line in the file does not read keeps what
// it had, and the reading goes on. LastDir and the results window's bounds
// (WertungLeft, WertungTop, WertungWidth, WertungHeight), stored after them,
// are read in any case, and so are the audience display's screen
// (AnzeigeBildschirm) and seconds (AnzeigeSekunden, 1..300) and the results
// page's folder (SeiteOrdner), stored after those, and the record of
// unreadable lines told (UnlesbareZeilen), stored last and only once needed.
void LoadSettings(platform::IRegistry& registry, const QString& keyPath, TSettings& settings,
                  ISettingsTarget& target);

// The notice for the user when the settings file held lines that could not
// be read (with the file's path and the line numbers), or could not be read
// at all (with the reason), in German; empty when every line read. Shown
// once, after the start-up sequence. With told (the settings' record of
// lines told before, UnlesbareZeilen), only lines not told before are
// named, and told becomes the record of the lines there are now.
QString UnreadableSettingsNotice(const platform::IRegistry& registry, QString* told = nullptr);

// Writes all eighteen values and then LastDir, the results window's
// bounds and the audience display's values, creating the key when needed; the window bounds
// and the lock time come from target. Throws platform::ERegistryError when
// the key cannot be created or a value cannot be written; the values after
// that one are not written.
void SaveSettings(platform::IRegistry& registry, const QString& keyPath, const TSettings& settings,
                  const ISettingsTarget& target);
