#pragma once

#include "app/services.h"
#include "platform/audio/fakeaudio.h"
#include "platform/base/localclock.h"
#include "platform/base/tickcount.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/help.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "platform/office/recordingautomation.h"
#include "platform/serial/fakeserial.h"
#include "platform/settings/registry.h"

#include <QFileInfo>

// Every service of the main window as a fake, for tests and tools that run
// the real window without touching the machine.
struct FakeAppServices {
    platform::FakeTickSource ticks{1000};
    platform::FakeLocalClock clock;
    platform::FakeModalRunner modal;
    platform::FakeShell shell;
    platform::FakeClipboard clipboard;
    platform::FakeHelpViewer help;
    platform::RecordingAutomation automation;
    platform::FakeRegistry registry;
    platform::FakeSerialApi serial;
    platform::FakeSoundPlayer sound;
    platform::FakeSpeaker speaker;

    // The services with programPath as the program file.
    AppServices Services(const QString& programPath) {
        AppServices services;
        services.ticks = &ticks;
        services.clock = &clock;
        services.modal = &modal;
        services.shell = &shell;
        services.clipboard = &clipboard;
        services.help = &help;
        services.automation = &automation;
        services.registry = &registry;
        services.serial = &serial;
        services.sound = &sound;
        services.speaker = &speaker;
        services.programPath = programPath;
        // Nothing lands in the real documents folder: the program's folder stands in.
        services.documentsFolder = QFileInfo(programPath).absolutePath();
        return services;
    }
};
