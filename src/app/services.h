#pragma once

#include "platform/base/localclock.h"

#include <QString>

namespace platform {
class ITickSource;
class ILocalClock;
class IModalRunner;
class IShell;
class IClipboard;
class IHelpViewer;
class IAutomation;
class IRegistry;
class ISerialApi;
class ISoundPlayer;
class ISpeaker;
}  // namespace platform
namespace webserver {
class WebServer;
}

// Every operating-system service the main window uses, created once at the
// composition root (main.cpp) or by a test with fakes. Not owned here.
struct AppServices {
    platform::ITickSource* ticks = nullptr;
    platform::ILocalClock* clock = nullptr;
    platform::RegionalFormats regional;
    platform::IModalRunner* modal = nullptr;
    platform::IShell* shell = nullptr;
    platform::IClipboard* clipboard = nullptr;
    platform::IHelpViewer* help = nullptr;
    platform::IAutomation* automation = nullptr;  // office exports
    platform::IRegistry* registry = nullptr;      // per-user settings store
    platform::ISerialApi* serial = nullptr;       // light-barrier port
    webserver::WebServer* web = nullptr;          // results for phones; none: no such block
    // Sound and voice at the track; none: silent.
    platform::ISoundPlayer* sound = nullptr;
    platform::ISpeaker* speaker = nullptr;
    // Folder of the crash-safe protocol journals; empty: no journal.
    QString stateFolder;
    // Full path of the program file: its name gives the application title,
    // the settings key, the help file and the template document.
    QString programPath;
    // The user's documents folder: the file dialogs first open there, and
    // the protocol page goes there until a protocol has been saved elsewhere.
    QString documentsFolder;
    // The user's own data folder of the program ($XDG_DATA_HOME/pistavo): a
    // Word template there comes before the one the program ships with.
    // Empty: none.
    QString userDataFolder;
};
