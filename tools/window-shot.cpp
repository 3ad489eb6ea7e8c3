// Renders the main window, built with fake services, into a PNG file.
// Usage: window-shot OUT.png [run|settings]   (works on the offscreen platform)
//   run:      after a short demonstration run with two LAPs
//   settings: the settings dialog instead of the window
#include "app/formmain.h"
#include "platform/clipboard.h"
#include "platform/fakeserial.h"
#include "platform/help.h"
#include "platform/modal.h"
#include "platform/recordingautomation.h"
#include "platform/registry.h"
#include "platform/shell.h"
#include "platform/tickcount.h"

#include <QApplication>
#include <QStyleFactory>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");

    platform::FakeTickSource ticks(1000);
    platform::FakeLocalClock clock;
    platform::FakeModalRunner modal;
    platform::FakeShell shell;
    platform::FakeClipboard clipboard;
    platform::FakeHelpViewer help;
    platform::RecordingAutomation automation;
    platform::FakeRegistry registry;
    platform::FakeSerialApi serial;
    QTemporaryDir dir;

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
    services.programPath = dir.filePath(QStringLiteral("pistavo"));

    TFormMain form(services);
    form.show();
    QApplication::processEvents();
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QStringLiteral("settings")) {
        form.CfgDialog->show();
        QApplication::processEvents();
        return form.CfgDialog->grab().save(out) ? 0 : 1;
    }
    if (mode == QStringLiteral("run")) {
        form.Settings.Laps = 2;
        form.UpdateProtocolCommands();
        form.Run().PressIfEnabled(RunCommand::Start);
        for (int step = 1; step <= 3; ++step) {
            ticks.Advance(4321);
            form.Run().PressIfEnabled(step < 3 ? RunCommand::Lap : RunCommand::Stop);
        }
        QApplication::processEvents();
    }
    return form.grab().save(out) ? 0 : 1;
}
