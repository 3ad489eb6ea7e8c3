// Renders the main window, built with fake services, into a PNG file.
// Usage: window-shot OUT.png [run|settings]   (works on the offscreen platform)
//   run:      after a short demonstration run with two LAPs
//   settings: the settings dialog instead of the window
#include "app/fakeservices.h"
#include "app/formmain.h"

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

    FakeAppServices fakes;
    QTemporaryDir dir;
    const AppServices services = fakes.Services(dir.filePath(QStringLiteral("pistavo")));

    TFormMain form(services);
    form.show();
    QApplication::processEvents();
    const QString mode = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    if (mode == QStringLiteral("settings")) {
        TCfgDialog& dialog = form.SettingsDialog();
        dialog.Fill(form.Settings);  // as the settings command does
        dialog.FormShow(form.Settings.Alg);
        dialog.show();
        QApplication::processEvents();
        return dialog.grab().save(out) ? 0 : 1;
    }
    if (mode == QStringLiteral("run")) {
        form.Settings.Laps = 2;
        form.UpdateProtocolCommands();
        form.Run().PressIfEnabled(RunCommand::Start);
        for (int step = 1; step <= 3; ++step) {
            fakes.ticks.Advance(4321);
            form.Run().PressIfEnabled(step < 3 ? RunCommand::Lap : RunCommand::Stop);
        }
        QApplication::processEvents();
    }
    return form.grab().save(out) ? 0 : 1;
}
