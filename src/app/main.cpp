// Composition root: the real platform services, handed to the main window.
#include "app/formmain.h"
#include "platform/clipboard.h"
#include "platform/help.h"
#include "platform/localclock.h"
#include "platform/modal.h"
#include "platform/shell.h"
#include "platform/tickcount.h"
#include "platform/unoautomation.h"

#include <QApplication>
#include <QStyleFactory>

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    // Fusion honours the palette, so the run buttons show their face colours.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));

    platform::SystemTickSource ticks;
    platform::SystemLocalClock clock;
    platform::ModalRunner modal;
    platform::DesktopShell shell;
    platform::SystemClipboard clipboard;
    platform::HelpViewer help(modal, nullptr);
    platform::UnoAutomation automation;

    AppServices services;
    services.ticks = &ticks;
    services.clock = &clock;
    services.regional = platform::SystemRegionalFormats();
    services.modal = &modal;
    services.shell = &shell;
    services.clipboard = &clipboard;
    services.help = &help;
    services.automation = &automation;
    services.programPath = QCoreApplication::applicationFilePath();

    TFormMain form(services);
    form.show();
    const int result = app.exec();
    form.FormDestroy();
    return result;
}
