#pragma once

#include <QString>

#include <functional>

// Which file plays at START and at STOP.
namespace announce {

// The file to play for a stored path. A path written for Windows
// ("C:\Windows\media\chord.wav") or the former stand-in below /usr/share/media
// names no file here: when it does not exist, fallback plays instead. Every
// other path plays as stored, also a missing one, so the user hears nothing
// and is told why rather than hearing a sound he did not choose.
QString PlayableSound(const QString& stored, const QString& fallback,
                      const std::function<bool(const QString&)>& exists);

}  // namespace announce
