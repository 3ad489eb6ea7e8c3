// Composition root: the real platform services, handed to the main window.
#include "app/appsetup.h"
#include "app/formmain.h"
#include "app/programpaths.h"
#include "app/termsignal.h"
#include "app/windowsystem.h"
#include "platform/base/localclock.h"
#include "platform/base/tickcount.h"
#include "platform/desktop/clipboard.h"
#include "platform/desktop/help.h"
#include "platform/desktop/modal.h"
#include "platform/desktop/shell.h"
#include "platform/office/unoautomation.h"
#include "platform/serial/linuxserial.h"
#include "platform/serial/portmap.h"
#include "platform/settings/registry.h"
#include "protocol/protocoljournal.h"

#include <QApplication>
#include <QStandardPaths>

#include <csignal>

int main(int argc, char** argv) {
    PrepareWindowSystem();
    QApplication app(argc, argv);
    // A file size limit must make a write fail (and be reported), not end
    // the program with the protocol in it.
    std::signal(SIGXFSZ, SIG_IGN);
    QApplication::setStyle(CreateProgramStyle());
    // Qt's own dialogs in German, the program's icon; before the first window.
    const ApplicationSetup setup(app);

    platform::SystemTickSource ticks;
    platform::SystemLocalClock clock;
    platform::ModalRunner modal;
    platform::DesktopShell shell;
    platform::SystemClipboard clipboard;
    platform::HelpViewer help(modal, nullptr);
    platform::UnoAutomation automation;
    const QString programPath = QCoreApplication::applicationFilePath();
    platform::FileRegistry registry(platform::DefaultRegistryFilePath());
    // COMn: an override in the settings key's "Ports" sub-key, then one from
    // the environment (PISTAVO_COMn), else the system's own numbering.
    const QString keyPath = ProgramPathsFor(programPath).settingsKeyPath;
    platform::PortMap portMap(platform::ChainPortOverrides(
        [&registry, keyPath](int n) { return platform::ReadPortOverride(registry, keyPath, n); },
        platform::EnvironmentPortOverrides()));
    platform::LinuxSerialApi serial(portMap, ticks);

    AppServices services;
    services.ticks = &ticks;
    services.clock = &clock;
    services.regional = platform::SystemRegionalFormats();
    services.modal = &modal;
    services.shell = &shell;
    services.clipboard = &clipboard;
    services.help = &help;
    services.automation = &automation;
    services.registry = &registry;
    services.serial = &serial;
    services.programPath = programPath;
    services.documentsFolder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    services.userDataFolder =
        QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation) +
        QStringLiteral("/pistavo");
    services.stateFolder = DefaultJournalFolder();

    TFormMain form(services);
    // Logout and shutdown end the program like its own close.
    const TerminationSignal termination([&form] { form.Terminate(); });
    form.show();
    const int result = app.exec();
    form.FormDestroy();
    return result;
}
