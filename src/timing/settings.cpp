#include "settings.h"

#include <algorithm>

void SetDefaultSoundPaths(TSettings& settings) {
    // Paths written for Windows (or the former stand-in below /usr/share/media)
    // still read and are kept; the player falls back to these when they name
    // no file here.
    settings.Sound1 = QStringLiteral("/usr/share/sounds/freedesktop/stereo/bell.oga");
    settings.Sound2 = QStringLiteral("/usr/share/sounds/freedesktop/stereo/complete.oga");
}

std::int32_t EffectiveLaps(const TSettings& settings) {
    return std::max<std::int32_t>(settings.Laps, 0);
}

std::int32_t EffectiveLength(const TSettings& settings) {
    return std::max<std::int32_t>(settings.Length, 0);
}
