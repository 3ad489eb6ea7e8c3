// Renders the main window, built with fake services, into a PNG file.
// Usage: window-shot OUT.png [run|settings]   (works on the offscreen platform)
//   run:      after a short demonstration run with two LAPs
//   settings: the settings dialog instead of the window
//   results:  the results window after the worked example of the README
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/resultswiring.h"
#include "results/window/resultswindow.h"

#include <QApplication>
#include <QSpinBox>
#include <QStyleFactory>
#include <QTemporaryDir>

int main(int argc, char** argv) {
    // Offscreen is used only when no platform is set, so the tool also runs on a real display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    // Fusion makes the picture independent of the desktop's own style.
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const QString out = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral("window.png");

    FakeAppServices fakes;
    // The fake services write under this directory, which is removed when dir is destroyed.
    QTemporaryDir dir;
    const AppServices services = fakes.Services(dir.filePath(QStringLiteral("pistavo")));

    TFormMain form(services);
    form.show();
    // Lets layout and the first paint happen before anything is grabbed.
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
    if (mode == QStringLiteral("results")) {
        // With Laps at 0, each Start then Stop makes one run.
        form.Settings.Laps = 0;
        form.UpdateProtocolCommands();
        results::EventStore& events = form.Results().Events();
        events.SetParticipants({{1, {QStringLiteral("Anna"), QStringLiteral("A"), {}, {}}},
                                {2, {QStringLiteral("Ben"), QStringLiteral("A"), {}, {}}},
                                {3, {QStringLiteral("Cleo"), QStringLiteral("B"), {}, {}}}});
        const int times[] = {30000, 31000, 29000, 28500, 30500, 33000};
        // Start numbers cycle 1,2,3,1,2,3, so each participant gets two runs. Anna's are 30000 and
        // 28500 ticks.
        for (int i = 0; i < 6; ++i) {
            form.Participant->seStartN()->setValue(i % 3 + 1);
            form.Run().PressIfEnabled(RunCommand::Start);
            fakes.ticks.Advance(static_cast<std::uint32_t>(times[i]));
            form.Run().PressIfEnabled(RunCommand::Stop);
            form.Run().PressIfEnabled(RunCommand::Reset);
        }
        results::ResultsWindow& window = form.Results().Window();
        // Recomputing first fills Results(), so the run keys read below exist.
        window.Recompute();
        results::EventSettings settings = events.Data().settings;
        settings.rule = results::ScoringRule::SumOfN;
        events.SetSettings(settings);
        window.Recompute();
        // Two stored entries are then changed: the first participant's first run and the second
        // participant's second run.
        const auto& runs = window.Results().participants;
        events.SetRunEntry(runs[0].runs[0].key, {1, 0, results::RunStatus::Auto});
        events.SetRunEntry(runs[1].runs[1].key, {0, 0, results::RunStatus::NotFinished});
        form.Results().Open();
        window.resize(1100, 520);
        // Events and a fresh Recompute after the resize let the table fit its final size before
        // the grab.
        QApplication::processEvents();
        window.Recompute();
        QApplication::processEvents();
        return window.grab().save(out) ? 0 : 1;
    }
    if (mode == QStringLiteral("run")) {
        // Two laps: two Lap presses and then Stop, each 4321 ticks after the last, 12963 ticks in
        // all.
        form.Settings.Laps = 2;
        form.UpdateProtocolCommands();
        form.Run().PressIfEnabled(RunCommand::Start);
        for (int step = 1; step <= 3; ++step) {
            fakes.ticks.Advance(4321);
            form.Run().PressIfEnabled(step < 3 ? RunCommand::Lap : RunCommand::Stop);
        }
        QApplication::processEvents();
    }
    // Any mode other than settings or results, including none, saves the main window.
    return form.grab().save(out) ? 0 : 1;
}
