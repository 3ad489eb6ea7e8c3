#include "settings.h"

#include "platform/base/systempaths.h"

#include <algorithm>

void SetDefaultSoundPaths(TSettings& settings) {
    settings.Sound1 = platform::WindowsDirectoryPath(QStringLiteral("\\media\\chord.wav"));
    settings.Sound2 = platform::WindowsDirectoryPath(QStringLiteral("\\media\\ding.wav"));
}

std::int32_t EffectiveLaps(const TSettings& settings) {
    return std::max<std::int32_t>(settings.Laps, 0);
}

std::int32_t EffectiveLength(const TSettings& settings) {
    return std::max<std::int32_t>(settings.Length, 0);
}
