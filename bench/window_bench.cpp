// The real main window with fake services (real tick count) in whatever
// window system QT_QPA_PLATFORM names; run under Xvfb with "xcb" to see the
// costs a real X server adds. Prints, for the idle window and for a run that
// is timing, the process's CPU time, its wake-ups, its write calls and the
// digits' repaints per second; then the same run with the spectator display
// "Anzeige" full-screen beside it, whose clock must cost less than the main
// window's; then the resident memory with no rows and with a protocol of
// 100,000 rows loaded.
//
//   window_bench [seconds per phase, default 20] [clock: skip the memory figures]
//   PISTAVO_XSERVER_PID: the X server's pid, to add its CPU time.
#include "app/fakeservices.h"
#include "app/formmain.h"
#include "app/spectatorwiring.h"
#include "app/windowsystem.h"
#include "benchtable.h"
#include "platform/base/tickcount.h"

#include <QApplication>
#include <QEventLoop>
#include <QScreen>
#include <QStyleFactory>
#include <QTemporaryDir>
#include <QTimer>

#include <memory>

namespace {

void Wait(int ms) {
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

int DigitPaints(TFormMain& form) {
    int paints = 0;
    for (DisplayPanel panel : {DisplayPanel::Time, DisplayPanel::Speed}) {
        for (int i = 0; i < 5; ++i) {
            paints += form.PanelTimerOwner->Digit(panel, i).PaintCount();
        }
    }
    return paints;
}

struct Phase {
    double cpuPercent = 0;
    double serverPercent = 0;
    double wakeUpsPerSecond = 0;
    double writesPerSecond = 0;
    double repaintsPerSecond = 0;
    double ticksPerSecond = 0;
};

Phase Measure(TFormMain& form, int seconds, long serverPid, const int& ticks) {
    const int ticks0 = ticks;
    const int paints0 = DigitPaints(form);
    const double server0 = bench::ProcessCpuSeconds(serverPid);
    const auto before = bench::ProcessUsage::Now();
    QElapsedTimer wall;
    wall.start();
    Wait(seconds * 1000);
    const auto after = bench::ProcessUsage::Now();
    const double s = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    Phase p;
    p.cpuPercent = 100.0 * (after.cpuSeconds - before.cpuSeconds) / s;
    p.serverPercent = 100.0 * (bench::ProcessCpuSeconds(serverPid) - server0) / s;
    p.wakeUpsPerSecond =
        static_cast<double>(after.voluntarySwitches - before.voluntarySwitches) / s;
    p.writesPerSecond = static_cast<double>(after.writeCalls - before.writeCalls) / s;
    p.repaintsPerSecond = (DigitPaints(form) - paints0) / s;
    p.ticksPerSecond = (ticks - ticks0) / s;
    return p;
}

// 100,000 rows in runs of five: participant, start, lap, stop, separator.
QByteArray ProtocolFile(int rows) {
    QByteArray out = "\xA0\tZeit\tKm/h\t\r\n";
    for (int i = 0; i < rows; ++i) {
        switch (i % 5) {
            case 0:
                out += " Nr.:\t" + QByteArray::number(i / 5) + "\tTeilnehmer " +
                       QByteArray::number(i / 5) + "\t\r\n";
                break;
            case 1:
                out += "Start:\t9:05.07\t \t\r\n";
                break;
            case 2:
                out += "50\t003,10\t58,1\t\r\n";
                break;
            case 3:
                out += "Stopp:\t006,20\t058,06\t\r\n";
                break;
            default:
                out += "-\t \t \t\r\n";
        }
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    // As the program starts; BENCH_MITSHM=1 measures with shared memory.
    if (!qEnvironmentVariableIsSet("BENCH_MITSHM")) {
        PrepareWindowSystem();
    }
    QApplication app(argc, argv);
    QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    const int seconds = argc > 1 ? std::max(1, std::atoi(argv[1])) : 20;
    const long serverPid = qEnvironmentVariableIntValue("PISTAVO_XSERVER_PID");
    const std::string platform = QGuiApplication::platformName().toStdString();

    QTemporaryDir dir;
    FakeAppServices fakes;
    platform::SystemTickSource realTicks;
    AppServices services = fakes.Services(dir.filePath(QStringLiteral("pistavo")));
    services.ticks = &realTicks;  // the clock must really run
    auto form = std::make_unique<TFormMain>(services);
    int ticks = 0;
    QObject::connect(form->Clock, &QTimer::timeout, [&ticks] { ++ticks; });
    form->show();
    Wait(1500);
    const double idleMiB = bench::ResidentMiB();

    const Phase idle = Measure(*form, seconds, serverPid, ticks);
    // The floor of any 10 ms display: a timer of the same kind that does nothing.
    Phase emptyTimer;
    {
        QTimer timer;
        timer.setInterval(10);
        timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer, &QTimer::timeout, [] {});
        timer.start();
        emptyTimer = Measure(*form, seconds, serverPid, ticks);
    }
    form->mStartClick();
    Wait(500);
    const Phase running = Measure(*form, seconds, serverPid, ticks);
    form->mStopClick();

    // The same run with the spectator display full-screen on this screen.
    fakes.modal.PushResult(QDialog::Accepted);  // "Reset ?" when STOP was not yet due
    form->bRESETClick();
    form->Settings.Laps = 0;
    SpectatorWiring& spectator = form->Spectator();
    spectator.Open();
    // The whole screen, also where no window manager makes it full-screen.
    spectator::SpectatorWindow& display = *spectator.Display().Window();
    display.setGeometry(display.screen()->geometry());
    spectator.Display().ToggleFullScreen();
    Wait(1500);
    form->mStartClick();
    Wait(500);
    const spectator::ClockText& clockText = *spectator.Display().Window()->Clock;
    const int clockPaints0 = clockText.PaintCount();
    const Phase withDisplay = Measure(*form, seconds, serverPid, ticks);
    const double clockPaints =
        (clockText.PaintCount() - clockPaints0) / static_cast<double>(seconds);
    form->mStopClick();

    const std::string b = "display clock (" + platform + ", " + std::to_string(seconds) + " s)";
    bench::Row(b, "program CPU, run timing", bench::Fixed(running.cpuPercent, 2) + " % of a core",
               "idle window " + bench::Fixed(idle.cpuPercent, 2) + " %",
               bench::Ratio(running.cpuPercent, idle.cpuPercent), "< 1 %");
    if (serverPid > 0) {
        bench::Row(b, "X server CPU, run timing",
                   bench::Fixed(running.serverPercent, 2) + " % of a core",
                   "idle window " + bench::Fixed(idle.serverPercent, 2) + " %",
                   bench::Ratio(running.serverPercent, idle.serverPercent));
    }
    bench::Row(b, "program CPU, empty 10 ms timer",
               bench::Fixed(emptyTimer.cpuPercent, 2) + " % of a core", "", "", "floor");
    const double perTick = running.ticksPerSecond > 0 ? 1.0 / running.ticksPerSecond : 0;
    bench::Row(b, "CPU per clock tick", bench::Fixed(running.cpuPercent * perTick * 1e4, 0) + " us",
               bench::Fixed(running.ticksPerSecond, 1) + " ticks/s");
    bench::Row(b, "digit repaints per second", bench::Fixed(running.repaintsPerSecond, 1),
               "idle " + bench::Fixed(idle.repaintsPerSecond, 1));
    // Each clock's cost above the floor of an empty 10 ms timer: the main
    // window's digits alone, then what the display's clock adds to them.
    const double mainClock = running.cpuPercent - emptyTimer.cpuPercent;
    const double displayClock = withDisplay.cpuPercent - running.cpuPercent;
    const double perTickUs = perTick * 1e4;
    bench::Row(b,
               "spectator display clock, CPU per tick (full screen " +
                   std::to_string(clockText.window()->width()) + "x" +
                   std::to_string(clockText.window()->height()) + ")",
               bench::Fixed(displayClock * perTickUs, 0) + " us",
               "main window's clock " + bench::Fixed(mainClock * perTickUs, 0) + " us",
               bench::Ratio(displayClock, mainClock), "< 1x");
    if (serverPid > 0) {
        // What each clock makes the X server do: the main window's against
        // its idle state, the display's on top of the main window's.
        const double mainServer = running.serverPercent - idle.serverPercent;
        const double displayServer = withDisplay.serverPercent - running.serverPercent;
        bench::Row(b, "spectator display clock, X server CPU",
                   bench::Fixed(displayServer, 2) + " % of a core",
                   "main window's clock " + bench::Fixed(mainServer, 2) + " %",
                   bench::Ratio(displayServer, mainServer), "< 1x");
    }
    bench::Row(b, "spectator clock repaints per second", bench::Fixed(clockPaints, 1),
               "main digits " + bench::Fixed(running.repaintsPerSecond, 1));
    bench::Row(b, "wake-ups per second", bench::Fixed(running.wakeUpsPerSecond, 1),
               "idle " + bench::Fixed(idle.wakeUpsPerSecond, 1));
    bench::Row(b, "write calls (X requests) per second", bench::Fixed(running.writesPerSecond, 1),
               "idle " + bench::Fixed(idle.writesPerSecond, 1));

    if (argc > 2 && std::string(argv[2]) == "clock") {
        return 0;  // the display clock only, e.g. under a profiler
    }
    // Memory: the window as built, then with a large protocol in the grid.
    QFile file(dir.filePath(QStringLiteral("p.txt")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(ProtocolFile(100000));
        file.close();
    }
    form->PanelProtokoll->LoadProtocolFile(file.fileName());
    Wait(1500);
    const double rowsMiB = bench::ResidentMiB();
    bench::Row("memory (" + platform + ")", "resident, 100,000 rows loaded",
               bench::Fixed(rowsMiB, 1) + " MiB",
               "same window idle " + bench::Fixed(idleMiB, 1) + " MiB",
               bench::Fixed((rowsMiB - idleMiB) * 1048576.0 / 100000, 0) + " B/row", "< 60 MiB");
    return 0;
}
